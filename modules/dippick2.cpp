// dippick2: for each column of D, the 0-based row of the first acceptable dip
// in rows [L, U): a value below the column's minimum over [L, U) plus T and no
// higher than every value met before it, followed by a search for a deeper
// value up to row 1.5*k.
#include "dipsearch.h"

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

#ifdef LAGKIT_X86_AVX2

/* low_plain, 16 rows at a time, fetching the rows of next as well (see
   ahead). minpd(v, w) gives w when v is NaN or equal to w, and v when
   lower, so each lane keeps its lowest value and the lanes together the
   lowest of the range. Only a zero minimum may come out with the other sign
   than the scan's (-0 and +0 compare equal, and which one the scan keeps
   depends on which came first); the threshold it gives compares with every
   value exactly as the scan's does. */
LAGKIT_AVX2 static double low_avx2(const double* x, int32_t lo, int32_t hi, const double* next)
{
    const double first = x[lo];
    if (first != first || hi - lo < 16) return low_plain(x, lo, hi);
    __m256d m0 = _mm256_set1_pd(first), m1 = m0, m2 = m0, m3 = m0;
    int32_t k = lo;
    for (; hi - k >= 16; k += 16) {
        ahead(next + k);
        ahead(next + k + 8);
        m0 = _mm256_min_pd(_mm256_loadu_pd(x + k), m0);
        m1 = _mm256_min_pd(_mm256_loadu_pd(x + k + 4), m1);
        m2 = _mm256_min_pd(_mm256_loadu_pd(x + k + 8), m2);
        m3 = _mm256_min_pd(_mm256_loadu_pd(x + k + 12), m3);
    }
    // The last rows, by loads that may overlap rows already seen.
    if (k < hi) {
        m0 = _mm256_min_pd(_mm256_loadu_pd(x + hi - 16), m0);
        m1 = _mm256_min_pd(_mm256_loadu_pd(x + hi - 12), m1);
        m2 = _mm256_min_pd(_mm256_loadu_pd(x + hi - 8), m2);
        m3 = _mm256_min_pd(_mm256_loadu_pd(x + hi - 4), m3);
    }
    return _mm256_cvtsd_f64(min4(_mm256_min_pd(_mm256_min_pd(m0, m1), _mm256_min_pd(m2, m3))));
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
#ifdef LAGKIT_X86_AVX2
    const bool avx2 = have_avx2();
#endif
    for (int32_t j = 0; j < n; j++) {
        if (lo >= hi) {
            out[j] = lo; // an empty range: no element is read
            continue;
        }
        const double* x = d + static_cast<ptrdiff_t>(m) * j;
#ifdef LAGKIT_X86_AVX2
        if (avx2) {
            // The rows of the next column are fetched as the minimum pass
            // reads this one's, which the search then finds in the cache;
            // the search fetches the first rows of the column after that,
            // so that the cache keeps filling while it runs.
            const double* next = n - j > 1 ? x + m : x;
            const double* after = n - j > 2 ? next + m : next;
            out[j] = search_avx2(x, lo, hi, low_avx2(x, lo, hi, next) + t, after);
            continue;
        }
#endif
        out[j] = search_plain(x, lo, hi, low_plain(x, lo, hi) + t);
    }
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
