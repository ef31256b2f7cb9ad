// meanratio: every column of X, in place, becomes its cumulative-mean
// normalisation: y(0) = 1, y(j) = c(j) / (S(j) / j) with c(j) = max(x(j), +0)
// and S(j) = c(1) + ... + c(j); y(j) = 1 while S(j) is not positive.
#include "frame.h"

/* Vector paths, chosen at run time (see sys.h). */
#ifdef LAGKIT_X86_AVX2
#include <immintrin.h>
#endif

/* Rows j0 .. m-1 of one column, continuing the running sum s. */
static void column_plain(double* col, int32_t j0, int32_t m, double s)
{
    for (int32_t j = j0; j < m; j++) {
        const double v = col[j];
        const double c = v > 0.0 ? v : 0.0;
        s += c;
        col[j] = s > 0.0 ? c / (s / static_cast<double>(j)) : 1.0;
    }
}

#ifdef LAGKIT_X86_AVX2

/* Four columns side by side, one lane each: the running sum of a column is a
   chain of additions, so four chains run at once and the two divisions of a
   row are done for the four columns together. Rows come in 4x4 blocks,
   transposed so that a vector holds one row of the four columns. Each lane
   adds its column's values in increasing row order, as the plain loop does. */
LAGKIT_AVX2 static void columns4_avx2(double* x, int32_t m)
{
    double* c0 = x;
    double* c1 = x + m;
    double* c2 = x + 2 * static_cast<ptrdiff_t>(m);
    double* c3 = x + 3 * static_cast<ptrdiff_t>(m);
    c0[0] = c1[0] = c2[0] = c3[0] = 1.0;
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d s = zero;
    __m256d jv = one; // the row index, as a double
    int32_t j = 1;
    for (; j + 4 <= m; j += 4) {
        const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(c0 + j)), _mm_loadu_pd(c2 + j), 1);
        const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(c1 + j)), _mm_loadu_pd(c3 + j), 1);
        const __m256d c = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(c0 + j + 2)), _mm_loadu_pd(c2 + j + 2), 1);
        const __m256d d = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(c1 + j + 2)), _mm_loadu_pd(c3 + j + 2), 1);
        __m256d r[4] = {_mm256_unpacklo_pd(a, b), _mm256_unpackhi_pd(a, b), _mm256_unpacklo_pd(c, d),
                        _mm256_unpackhi_pd(c, d)};
        for (int k = 0; k < 4; k++) {
            // c = v > 0 ? v : +0 (NaN and -0 give +0).
            const __m256d v = _mm256_and_pd(r[k], _mm256_cmp_pd(r[k], zero, _CMP_GT_OQ));
            s = _mm256_add_pd(s, v);
            const __m256d q = _mm256_div_pd(v, _mm256_div_pd(s, jv));
            r[k] = _mm256_blendv_pd(one, q, _mm256_cmp_pd(s, zero, _CMP_GT_OQ));
            jv = _mm256_add_pd(jv, one);
        }
        const __m256d e = _mm256_unpacklo_pd(r[0], r[1]);
        const __m256d f = _mm256_unpackhi_pd(r[0], r[1]);
        const __m256d g = _mm256_unpacklo_pd(r[2], r[3]);
        const __m256d h = _mm256_unpackhi_pd(r[2], r[3]);
        _mm_storeu_pd(c0 + j, _mm256_castpd256_pd128(e));
        _mm_storeu_pd(c2 + j, _mm256_extractf128_pd(e, 1));
        _mm_storeu_pd(c1 + j, _mm256_castpd256_pd128(f));
        _mm_storeu_pd(c3 + j, _mm256_extractf128_pd(f, 1));
        _mm_storeu_pd(c0 + j + 2, _mm256_castpd256_pd128(g));
        _mm_storeu_pd(c2 + j + 2, _mm256_extractf128_pd(g, 1));
        _mm_storeu_pd(c1 + j + 2, _mm256_castpd256_pd128(h));
        _mm_storeu_pd(c3 + j + 2, _mm256_extractf128_pd(h, 1));
    }
    double sums[4];
    _mm256_storeu_pd(sums, s);
    column_plain(c0, j, m, sums[0]);
    column_plain(c1, j, m, sums[1]);
    column_plain(c2, j, m, sums[2]);
    column_plain(c3, j, m, sums[3]);
}

#endif

/* Normalises each of the n columns of the m-by-n matrix x in place. Row 0 is
   set to 1 without being read; each later row is read before it is written,
   so one pass suffices. NaN and -0 count as +0. */
static void cumsum_inplace(double* x, int32_t m, int32_t n)
{
    int32_t i = 0;
#ifdef LAGKIT_X86_AVX2
    if (m > 4 && have_avx2())
        for (; i + 4 <= n; i += 4) columns4_avx2(x + static_cast<ptrdiff_t>(m) * i, m);
#endif
    for (; i < n; i++) {
        double* col = x + static_cast<ptrdiff_t>(m) * i;
        col[0] = 1.0;
        column_plain(col, 1, m, 0.0);
    }
}

enum { in_x };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    (void)plhs;

    // Check the argument. The result goes into X: a requested output could
    // only fail in the host after X had been written.
    if (nrhs != 1) { mexErrMsgTxt("CUMSUM_INPLACE takes 1 input argument"); return; }
    if (nlhs >= 1) { mexErrMsgTxt("CUMSUM_INPLACE returns no output: X is changed in place"); return; }
    if (!is_real_double(prhs[in_x])) { mexErrMsgTxt("CUMSUM_INPLACE: X should be doubles"); return; }
    if (too_large(prhs[in_x])) { mexErrMsgTxt("CUMSUM_INPLACE: matrix too large"); return; }
    const int32_t m = static_cast<int32_t>(mxGetM(prhs[in_x]));
    const int32_t n = static_cast<int32_t>(mxGetN(prhs[in_x]));
    if (m == 0 || n == 0) { mexErrMsgTxt("CUMSUM_INPLACE: input matrix is empty"); return; }

    // Do the job, in the caller's matrix.
    cumsum_inplace(mxGetPr(prhs[in_x]), m, n);
}
