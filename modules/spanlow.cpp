// spanlow: Y(i) = 1-based position of the lowest X within the window of width
// INTERVAL(i) around element i; X(i) itself wins ties.
#include "frame.h"

#include <math.h>

/* Vector paths on x86 with GCC or Clang, chosen at run time. The tests also
   build this file with LAGKIT_NO_SIMD and LAGKIT_NO_AVX2 (plain loops only)
   to check both paths on one machine. */
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(LAGKIT_NO_SIMD) && !defined(LAGKIT_NO_AVX2)
#define SPANLOW_X86 1
#include <immintrin.h>
#endif

/* How the result follows from the window [lo, hi) of element i: with v the
   lowest value in the window (NaN ignored), the scan of x[lo..hi-1] from the
   candidate x[i] ends on the first position holding a value equal to v when
   v < x[i], and stays on i otherwise (x[i] NaN, an empty window, or nothing
   strictly lower). So the kernel finds v first, from any pieces that cover
   the window, overlapping or not, and then the first position equal to it,
   in window order. Values that compare equal are equal doubles except -0
   and +0, and the first position equal to v is what the scan keeps in that
   case too.

   A window of 2*block_len elements or more is covered by three pieces of
   fixed size or cost: its first block_len elements, the full blocks from
   the first block boundary after lo to the last one before hi (a sparse
   table gives the first position of their lowest value: each entry for 2^k
   blocks), and its last block_len elements. The first piece always reaches
   into the full blocks and the last starts inside them, so the three cover
   the window and the cost does not grow with the width. */
static const int32_t block_len = 16;

/* Lowest value of x[a..b-1], NaN ignored; +Inf when there is none. */
static inline double low_value_plain(const double* x, int32_t a, int32_t b)
{
    double v = INFINITY;
    for (int32_t j = a; j < b; j++)
        if (x[j] < v) v = x[j];
    return v;
}

/* First position in [a, b) whose value compares equal to v, or b. */
static inline int32_t first_equal_plain(const double* x, int32_t a, int32_t b, double v)
{
    int32_t j = a;
    while (j < b && !(x[j] == v)) j++;
    return j;
}

#ifdef SPANLOW_X86

#define SPANLOW_AVX2 __attribute__((target("avx2")))

SPANLOW_AVX2 static inline double lowest_lane(__m256d m)
{
    __m128d h = _mm_min_pd(_mm256_castpd256_pd128(m), _mm256_extractf128_pd(m, 1));
    h = _mm_min_sd(h, _mm_unpackhi_pd(h, h));
    return _mm_cvtsd_f64(h);
}

/* low_value_plain, four lanes at a time. The last load may overlap the one
   before (the minimum does not mind) but never leaves [a, b). minpd returns
   its second operand when the first is NaN, so NaN never enters. */
SPANLOW_AVX2 static inline double low_value_avx2(const double* x, int32_t a, int32_t b)
{
    if (b - a < 4) return low_value_plain(x, a, b);
    __m256d m0 = _mm256_set1_pd(INFINITY), m1 = m0;
    int32_t j = a;
    for (; j + 8 <= b; j += 8) {
        m0 = _mm256_min_pd(_mm256_loadu_pd(x + j), m0);
        m1 = _mm256_min_pd(_mm256_loadu_pd(x + j + 4), m1);
    }
    if (j + 4 <= b) {
        m0 = _mm256_min_pd(_mm256_loadu_pd(x + j), m0);
        j += 4;
    }
    if (j < b) m1 = _mm256_min_pd(_mm256_loadu_pd(x + b - 4), m1);
    return lowest_lane(_mm256_min_pd(m0, m1));
}

/* first_equal_plain, four lanes at a time; a last overlapping load sees only
   lanes already known not to match before its new ones. */
SPANLOW_AVX2 static inline int32_t first_equal_avx2(const double* x, int32_t a, int32_t b, double v)
{
    if (b - a < 4) return first_equal_plain(x, a, b, v);
    const __m256d vv = _mm256_set1_pd(v);
    int32_t j = a;
    for (; j + 4 <= b; j += 4) {
        const int hit = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(x + j), vv, _CMP_EQ_OQ));
        if (hit) return j + __builtin_ctz(static_cast<unsigned>(hit));
    }
    const int hit = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(x + b - 4), vv, _CMP_EQ_OQ));
    return hit ? b - 4 + __builtin_ctz(static_cast<unsigned>(hit)) : b;
}

/* Lowest value of the block_len elements from a, NaN ignored (+Inf when
   all are NaN): a fixed number of loads, no branch. */
