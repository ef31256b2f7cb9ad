// boxtotal: X(i, c) = X(i, c) + ... + X(i+k-1, c) over a forward window of
// N = k + f rows, the fraction f weighting the window's last element; X is
// overwritten in place and its last k-1 rows keep their values.
#include "frame.h"

#include <math.h>

/* Vector paths, chosen at run time (see sys.h). */
#ifdef LAGKIT_X86_AVX2
#include <immintrin.h>
#endif

/* Rows i0 .. m-k of one column, continuing the running sum s. Row i is read
   before it is written; the entering row i+k-1 is not yet overwritten. */
static void column_plain(double* col, int32_t i0, int32_t k, double f, bool integral, int32_t m, double s)
{
    for (int32_t i = i0; i <= m - k; i++) {
        const double old = col[i];
        const double e = col[i + k - 1];
        const double t = s + e;
        // Without a product term an infinite e stays infinite (no inf * 0).
        col[i] = integral ? t : t + f * e;
        s = t - old;
    }
}

#ifdef LAGKIT_X86_AVX2

#define BOXTOTAL_AHEAD 64 // doubles, how far ahead each column is prefetched

/* Many columns side by side, one lane per column. Each element is needed
   twice in lane form: where it enters a window and, k-1 rows later, where it
   leaves. Long windows load and transpose it from the columns both times;
   for short ones each block of four rows is loaded and transposed once,
   where it enters, and kept in a ring of transposed rows on the stack until
   it leaves. Loads and stores bind this kernel on current cores, and the ring
   (one store and one load per vector) costs a little less than the second
   transposed load. */
#define BOXTOTAL_RING 128 // rows in the ring: windows up to BOXTOTAL_RING - 3 rows

// Keeps v in a register the compiler cannot see through, so that it forms
// column addresses from a few registers instead of one per column.
#define BOXTOTAL_OPAQUE(v) __asm__("" : "+r"(v))

/* Rows 0..3 of the four columns at p, p + M, p + 2M and p + M3 (strides in
   bytes), transposed: r[k] holds row k of the four, one lane each. */
