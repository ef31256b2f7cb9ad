// dippick2: for each column of D, the 0-based row of the first acceptable dip
// in rows [L, U): a value below the column's minimum over [L, U) plus T and no
// higher than every value met before it, followed by a search for a deeper
// value up to row 1.5*k.
#include "frame.h"

/* Vector paths on x86 with GCC or Clang, chosen at run time. The tests also
   build this file with LAGKIT_NO_SIMD and LAGKIT_NO_AVX2 (plain loops only)
   to check both paths on one machine. */
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(LAGKIT_NO_SIMD) && !defined(LAGKIT_NO_AVX2)
#define DIPPICK2_X86 1
#include <immintrin.h>
#endif

/* The search of one column from row lo, threshold h: a value below h and no
   higher than the lowest met so far is a dip, and a dip at row k ends the
   search before row min(floor(1.5*k), hi); the product is carried in 64
   bits, as it passes 2^31 for rows from 2^31/1.5. The result is the first
   row of the lowest value met. Both comparisons are ordered: a NaN is never
   a dip nor lower. */
static int32_t search_plain(const double* x, int32_t lo, int32_t hi, double h)
{
    double low = x[lo];
    int32_t pick = lo;
    int64_t end = hi;
    for (int32_t k = lo; k < end; k++) {
        const double v = x[k];
        if (v < h && v <= low) {
            const int64_t stop = static_cast<int64_t>(k) + k / 2;
            end = stop < hi ? stop : hi;
        }
        if (v < low) {
            low = v;
            pick = k;
        }
    }
    return pick;
}

/* Lowest value of x over [lo, hi) as the scan w = x[lo], then w = x[k]
   whenever x[k] < w, leaves it: NaN is skipped, except at row lo, where it
   stays; of values that compare equal the first one met is kept. */
static double low_plain(const double* x, int32_t lo, int32_t hi)
{
    double w = x[lo];
    for (int32_t k = lo; k < hi; k++)
        if (x[k] < w) w = x[k];
    return w;
}

#ifdef DIPPICK2_X86

#define DIPPICK2_AVX2 __attribute__((target("avx2")))

/* low_plain, four lanes at a time. minpd(v, w) gives w when v is NaN or
   equal to w, and v when lower, so each lane keeps its lowest value and the
   lanes together the lowest of the range. Only a zero minimum may come out
   with the other sign than the scan's (-0 and +0 compare equal, and which
   one the scan keeps depends on which came first); the threshold it gives
   compares with every value exactly as the scan's does. */
DIPPICK2_AVX2 static double low_avx2(const double* x, int32_t lo, int32_t hi)
{
    const double first = x[lo];
    if (first != first || hi - lo < 8) return low_plain(x, lo, hi);
    __m256d m0 = _mm256_set1_pd(first), m1 = m0;
    int32_t k = lo;
    for (; k + 8 <= hi; k += 8) {
        m0 = _mm256_min_pd(_mm256_loadu_pd(x + k), m0);
        m1 = _mm256_min_pd(_mm256_loadu_pd(x + k + 4), m1);
    }
    // The last rows, by loads that may overlap rows already seen.
    if (k < hi) {
        m0 = _mm256_min_pd(_mm256_loadu_pd(x + hi - 8), m0);
        m1 = _mm256_min_pd(_mm256_loadu_pd(x + hi - 4), m1);
    }
    m0 = _mm256_min_pd(m0, m1);
    __m128d q = _mm_min_pd(_mm256_castpd256_pd128(m0), _mm256_extractf128_pd(m0, 1));
    q = _mm_min_sd(q, _mm_unpackhi_pd(q, q));
    return _mm_cvtsd_f64(q);
}

/* search_plain, eight rows at a time: rows none of which lies below h or
   below the lowest value so far change nothing; rows of which some lie below
   the lowest value but none below h hold no dip and move the lowest value to
   theirs, at its first row. Only rows with a value below h are stepped one
   by one as in search_plain. */