SPANLOW_AVX2 static inline double block_low_avx2(const double* x, int32_t a)
{
    __m256d m0 = _mm256_min_pd(_mm256_loadu_pd(x + a), _mm256_set1_pd(INFINITY));
    __m256d m1 = _mm256_min_pd(_mm256_loadu_pd(x + a + 4), _mm256_set1_pd(INFINITY));
    for (int32_t j = 8; j < block_len; j += 8) {
        m0 = _mm256_min_pd(_mm256_loadu_pd(x + a + j), m0);
        m1 = _mm256_min_pd(_mm256_loadu_pd(x + a + j + 4), m1);
    }
    return lowest_lane(_mm256_min_pd(m0, m1));
}

/* Bit j set when x[a + j] compares equal to v, j < block_len. */
SPANLOW_AVX2 static inline uint32_t block_equal_avx2(const double* x, int32_t a, double v)
{
    const __m256d vv = _mm256_set1_pd(v);
    uint32_t bits = 0;
    for (int32_t j = 0; j < block_len; j += 4)
        bits |= static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(x + a + j), vv, _CMP_EQ_OQ)))
                << j;
    return bits;
}

/* True when this processor and its operating system run AVX2 code. */
static bool have_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

#endif

/* Of two positions, the first holding the lower value, a NaN counting as no
   value: a is taken on ties, so a must lie before b. */
static inline int32_t lower_of(const double* x, int32_t a, int32_t b)
{
    return (x[b] < x[a] || x[a] != x[a]) ? b : a;
}

/* Lowest value and its first position in the block from a, as above. */
static inline __attribute__((always_inline)) int32_t block_first(const double* x, int32_t a, bool vec)
{
    (void)vec;
#ifdef SPANLOW_X86
    if (vec) {
        const double v = block_low_avx2(x, a);
        const uint32_t bits = block_equal_avx2(x, a, v);
        return bits ? a + __builtin_ctz(bits) : a; // all NaN: any of them
    }
#endif
    int32_t best = a;
    for (int32_t j = a + 1; j < a + block_len; j++) best = lower_of(x, best, j);
    return best;
}

/* Builds the sparse table over the nb full blocks of x: level k at
   tab + k*nb, entry b for blocks b .. b + 2^k - 1 (b + 2^k <= nb). */
static inline __attribute__((always_inline)) void build_table(const double* x, int32_t nb, int32_t levels,
                                                              int32_t* tab, bool vec)
{
    for (int32_t b = 0; b < nb; b++) tab[b] = block_first(x, b * block_len, vec);
    for (int32_t k = 1; k < levels; k++) {
        const int32_t* below = tab + static_cast<ptrdiff_t>(k - 1) * nb;
        int32_t* level = tab + static_cast<ptrdiff_t>(k) * nb;
        const int32_t half = int32_t(1) << (k - 1);
        for (int32_t b = 0; b + 2 * half <= nb; b++) level[b] = lower_of(x, below[b], below[b + half]);
    }
}

