// fracsample: IDX(i) = X at the 0-based position IDX(i), linearly interpolated
// inside X and extrapolated along the first or last segment outside; IDX is
// overwritten in place.
#include "frame.h"

/* Vector paths, chosen at run time (see sys.h). */
#ifdef LAGKIT_X86_AVX2
#include <immintrin.h>
#endif

/* Positions i0 .. k-1 of idx, replaced by the value of the m samples of x
   (m >= 2) there. With f = floor(p):
     f < 0:             x[0] + p * (x[1] - x[0])
     0 <= f <= m-2:     x[f] + (p - f) * (x[f+1] - x[f])
     f >= m-1:          x[m-1] + (p - m + 1) * (x[m-1] - x[m-2])
   The segment is chosen on the double position itself (p < 0, p < m-1), which
   is the same test as on f, so f is only converted to an integer when it
   indexes inside x. There p >= 0, so truncation gives the floor (and 0 for
   p = -0) without a call to floor. The inner segment is tested first: it is
   the common case. Infinite and huge positions extrapolate like any far
   position; NaN fails both tests and gives NaN. */
static void positions_plain(const double* x, double* idx, int32_t m, int32_t i0, int32_t k)
{
    const double last = static_cast<double>(m) - 1.0;
    for (int32_t i = i0; i < k; i++) {
        const double p = idx[i];
        double v;
        if (p >= 0.0 && p < last) {
            const int32_t f = static_cast<int32_t>(p);
            v = x[f] + (p - f) * (x[f + 1] - x[f]);
        } else if (p < 0.0) {
            v = x[0] + p * (x[1] - x[0]);
        } else {
            v = x[m - 1] + (p - m + 1) * (x[m - 1] - x[m - 2]);
        }
        idx[i] = v;
    }
}

#ifdef LAGKIT_X86_AVX2

/* The samples x[a] and x[a+1] of four indices a: both samples of a lane
   come in one 16-byte load, then are regrouped into x0 = the four x[a] and
   x1 = the four x[a+1]. */
LAGKIT_AVX2 static inline void pairs4(const double* x, __m128i a, __m256d* x0, __m256d* x1)
{
    const __m256d p02 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(x + _mm_cvtsi128_si32(a))),
                                             _mm_loadu_pd(x + _mm_extract_epi32(a, 2)), 1);
    const __m256d p13 = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(x + _mm_extract_epi32(a, 1))),
                                             _mm_loadu_pd(x + _mm_extract_epi32(a, 3)), 1);
    *x0 = _mm256_unpacklo_pd(p02, p13);
    *x1 = _mm256_unpackhi_pd(p02, p13);
}

/* x[a] + (p - a) * (x[a+1] - x[a]) for four positions p, all with
   0 <= p < m-1, so a = (int32) p is the floor of p and a + 1 <= m-1. */
LAGKIT_AVX2 static inline __m256d inner4(const double* x, __m256d p)
{
    const __m128i a = _mm256_cvttpd_epi32(p);
    __m256d x0, x1;
    pairs4(x, a, &x0, &x1);
    return _mm256_add_pd(x0, _mm256_mul_pd(_mm256_sub_pd(p, _mm256_cvtepi32_pd(a)), _mm256_sub_pd(x1, x0)));
}

/* positions_plain for four positions of any kind, without a branch. Every case
   is one form, base + t * (x[a+1] - x[a]), with per lane
     p < 0:         a = 0,   base = x[0],   t = p - 0 = p
     0 <= p < m-1:  a = f,   base = x[f],   t = p - f   (f back from int32, so +0 for p = -0)
     otherwise:     a = m-2, base = x[m-1], t = (p - m) + 1
   a is p clamped into 0 .. m-2: the double minimum with m-2 comes first, so
   NaN, +Inf and positions from 2^31 up become m-2 before the conversion;
   the conversion gives INT32_MIN for -Inf and positions below -2^31, and
   the integer maximum with 0 lifts every negative lane to 0. So a always
   lies in 0 .. m-2 and both samples are inside x, on every lane. */
LAGKIT_AVX2 static inline __m256d any4(const double* x, __m256d p, __m256d last, __m256d last_seg, __m256d md,
                                       __m256d one)
{
    const __m128i a = _mm_max_epi32(_mm256_cvttpd_epi32(_mm256_min_pd(p, last_seg)), _mm_setzero_si128());
    __m256d x0, x1;
    pairs4(x, a, &x0, &x1);
    // p >= m-1, or NaN (which gives NaN on any branch).
    const __m256d after = _mm256_cmp_pd(p, last, _CMP_NLT_UQ);
    const __m256d t = _mm256_blendv_pd(_mm256_sub_pd(p, _mm256_cvtepi32_pd(a)),
                                       _mm256_add_pd(_mm256_sub_pd(p, md), one), after);
    return _mm256_add_pd(_mm256_blendv_pd(x0, x1, after), _mm256_mul_pd(t, _mm256_sub_pd(x1, x0)));
}