DIPPICK2_AVX2 static int32_t search_avx2(const double* x, int32_t lo, int32_t hi, double h)
{
    double low = x[lo];
    if (low != low) return lo; // nothing is lower than NaN, nor a dip below it
    int32_t pick = lo;
    int64_t end = hi;
    // v < h or v < low, in one test: h when it is the larger (a NaN h is
    // never the larger, and then only v < low counts).
    double bar = h > low ? h : low;
    int32_t k = lo;
    while (k < end) {
        int32_t stop = k + 1;
        if (k + 8 <= end) {
            const __m256d v0 = _mm256_loadu_pd(x + k), v1 = _mm256_loadu_pd(x + k + 4);
            const __m256d b = _mm256_set1_pd(bar);
            if (!_mm256_movemask_pd(_mm256_or_pd(_mm256_cmp_pd(v0, b, _CMP_LT_OQ), _mm256_cmp_pd(v1, b, _CMP_LT_OQ)))) {
                k += 8;
                continue;
            }
            const __m256d th = _mm256_set1_pd(h);
            if (!_mm256_movemask_pd(_mm256_or_pd(_mm256_cmp_pd(v0, th, _CMP_LT_OQ), _mm256_cmp_pd(v1, th, _CMP_LT_OQ)))) {
                // No dip among these rows, only lower values: the lowest of
                // them (minpd skips NaN), at its first row.
                __m256d m = _mm256_min_pd(v1, _mm256_min_pd(v0, _mm256_set1_pd(low)));
                __m128d q = _mm_min_pd(_mm256_castpd256_pd128(m), _mm256_extractf128_pd(m, 1));
                low = _mm_cvtsd_f64(_mm_min_sd(q, _mm_unpackhi_pd(q, q)));
                const __m256d lv = _mm256_set1_pd(low);
                const unsigned at = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(v0, lv, _CMP_EQ_OQ))) |
                                    static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(v1, lv, _CMP_EQ_OQ))) << 4;
                pick = k + __builtin_ctz(at);
                bar = h > low ? h : low;
                k += 8;
                continue;
            }
            stop = k + 8;
        }
        for (; k < stop && k < end; k++) {
            const double v = x[k];
            if (v < h && v <= low) {
                const int64_t s = static_cast<int64_t>(k) + k / 2;
                end = s < hi ? s : hi;
            }
            if (v < low) {
                low = v;
                pick = k;
                bar = h > low ? h : low;
            }
        }
    }
    return pick;
}

#endif

/* Picks one row per column of the m-by-n matrix d into out (n doubles).
   b holds the bounds L and U (first row examined, one past the last), t the
   offset added to each column's minimum over [L, U) to give its threshold
   (a full pass over the range, made before the search starts). Bad bounds
   are printed and raised here, before out is written. */
static void ddippicks(const double* d, const double* b, double* out, double t, int32_t m, int32_t n)
{
    const int32_t lo = trunc_to_int(b[0]);
    const int32_t hi = trunc_to_int(b[1]);
    if (lo < 0 || hi > m) {
        mexPrintf("%d %d\n", static_cast<int>(lo), static_cast<int>(hi));
        mexErrMsgTxt("DIPPICK: bounds are out of bounds");
        return;
    }
#ifdef DIPPICK2_X86
    const bool avx2 = have_avx2();
#endif
    for (int32_t j = 0; j < n; j++) {
        if (lo >= hi) {
            out[j] = lo; // an empty range: no element is read
            continue;
        }
        const double* x = d + static_cast<ptrdiff_t>(m) * j;
#ifdef DIPPICK2_X86
        if (avx2) {
            out[j] = search_avx2(x, lo, hi, low_avx2(x, lo, hi) + t);
            continue;
        }
#endif
        out[j] = search_plain(x, lo, hi, low_plain(x, lo, hi) + t);
    }
}

/* True when a holds exactly k elements, by its full-width counts: no
   product is formed, so no count can wrap into a small one. */
static bool holds(const mxArray* a, size_t k)
{
    const size_t rows = mxGetM(a), cols = mxGetN(a);
    return rows != 0 && k % rows == 0 && cols == k / rows;
}

enum { in_d, in_b, in_t };
enum { out_rows };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    (void)nlhs;

    // Check the arguments.
    if (nrhs != 3) { mexErrMsgTxt("DIPPICK requires 3 input arguments"); return; }
    if (!is_real_double(prhs[in_d])) { mexErrMsgTxt("DIPPICK: D should be doubles"); return; }
    if (!is_real_double(prhs[in_b])) { mexErrMsgTxt("DIPPICK: B should be doubles"); return; }
    if (!is_real_double(prhs[in_t])) { mexErrMsgTxt("DIPPICK: T should be double"); return; }
    if (too_large(prhs[in_d])) { mexErrMsgTxt("DIPPICK: matrix too large"); return; }
    const int32_t m = static_cast<int32_t>(mxGetM(prhs[in_d]));
    const int32_t n = static_cast<int32_t>(mxGetN(prhs[in_d]));
    if (!holds(prhs[in_b], 2)) { mexErrMsgTxt("DIPPICK: B should be a size 2 vector"); return; }
    if (!holds(prhs[in_t], 1)) { mexErrMsgTxt("DIPPICK: T should be scalar"); return; }

    // The output exists before the kernel tests the bounds; when that test
    // fails the host releases it.
    plhs[out_rows] = mxCreateDoubleMatrix(1, n, mxREAL);

    // Do the job.
    ddippicks(mxGetPr(prhs[in_d]), mxGetPr(prhs[in_b]), mxGetPr(plhs[out_rows]), mxGetPr(prhs[in_t])[0], m, n);
}
