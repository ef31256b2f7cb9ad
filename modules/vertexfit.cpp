// vertexfit: every interior sample no higher than both neighbours is refined by
// the parabola through it and its neighbours; returns the vertex values and
// their fractional offsets (in samples, positive toward the next row).
#include "frame.h"

/* Vector paths, chosen at run time (see sys.h). */
#ifdef LAGKIT_X86_AVX2
#include <immintrin.h>
#endif

/* Rows i0 .. i1-1 of one column (1 <= i0, i1 <= m-1). With left, centre,
   right around an interior minimum:
     A = ((left + right) - 2*centre) * 0.5,  B = (right - left) * 0.5,
     offset = -B / (2*A),  value = centre - B*B / (4*A)   (unless A == 0);
   every other sample is copied with offset 0. */
static void rows_plain(const double* xc, double* vc, double* oc, int32_t i0, int32_t i1)
{
    for (int32_t i = i0; i < i1; i++) {
        const double left = xc[i - 1], centre = xc[i], right = xc[i + 1];
        vc[i] = centre;
        oc[i] = 0.0;
        // Ordered comparisons: a NaN anywhere in the triple fails the test.
        if (!(centre <= left && centre <= right)) continue;
        const double a = ((left + right) - 2.0 * centre) * 0.5;
        const double b = (right - left) * 0.5;
        if (a == 0.0) continue; // flat triple: nothing to refine
        oc[i] = -b / (2.0 * a);
        vc[i] = centre - b * b / (4.0 * a);
    }
}

#ifdef LAGKIT_X86_AVX2

/* rows_plain, four rows at a time, each lane with the same operations; a
   group with no minimum in it is copied without the arithmetic. Returns the
   first row it left to rows_plain. */
LAGKIT_AVX2 static int32_t rows_avx2(const double* xc, double* vc, double* oc, int32_t i0, int32_t i1)
{
    const __m256d zero = _mm256_setzero_pd(), half = _mm256_set1_pd(0.5), two = _mm256_set1_pd(2.0),
                  four = _mm256_set1_pd(4.0), sign = _mm256_set1_pd(-0.0);
    int32_t i = i0;
    for (; i + 4 <= i1; i += 4) {
        const __m256d l = _mm256_loadu_pd(xc + i - 1), c = _mm256_loadu_pd(xc + i), r = _mm256_loadu_pd(xc + i + 1);
        const __m256d low = _mm256_and_pd(_mm256_cmp_pd(c, l, _CMP_LE_OQ), _mm256_cmp_pd(c, r, _CMP_LE_OQ));
        if (!_mm256_movemask_pd(low)) {
            _mm256_storeu_pd(vc + i, c);
            _mm256_storeu_pd(oc + i, zero);
            continue;
        }
        const __m256d a = _mm256_mul_pd(_mm256_sub_pd(_mm256_add_pd(l, r), _mm256_mul_pd(two, c)), half);
        const __m256d b = _mm256_mul_pd(_mm256_sub_pd(r, l), half);
        // A != 0 as C's != has it: true for NaN.
        const __m256d use = _mm256_and_pd(low, _mm256_cmp_pd(a, zero, _CMP_NEQ_UQ));
        const __m256d off = _mm256_div_pd(_mm256_xor_pd(b, sign), _mm256_mul_pd(two, a));
        const __m256d val = _mm256_sub_pd(c, _mm256_div_pd(_mm256_mul_pd(b, b), _mm256_mul_pd(four, a)));
        _mm256_storeu_pd(vc + i, _mm256_blendv_pd(c, val, use));
        _mm256_storeu_pd(oc + i, _mm256_blendv_pd(zero, off, use));
    }
    return i;
}

#endif

/* For each of the n columns of the m-by-n matrix x (m >= 3), writes refined
   values to val and offsets to off (both m-by-n, distinct from x). The first
   and last rows are copied with offset 0, the interior rows refined as in
   rows_plain. */
static void mininterp(const double* x, int32_t m, int32_t n, double* val, double* off)
{
#ifdef LAGKIT_X86_AVX2
    const bool avx2 = have_avx2();
#endif
    for (int32_t j = 0; j < n; j++) {
        const double* xc = x + static_cast<ptrdiff_t>(m) * j;
        double* vc = val + static_cast<ptrdiff_t>(m) * j;
        double* oc = off + static_cast<ptrdiff_t>(m) * j;

        vc[0] = xc[0];
        oc[0] = 0.0;
        int32_t i = 1;
#ifdef LAGKIT_X86_AVX2
        if (avx2) i = rows_avx2(xc, vc, oc, 1, m - 1);
#endif
        rows_plain(xc, vc, oc, i, m - 1);
        vc[m - 1] = xc[m - 1];
        oc[m - 1] = 0.0;
    }
}

enum { in_x };
enum { out_val, out_off };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Check the arguments.
    if (nrhs != 1) { mexErrMsgTxt("vertexFit requires one input argument."); return; }
    if (nlhs > 2) { mexErrMsgTxt("vertexFit requires one or two output arguments"); return; }
    if (!is_real_double(prhs[in_x])) { mexErrMsgTxt("vertexFit requires that X be a matrix of doubles"); return; }
    if (too_large(prhs[in_x])) { mexErrMsgTxt("vertexFit: matrix too large"); return; }

    const int32_t m = static_cast<int32_t>(mxGetM(prhs[in_x]));
    const int32_t n = static_cast<int32_t>(mxGetN(prhs[in_x]));
    // The row count is compared unsigned: 0, 1 and 2 fail.
    if (static_cast<uint32_t>(m) < 3u) { mexErrMsgTxt("number of rows should be 3 or more"); return; }

    // Both results are always made and filled; the offsets are handed back
    // only when asked for, otherwise the host releases them. The values go to
    // slot 1 even with no output requested (the host always has one slot).
    mxArray* val = mxCreateDoubleMatrix(m, n, mxREAL);
    plhs[out_val] = val;
    mxArray* off = mxCreateDoubleMatrix(m, n, mxREAL);
    if (nlhs == 2) plhs[out_off] = off;

    // Do the job.
    mininterp(mxGetPr(prhs[in_x]), m, n, mxGetPr(val), mxGetPr(off));
}