/* The kernel body, with the vector helpers when vec is set. */
static inline __attribute__((always_inline)) void spanlow_body(const double* x, const double* interval,
                                                                double* out, int32_t n, bool vec)
{
    (void)vec;
    int32_t* tab = 0; // made the first time a window is long enough to use it
    const int32_t nb = n / block_len;
    for (int32_t i = 0; i < n; i++) {
        const int32_t w = trunc_to_int(interval[i]);
        const int32_t h = w / 2;
        // The window ends are carried in 64 bits: i - h and s + w may leave
        // the 32-bit range for extreme widths.
        const int64_t s = static_cast<int64_t>(i) - h;
        const int64_t e = s + w;
        const int32_t lo = static_cast<int32_t>(s > 0 ? s : 0);
        const int32_t hi = static_cast<int32_t>(e < n ? e : n);
        const double xi = x[i];
        int32_t best = i;
        if (hi - lo <= 8) {
            // A few elements: the scan itself is quickest.
            double low = xi;
            for (int32_t j = lo; j < hi; j++) {
                if (x[j] < low) {
                    best = j;
                    low = x[j];
                }
            }
        } else if (hi - lo < 2 * block_len) {
            if (xi == xi) {
                double v;
#ifdef SPANLOW_X86
                if (vec) v = low_value_avx2(x, lo, hi);
                else
#endif
                    v = low_value_plain(x, lo, hi);
                if (v < xi) {
#ifdef SPANLOW_X86
                    if (vec) best = first_equal_avx2(x, lo, hi, v);
                    else
#endif
                        best = first_equal_plain(x, lo, hi, v);
                }
            }
        } else {
            if (!tab) {
                int32_t levels = 1;
                while ((int64_t(2) << (levels - 1)) <= nb) levels++;
                tab = static_cast<int32_t*>(
                    mxCalloc(static_cast<size_t>(nb) * static_cast<size_t>(levels), sizeof(int32_t)));
                build_table(x, nb, levels, tab, vec);
            }
            // The full blocks [bl, br): bl > lo / block_len and br >= bl + 1,
            // as the window holds 2*block_len elements or more.
            const int32_t bl = lo / block_len + 1, br = hi / block_len;
            const int32_t k = 31 - __builtin_clz(static_cast<unsigned>(br - bl));
            const int32_t* level = tab + static_cast<ptrdiff_t>(k) * nb;
            const int32_t mid = lower_of(x, level[bl], level[br - (int32_t(1) << k)]);
            const int32_t tail = hi - block_len;
            const double vm = x[mid];
#ifdef SPANLOW_X86
            if (vec) {
                double v = _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(block_low_avx2(x, lo)), _mm_set_sd(block_low_avx2(x, tail))));
                if (vm < v) v = vm;
                const uint32_t head_bits = block_equal_avx2(x, lo, v);
                const uint32_t tail_bits = block_equal_avx2(x, tail, v);
                const int32_t at = head_bits ? lo + __builtin_ctz(head_bits)
                                 : vm == v   ? mid
                                             : tail + __builtin_ctz(tail_bits | (1u << (block_len - 1)));
                best = v < xi ? at : i;
            } else
#endif
            {
                double v = low_value_plain(x, lo, lo + block_len);
                const double vt = low_value_plain(x, tail, hi);
                if (vt < v) v = vt;
                if (vm < v) v = vm;
                if (v < xi) {
                    const int32_t at = first_equal_plain(x, lo, lo + block_len, v);
                    best = at < lo + block_len ? at : vm == v ? mid : first_equal_plain(x, tail, hi, v);
                }
            }
        }
        out[i] = static_cast<double>(best) + 1.0;
    }
}

static void spanlow_plain(const double* x, const double* interval, double* out, int32_t n)
{
    spanlow_body(x, interval, out, n, false);
}

#ifdef SPANLOW_X86
SPANLOW_AVX2 static void spanlow_avx2(const double* x, const double* interval, double* out, int32_t n)
{
    spanlow_body(x, interval, out, n, true);
}
#endif

/* For each of the n elements of the row x, with w = trunc_to_int(interval[i])
   and h = w / 2, the window x[s .. s+w-1] for s = i - h, clamped to 0 .. n-1
   without moving either end; writes to out[i] the 1-based position of the
   first strictly lower value than x[i] met in a scan of the window that keeps
   the lowest value so far, or i + 1 when there is none. Windows of 64
   elements or more take one scratch block from the host (released by it):
   (n / 32) * (1 + floor(log2(n / 32))) 32-bit entries. */
static void spanlow(const double* x, const double* interval, double* out, int32_t n)
{
#ifdef SPANLOW_X86
    if (have_avx2()) {
        spanlow_avx2(x, interval, out, n);
        return;
    }
#endif
    spanlow_plain(x, interval, out, n);
}

enum { in_x, in_interval };
enum { out_pos };

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // Check the arguments.
    if (nrhs != 2) { mexErrMsgTxt("SPANLOW requires two input arguments"); return; }
    if (nlhs != 1) { mexErrMsgTxt("SPANLOW requires one output argument"); return; }
    if (!is_real_double(prhs[in_x])) { mexErrMsgTxt("SPANLOW: X should be matrix of doubles"); return; }
    // This message names X although it is raised for INTERVAL.
    if (!is_real_double(prhs[in_interval])) { mexErrMsgTxt("SPANLOW X should be matrix of doubles"); return; }
    if (too_large(prhs[in_x]) || too_large(prhs[in_interval])) {
        mexErrMsgTxt("SPANLOW: matrix too large");
        return;
    }

    const int32_t mx = static_cast<int32_t>(mxGetM(prhs[in_x]));
    const int32_t nx = static_cast<int32_t>(mxGetN(prhs[in_x]));
    const int32_t mi = static_cast<int32_t>(mxGetM(prhs[in_interval]));
    const int32_t ni = static_cast<int32_t>(mxGetN(prhs[in_interval]));
    if (mx != 1 || nx < 2) { mexErrMsgTxt("SPANLOW X should be row vector"); return; }
    if (mi != mx || ni != nx) { mexErrMsgTxt("SPANLOW: INTERVAL should be of same size as X"); return; }

    mxArray* pos = mxCreateDoubleMatrix(1, nx, mxREAL);
    plhs[out_pos] = pos;

    // Do the job.
    spanlow(mxGetPr(prhs[in_x]), mxGetPr(prhs[in_interval]), mxGetPr(pos), nx);
}