LAGKIT_AVX2 static LAGKIT_INLINE void load4x4(const char* p, ptrdiff_t M, ptrdiff_t M3, __m256d* r)
{
    __m256d a = _mm256_loadu_pd(reinterpret_cast<const double*>(p));
    __m256d b = _mm256_loadu_pd(reinterpret_cast<const double*>(p + M));
    __m256d c = _mm256_loadu_pd(reinterpret_cast<const double*>(p + 2 * M));
    __m256d d = _mm256_loadu_pd(reinterpret_cast<const double*>(p + M3));
    // One load each: the compiler would otherwise fold every load into both
    // of the shuffles that use it, and load each twice.
    __asm__("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d));
    const __m256d ab0 = _mm256_unpacklo_pd(a, b), ab1 = _mm256_unpackhi_pd(a, b);
    const __m256d cd0 = _mm256_unpacklo_pd(c, d), cd1 = _mm256_unpackhi_pd(c, d);
    r[0] = _mm256_insertf128_pd(ab0, _mm256_castpd256_pd128(cd0), 1);
    r[1] = _mm256_insertf128_pd(ab1, _mm256_castpd256_pd128(cd1), 1);
    r[2] = _mm256_permute2f128_pd(ab0, cd0, 0x31);
    r[3] = _mm256_permute2f128_pd(ab1, cd1, 0x31);
}

/* The inverse of load4x4. */
LAGKIT_AVX2 static LAGKIT_INLINE void store4x4(char* p, ptrdiff_t M, ptrdiff_t M3, const __m256d* r)
{
    const __m256d a = _mm256_unpacklo_pd(r[0], r[1]);
    const __m256d b = _mm256_unpackhi_pd(r[0], r[1]);
    const __m256d c = _mm256_unpacklo_pd(r[2], r[3]);
    const __m256d d = _mm256_unpackhi_pd(r[2], r[3]);
    _mm256_storeu_pd(reinterpret_cast<double*>(p), _mm256_insertf128_pd(a, _mm256_castpd256_pd128(c), 1));
    _mm256_storeu_pd(reinterpret_cast<double*>(p + M), _mm256_insertf128_pd(b, _mm256_castpd256_pd128(d), 1));
    _mm256_storeu_pd(reinterpret_cast<double*>(p + 2 * M), _mm256_permute2f128_pd(a, c, 0x31));
    _mm256_storeu_pd(reinterpret_cast<double*>(p + M3), _mm256_permute2f128_pd(b, d, 0x31));
}

/* 4*nv columns side by side (nv <= 4), from x on, one lane per column: the
   running sum of each column is its own chain, so 4*nv chains run at once.
   Each lane does exactly what column_plain does for its column, in the same
   order. With the ring (k <= BOXTOTAL_RING - 3), row r of quad q lives in
   ring[(r mod BOXTOTAL_RING) * 4 + q] from the block that loads it (as the
   entering row) until its leaving step, at most k + 3 rows later. */
template <int nv, bool integral, bool use_ring>
LAGKIT_AVX2 static void columns_avx2_body(double* x, int32_t k, double f, int32_t m)
{
    const ptrdiff_t mm = m;
    ptrdiff_t M = mm * 8, M3 = 3 * M, M4 = 4 * M, E = static_cast<ptrdiff_t>(k - 1) * 8;
    const __m256d fv = _mm256_set1_pd(f);
    // 16 kB on the stack, aligned so that no 32-byte access splits a cache
    // line. Taken as vectors: through plain double pointers the compiler
    // must assume the ring may overlap x, and the loop runs far slower.
    alignas(32) double ringbuf[BOXTOTAL_RING * 4 * 4];
    __m256d* ring = reinterpret_cast<__m256d*>(ringbuf);
    const int32_t wrap = BOXTOTAL_RING - 1;
    __m256d s[nv];
    _Pragma("GCC unroll 4") for (int q = 0; q < nv; q++) s[q] = _mm256_setzero_pd();

    // Rows 0 .. k-2: the initial partial sums, in increasing row order, and
    // the ring.
    int32_t j = 0;
    for (; j + 4 <= k - 1; j += 4) {
        const char* p = reinterpret_cast<const char*>(x + j);
        _Pragma("GCC unroll 4") for (int q = 0; q < nv; q++) {
            __m256d r[4];
            load4x4(p, M, M3, r);
            _Pragma("GCC unroll 4") for (int l = 0; l < 4; l++) {
                s[q] = _mm256_add_pd(s[q], r[l]);
                if (use_ring) ring[((j + l) & wrap) * 4 + q] = r[l];
            }
            p += M4;
        }
    }
    for (; j < k - 1; j++)
        _Pragma("GCC unroll 4") for (int q = 0; q < nv; q++) {
            const double* p = x + 4 * mm * q + j;
            const __m256d r = _mm256_set_pd(p[3 * mm], p[2 * mm], p[mm], p[0]);
            s[q] = _mm256_add_pd(s[q], r);
            if (use_ring) ring[(j & wrap) * 4 + q] = r;
        }

    int32_t i = 0;
    for (; i + 4 <= m - k + 1; i += 4) {
        BOXTOTAL_OPAQUE(M);
        BOXTOTAL_OPAQUE(M3);
        BOXTOTAL_OPAQUE(M4);
        BOXTOTAL_OPAQUE(E);
        char* p = reinterpret_cast<char*>(x + i);
        // Many columns are read at once, more streams than the hardware
        // prefetcher follows: fetch each column a few lines ahead, once per
        // line, and never past the end of its column.
        if ((i & 4) == 0 && i + BOXTOTAL_AHEAD < m) {
            const char* pf = p + BOXTOTAL_AHEAD * 8;
            _Pragma("GCC unroll 4") for (int q = 0; q < nv; q++) {
                _mm_prefetch(pf, _MM_HINT_T0);
                _mm_prefetch(pf + M, _MM_HINT_T0);
                _mm_prefetch(pf + 2 * M, _MM_HINT_T0);
                _mm_prefetch(pf + M3, _MM_HINT_T0);
                pf += M4;
            }
        }
        // Rows i+k-1 .. i+k+2 enter and go into the ring before rows i .. i+3
        // are taken from it: for k <= 4 they are the same rows. All of them
        // are read before row i is written.
        const __m256d* leave = ring + (i & wrap) * 4;
        __m256d* enter[4];
        _Pragma("GCC unroll 4") for (int l = 0; l < 4; l++) enter[l] = ring + ((i + k - 1 + l) & wrap) * 4;
        _Pragma("GCC unroll 4") for (int q = 0; q < nv; q++) {
            __m256d e[4], old[4];
            load4x4(p + E, M, M3, e);
            if (use_ring) {
                _Pragma("GCC unroll 4") for (int l = 0; l < 4; l++) enter[l][q] = e[l];
                _Pragma("GCC unroll 4") for (int l = 0; l < 4; l++) old[l] = leave[l * 4 + q];
            } else {
                load4x4(p, M, M3, old);
            }
            _Pragma("GCC unroll 4") for (int l = 0; l < 4; l++) {
                const __m256d t = _mm256_add_pd(s[q], e[l]);
                s[q] = _mm256_sub_pd(t, old[l]);
                e[l] = integral ? t : _mm256_add_pd(t, _mm256_mul_pd(fv, e[l]));
            }
            store4x4(p, M, M3, e);
            p += M4;
        }
    }

    // The last rows, fewer than four, one column at a time. (Unrolled, so
    // that the sums stay in registers in the loop above.)
    _Pragma("GCC unroll 4") for (int q = 0; q < nv; q++) {
        double rest[4];
        _mm256_storeu_pd(rest, s[q]);
        for (int l = 0; l < 4; l++) column_plain(x + 4 * mm * q + mm * l, i, k, f, integral, m, rest[l]);
    }
}

template <bool integral, bool use_ring>
static void columns_avx2_width(double* x, int32_t k, double f, int32_t m, int nv)
{
    switch (nv) {
    case 4: columns_avx2_body<4, integral, use_ring>(x, k, f, m); break;
    case 3: columns_avx2_body<3, integral, use_ring>(x, k, f, m); break;
    case 2: columns_avx2_body<2, integral, use_ring>(x, k, f, m); break;
    default: columns_avx2_body<1, integral, use_ring>(x, k, f, m); break;
    }
}

static void columns_avx2(double* x, int32_t k, double f, bool integral, int32_t m, int nv)
{
    // One copy per form, width and way of taking the leaving rows, so that
    // none of these tests stays in the inner loop.
    const bool use_ring = k <= BOXTOTAL_RING - 3;
    if (integral) {
        if (use_ring) columns_avx2_width<true, true>(x, k, f, m, nv);
        else columns_avx2_width<true, false>(x, k, f, m, nv);
    } else {
        if (use_ring) columns_avx2_width<false, true>(x, k, f, m, nv);
        else columns_avx2_width<false, false>(x, k, f, m, nv);
    }
}

#endif

/* Running window sums down each of the q columns of the m-by-q matrix x, in
   place. The sum s is updated by the entering and the leaving element and
   never recomputed, so rounding, NaN and infinities carry forward along a
   column. Needs 1 <= floor(n) <= m. Columns go 16 at a time through the AVX2
   path where the processor has it; a lone column stays at the speed of its
   own chain. */
static void rsmth(double* x, double n, int32_t m, int32_t q)
{
    const int32_t k = static_cast<int32_t>(floor(n));
    const double f = n - k;
    const bool integral = f == 0.0;
    int32_t c = 0;
#ifdef LAGKIT_X86_AVX2
    if (have_avx2())
        while (q - c >= 4) {
            const int nv = q - c >= 16 ? 4 : (q - c) / 4;
            columns_avx2(x + static_cast<ptrdiff_t>(m) * c, k, f, integral, m, nv);
            c += 4 * nv;
        }
#endif
    for (; c < q; c++) {
        double* col = x + static_cast<ptrdiff_t>(m) * c;
        double s = 0.0;
        for (int32_t j = 0; j < k - 1; j++) s = s + col[j];
        column_plain(col, 0, k, f, integral, m, s);
    }
}

enum { in_x, in_n };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    (void)plhs;

    // Check the arguments. The result goes into X: a requested output could
    // only fail in the host after X had been written.
    if (nrhs != 2) { mexErrMsgTxt("BOXTOTAL takes 2 input arguments"); return; }
    if (nlhs >= 1) { mexErrMsgTxt("BOXTOTAL returns no output: X is changed in place"); return; }
    if (!is_real_double(prhs[in_x])) { mexErrMsgTxt("BOXTOTAL: X should be doubles"); return; }
    if (!is_real_double(prhs[in_n])) { mexErrMsgTxt("BOXTOTAL: N should be doubles"); return; }
    if (too_large(prhs[in_x]) || too_large(prhs[in_n])) { mexErrMsgTxt("BOXTOTAL: matrix too large"); return; }

    const int32_t m = static_cast<int32_t>(mxGetM(prhs[in_x]));
    const int32_t q = static_cast<int32_t>(mxGetN(prhs[in_x]));
    const int64_t n_count = static_cast<int64_t>(mxGetM(prhs[in_n])) * static_cast<int64_t>(mxGetN(prhs[in_n]));
    if (n_count != 1) { mexErrMsgTxt("BOXTOTAL: N should be a scalar"); return; }

    double* x = mxGetPr(prhs[in_x]);
    const double n = mxGetPr(prhs[in_n])[0];
    // A NaN n passes this ordered comparison and is caught below.
    if (ceil(n) > m) { mexErrMsgTxt("BOXTOTAL: X should have at least N rows"); return; }
    // The window must hold at least one row: a smaller n would start it
    // before the first row of a column.
    if (!(n >= 1.0)) { mexErrMsgTxt("BOXTOTAL: N should be at least 1"); return; }

    // Do the job.
    rsmth(x, n, m, q);
}