/* positions_plain, sixteen positions per step: when all sixteen lie in
   0 <= p < m-1 (the usual case), inner4 on each four, else any4. One test
   per sixteen keeps the branch predictable on mixed positions too. Then any4
   for the last whole fours. Returns the first position left to
   positions_plain. */
LAGKIT_AVX2 static int32_t positions_avx2(const double* x, double* idx, int32_t m, int32_t k)
{
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0), md = _mm256_set1_pd(static_cast<double>(m));
    const __m256d last = _mm256_set1_pd(static_cast<double>(m) - 1.0);
    const __m256d last_seg = _mm256_set1_pd(static_cast<double>(m) - 2.0);
    int32_t i = 0;
    for (; i + 16 <= k; i += 16) {
        __m256d p[4];
        __m256d inner = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
        for (int j = 0; j < 4; j++) {
            p[j] = _mm256_loadu_pd(idx + i + 4 * j);
            inner = _mm256_and_pd(inner, _mm256_and_pd(_mm256_cmp_pd(p[j], zero, _CMP_GE_OQ),
                                                       _mm256_cmp_pd(p[j], last, _CMP_LT_OQ)));
        }
        if (_mm256_movemask_pd(inner) == 15) {
            for (int j = 0; j < 4; j++) _mm256_storeu_pd(idx + i + 4 * j, inner4(x, p[j]));
        } else {
            for (int j = 0; j < 4; j++) _mm256_storeu_pd(idx + i + 4 * j, any4(x, p[j], last, last_seg, md, one));
        }
    }
    for (; i + 4 <= k; i += 4) _mm256_storeu_pd(idx + i, any4(x, _mm256_loadu_pd(idx + i), last, last_seg, md, one));
    return i;
}

#endif

/* Replaces each of the k positions in idx by the value of x there, as in
   positions_plain. Every element is read once and then written once, before
   the next one is read. The vector path reads up to sixteen positions, and
   their samples, before it writes them: when x and idx overlap (the same
   matrix passed twice), a sample read there must already hold the value
   written in its place, so that case keeps to the plain loop. */
static void fracsample(const double* x, double* idx, int32_t m, int32_t k)
{
    int32_t i = 0;
#ifdef LAGKIT_X86_AVX2
    const uintptr_t xb = reinterpret_cast<uintptr_t>(x), pb = reinterpret_cast<uintptr_t>(idx);
    const bool apart = xb + sizeof(double) * static_cast<size_t>(m) <= pb ||
                       pb + sizeof(double) * static_cast<size_t>(k) <= xb;
    if (apart && have_avx2()) i = positions_avx2(x, idx, m, k);
#endif
    positions_plain(x, idx, m, i, k);
}

enum { in_x, in_idx };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    (void)plhs;

    // Check the arguments. The result goes into IDX: a requested output could
    // only fail in the host after IDX had been written.
    if (nrhs != 2) { mexErrMsgTxt("FRACSAMPLE takes 2 input arguments"); return; }
    if (nlhs >= 1) { mexErrMsgTxt("FRACSAMPLE returns no output: IDX is changed in place"); return; }
    if (!is_real_double(prhs[in_x])) { mexErrMsgTxt("FRACSAMPLE: X should be doubles"); return; }
    // This message names Y although it is raised for IDX.
    if (!is_real_double(prhs[in_idx])) { mexErrMsgTxt("FRACSAMPLE: Y should be doubles"); return; }
    if (too_large(prhs[in_x]) || too_large(prhs[in_idx])) {
        mexErrMsgTxt("FRACSAMPLE: matrix too large");
        return;
    }

    const int32_t m = static_cast<int32_t>(mxGetM(prhs[in_x]));
    const int32_t nx = static_cast<int32_t>(mxGetN(prhs[in_x]));
    const int32_t k = static_cast<int32_t>(mxGetM(prhs[in_idx]));
    const int32_t nidx = static_cast<int32_t>(mxGetN(prhs[in_idx]));
    if (nx != 1 || nidx != 1) { mexErrMsgTxt("FRACSAMPLE: X and IDX should be column vectors"); return; }
    if (m < 2) { mexErrMsgTxt("FRACSAMPLE: X should have at least two samples"); return; }

    // Do the job: IDX is overwritten in place, without a private copy.
    fracsample(mxGetPr(prhs[in_x]), mxGetPr(prhs[in_idx]), m, k);
}
