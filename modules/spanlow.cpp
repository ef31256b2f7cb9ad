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
   fixed cost, in window order: the rest of the block of block_len elements
   holding lo, the full blocks after it up to the last block boundary at or
   before hi (a sparse table gives the first position of their lowest value:
   each entry for 2^k blocks), and the start of the block holding hi - 1 up
   to hi. Each element's offsets within its block to the first lowest value
   of the block before and from it are kept, four bits each, so each piece
   gives its first lowest position in a few loads, and the cost does not
   grow with the width. Of two pieces the earlier wins a tie, as in the
   scan. */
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

/* The offsets below (see build_table) for the four whole blocks from a,
   one block per lane: the rows are turned into columns four by four, and
   each lane keeps its running minimum and the position where it was set,
   forward for the prefixes and backward for the suffixes. */
SPANLOW_AVX2 static void block_offsets_avx2(const double* x, int32_t a, uint8_t* off)
{
    __m256d col[block_len];
    for (int32_t j = 0; j < block_len; j += 4) {
        const __m256d r0 = _mm256_loadu_pd(x + a + j), r1 = _mm256_loadu_pd(x + a + block_len + j);
        const __m256d r2 = _mm256_loadu_pd(x + a + 2 * block_len + j), r3 = _mm256_loadu_pd(x + a + 3 * block_len + j);
        const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
        const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
        col[j] = _mm256_permute2f128_pd(t0, t2, 0x20);
        col[j + 1] = _mm256_permute2f128_pd(t1, t3, 0x20);
        col[j + 2] = _mm256_permute2f128_pd(t0, t2, 0x31);
        col[j + 3] = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
    __m256d pv = _mm256_set1_pd(INFINITY), qv = pv;
    __m256d p = _mm256_setzero_pd(), q = _mm256_set1_pd(block_len - 1);
    alignas(16) int32_t both[block_len][4];
    __m128i pre[block_len];
    for (int32_t j = 0; j < block_len; j++) {
        // minpd keeps its second operand when the first is NaN or not lower.
        p = _mm256_blendv_pd(p, _mm256_set1_pd(j), _mm256_cmp_pd(col[j], pv, _CMP_LT_OQ));
        pv = _mm256_min_pd(col[j], pv);
        pre[j] = _mm256_cvttpd_epi32(p);
        const int32_t b = block_len - 1 - j; // going back, the earlier wins ties
        q = _mm256_blendv_pd(q, _mm256_set1_pd(b), _mm256_cmp_pd(col[b], qv, _CMP_LE_OQ));
        qv = _mm256_min_pd(col[b], qv);
        _mm_store_si128(reinterpret_cast<__m128i*>(both[b]), _mm_slli_epi32(_mm256_cvttpd_epi32(q), 4));
    }
    for (int32_t j = 0; j < block_len; j++)
        _mm_store_si128(reinterpret_cast<__m128i*>(both[j]),
                        _mm_or_si128(pre[j], _mm_load_si128(reinterpret_cast<const __m128i*>(both[j]))));
    for (int32_t l = 0; l < 4; l++)
        for (int32_t j = 0; j < block_len; j++) off[a + l * block_len + j] = static_cast<uint8_t>(both[j][l]);
}

#endif

/* v, with NaN read as +Inf. The kernel only keeps a position whose value
   is below x[i], which +Inf never is, so a piece of NaN and +Inf alone may
   report any of its positions; among lower values the order is unchanged. */
static inline double no_nan(double v)
{
    return v == v ? v : INFINITY;
}

/* Fills the in-block offsets: for each position j, low nibble of off[j] =
   offset from the start of j's block to the first lowest value of the
   block's elements up to j (the block's prefix), high nibble = offset to the
   first lowest value of the block's elements from j to the block's last
   (its suffix), NaN read as +Inf. Then builds the sparse table over the nb
   full blocks of x: level k at tab + k*nb, entry b for blocks
   b .. b + 2^k - 1 (b + 2^k <= nb), level 0 read off the prefixes. The
   choices are written as selects: on noisy rows they are hard to guess. */
static inline __attribute__((always_inline)) void build_table(const double* x, int32_t n, int32_t nb,
                                                              int32_t levels, int32_t* tab, uint8_t* off, bool vec)
{
    (void)vec;
    int32_t a = 0;
#ifdef SPANLOW_X86
    if (vec)
        for (; n - a >= 4 * block_len; a += 4 * block_len) block_offsets_avx2(x, a, off);
#endif
    for (; a < n; a += block_len) {
        const int32_t len = n - a < block_len ? n - a : block_len;
        // The prefix runs forward and the suffix backward in one loop: two
        // chains of selects that do not wait on each other.
        uint8_t pre[block_len], suf[block_len];
        int32_t p = 0, q = len - 1;
        double pv = INFINITY, qv = INFINITY;
        for (int32_t j = 0; j < len; j++) {
            const double xp = x[a + j], xq = x[a + len - 1 - j];
            const bool lower = xp < pv;
            p = lower ? j : p;
            pv = lower ? xp : pv;
            pre[j] = static_cast<uint8_t>(p);
            const bool back_lower = xq <= qv; // going back, the earlier wins ties
            q = back_lower ? len - 1 - j : q;
            qv = back_lower ? xq : qv;
            suf[len - 1 - j] = static_cast<uint8_t>(q);
        }
        for (int32_t j = 0; j < len; j++) off[a + j] = static_cast<uint8_t>(pre[j] | (suf[j] << 4));
    }
    for (int32_t b = 0; b < nb; b++) tab[b] = b * block_len + (off[b * block_len + block_len - 1] & 15);
    for (int32_t k = 1; k < levels; k++) {
        const int32_t* below = tab + static_cast<ptrdiff_t>(k - 1) * nb;
        int32_t* level = tab + static_cast<ptrdiff_t>(k) * nb;
        const int32_t half = int32_t(1) << (k - 1);
        for (int32_t b = 0; b + 2 * half <= nb; b++) {
            const int32_t l = below[b], r = below[b + half];
            level[b] = no_nan(x[r]) < no_nan(x[l]) ? r : l;
        }
    }
}

/* The kernel body, with the vector helpers when vec is set. */
static inline __attribute__((always_inline)) void spanlow_body(const double* x, const double* interval,
                                                                double* out, int32_t n, bool vec)
{
    (void)vec;
    int32_t* tab = 0;   // made the first time a window is long enough to use it
    uint8_t* off = 0;   // in-block prefix and suffix offsets, after the table
    const int32_t nb = n / block_len;
    int32_t last_bl = -1, last_br = -1, mid = 0; // the last table query
    double last_width = NAN; // equal to no width, so the first is converted
    int32_t w = 0;
    for (int32_t i = 0; i < n; i++) {
        // Neighbouring elements often share a width: convert it once.
        if (!(interval[i] == last_width)) {
            last_width = interval[i];
            w = trunc_to_int(last_width);
        }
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
                const size_t tab_bytes = static_cast<size_t>(nb) * static_cast<size_t>(levels) * sizeof(int32_t);
                tab = static_cast<int32_t*>(mxCalloc(tab_bytes + static_cast<size_t>(n), 1));
                off = reinterpret_cast<uint8_t*>(tab) + tab_bytes;
                build_table(x, n, nb, levels, tab, off, vec);
            }
            // Three pieces in window order: the suffix of the block holding
            // lo, the full blocks [bl, br) (br >= bl + 1, as the window holds
            // 2*block_len elements or more), and the prefix of the block
            // holding hi - 1, which is block br - 1 when hi ends a block (an
            // overlap that keeps the first position on ties).
            const int32_t bl = static_cast<int32_t>(static_cast<uint32_t>(lo) / block_len) + 1;
            const int32_t br = static_cast<int32_t>(static_cast<uint32_t>(hi) / block_len);
            if (bl != last_bl || br != last_br) {
                // Neighbouring elements of one width mostly share the blocks.
                const int32_t k = 31 - __builtin_clz(static_cast<unsigned>(br - bl));
                const int32_t* level = tab + static_cast<ptrdiff_t>(k) * nb;
                const int32_t l = level[bl], r = level[br - (int32_t(1) << k)];
                mid = no_nan(x[r]) < no_nan(x[l]) ? r : l;
                last_bl = bl;
                last_br = br;
            }
            const int32_t head = (bl - 1) * block_len + (off[lo] >> 4);
            const int32_t tail = static_cast<int32_t>(static_cast<uint32_t>(hi - 1) / block_len) * block_len + (off[hi - 1] & 15);
            // v is the lowest of the three, NaN ignored (+Inf when none):
            // a < b ? a : b gives b whenever a is NaN.
            const double vh = x[head], vm = x[mid], vt = x[tail];
            double v = vt < INFINITY ? vt : INFINITY;
            v = vm < v ? vm : v;
            v = vh < v ? vh : v;
            const int32_t at = vh == v ? head : vm == v ? mid : tail;
            best = v < xi ? at : i;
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
   the lowest value so far, or i + 1 when there is none. Windows of 32
   elements or more take one scratch block from the host (released by it):
   (n / 16) * (1 + floor(log2(n / 16))) 32-bit entries and n bytes. */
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
