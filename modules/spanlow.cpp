// spanlow: Y(i) = 1-based position of the lowest X within the window of width
// INTERVAL(i) around element i; X(i) itself wins ties.
#include "frame.h"

#include <math.h>
#include <string.h>

/* Vector paths, chosen at run time (see sys.h). */
#ifdef LAGKIT_X86_AVX2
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
   to hi. The end pieces are scanned, or, where sixteen neighbours share a
   width, read from the offsets of the first lowest value of a block's
   elements before and from each element, worked out once for the few
   blocks they fall into; either way the cost does not grow with the width.
   Of two pieces the earlier wins a tie, as in the scan. */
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

#ifdef LAGKIT_X86_AVX2

LAGKIT_AVX2 static inline double lowest_lane(__m256d m)
{
    __m128d h = _mm_min_pd(_mm256_castpd256_pd128(m), _mm256_extractf128_pd(m, 1));
    h = _mm_min_sd(h, _mm_unpackhi_pd(h, h));
    return _mm_cvtsd_f64(h);
}

/* low_value_plain, four lanes at a time. The last load may overlap the one
   before (the minimum does not mind) but never leaves [a, b). minpd returns
   its second operand when the first is NaN, so NaN never enters. */
LAGKIT_AVX2 static inline double low_value_avx2(const double* x, int32_t a, int32_t b)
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
LAGKIT_AVX2 static inline int32_t first_equal_avx2(const double* x, int32_t a, int32_t b, double v)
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

/* 4x4 transpose of doubles: r[k] holds lane k of c[0..3], in order. */
LAGKIT_AVX2 static inline void transpose4(const __m256d* c, __m256d* r)
{
    const __m256d t0 = _mm256_unpacklo_pd(c[0], c[1]), t1 = _mm256_unpackhi_pd(c[0], c[1]);
    const __m256d t2 = _mm256_unpacklo_pd(c[2], c[3]), t3 = _mm256_unpackhi_pd(c[2], c[3]);
    r[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
    r[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
    r[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
    r[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
}

/* The offsets and lowest values (see fill_offsets) of the four whole blocks
   from x[a], the suffixes' when suffix is set and the prefixes' otherwise,
   to off[0 .. 4*block_len-1] and low[0 .. 4*block_len-1]: one block per
   lane, the rows turned into columns four by four; each lane keeps its
   running minimum and the position where it was set, going forward for the
   prefixes and backward for the suffixes. Both are turned back into rows in
   registers (the offsets packed to bytes) and written as whole rows. */
LAGKIT_AVX2 static LAGKIT_INLINE void block_offsets_avx2(const double* x, int32_t a,
                                                                                                  uint8_t* off, double* low,
                                                                                                  bool suffix)
{
    // Bytes (j, lane) regrouped to lane-major: one 32-bit word per lane.
    const __m128i lane_major = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    __m256d lowest = _mm256_set1_pd(INFINITY);
    __m256d pos = _mm256_set1_pd(suffix ? block_len - 1 : 0);
    __m128i g[4]; // offsets of j = 4k .. 4k+3, four bytes per lane
    // Four columns at a time, in the order of the scan.
    for (int32_t k = 0; k < 4; k++) {
        const int32_t j0 = suffix ? block_len - 4 - 4 * k : 4 * k;
        __m256d col[4], lows[4];
        __m128i at[4];
        for (int32_t l = 0; l < 4; l++) lows[l] = _mm256_loadu_pd(x + a + l * block_len + j0);
        transpose4(lows, col);
        for (int32_t u = 0; u < 4; u++) {
            const int32_t c = suffix ? 3 - u : u;
            if (suffix) {
                // Going back, the earlier wins ties; a NaN never compares.
                const __m256d take = _mm256_cmp_pd(col[c], lowest, _CMP_LE_OQ);
                pos = _mm256_blendv_pd(pos, _mm256_set1_pd(j0 + c), take);
                lowest = _mm256_blendv_pd(lowest, col[c], take);
            } else {
                // minpd keeps its second operand when the first is NaN or
                // not lower: the same choice as the compare.
                pos = _mm256_blendv_pd(pos, _mm256_set1_pd(j0 + c), _mm256_cmp_pd(col[c], lowest, _CMP_LT_OQ));
                lowest = _mm256_min_pd(col[c], lowest);
            }
            at[c] = _mm256_cvttpd_epi32(pos);
            col[c] = lowest;
        }
        transpose4(col, lows);
        for (int32_t l = 0; l < 4; l++) _mm256_storeu_pd(low + l * block_len + j0, lows[l]);
        const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(at[0], at[1]), _mm_packus_epi32(at[2], at[3]));
        g[j0 / 4] = _mm_shuffle_epi8(bytes, lane_major);
    }
    // A 4x4 transpose of the words gives each lane's sixteen bytes.
    const __m128i t0 = _mm_unpacklo_epi32(g[0], g[1]), t1 = _mm_unpacklo_epi32(g[2], g[3]);
    const __m128i t2 = _mm_unpackhi_epi32(g[0], g[1]), t3 = _mm_unpackhi_epi32(g[2], g[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(off), _mm_unpacklo_epi64(t0, t1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(off + block_len), _mm_unpackhi_epi64(t0, t1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(off + 2 * block_len), _mm_unpacklo_epi64(t2, t3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(off + 3 * block_len), _mm_unpackhi_epi64(t2, t3));
}

LAGKIT_AVX2 static __attribute__((noinline)) void suffix_offsets_avx2(const double* x, int32_t a, uint8_t* off,
                                                                       double* low)
{
    block_offsets_avx2(x, a, off, low, true);
}

LAGKIT_AVX2 static __attribute__((noinline)) void prefix_offsets_avx2(const double* x, int32_t a, uint8_t* off,
                                                                       double* low)
{
    block_offsets_avx2(x, a, off, low, false);
}

/* Index of the first lowest value of the whole block at x[a] (NaN ignored),
   or 0 when there is none: the minimum in each lane, then across lanes,
   then the first element equal to it. */
LAGKIT_AVX2 static inline int32_t block_low_avx2(const double* x, int32_t a)
{
    const __m256d r0 = _mm256_loadu_pd(x + a), r1 = _mm256_loadu_pd(x + a + 4);
    const __m256d r2 = _mm256_loadu_pd(x + a + 8), r3 = _mm256_loadu_pd(x + a + 12);
    // minpd returns its second operand when the first is NaN: NaN never
    // enters the running minimum.
    __m256d m = _mm256_min_pd(r0, _mm256_min_pd(r1, _mm256_set1_pd(INFINITY)));
    m = _mm256_min_pd(_mm256_min_pd(r2, _mm256_min_pd(r3, _mm256_set1_pd(INFINITY))), m);
    m = _mm256_min_pd(m, _mm256_permute2f128_pd(m, m, 1));
    m = _mm256_min_pd(m, _mm256_permute_pd(m, 5));
    const unsigned hit = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(r0, m, _CMP_EQ_OQ))) |
                         static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(r1, m, _CMP_EQ_OQ))) << 4 |
                         static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(r2, m, _CMP_EQ_OQ))) << 8 |
                         static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(r3, m, _CMP_EQ_OQ))) << 12;
    return hit ? __builtin_ctz(hit) : 0;
}

#endif

/* v, with NaN read as +Inf. The kernel only keeps a position whose value
   is below x[i], which +Inf never is, so a piece of NaN and +Inf alone may
   report any of its positions; among lower values the order is unchanged. */
static inline double no_nan(double v)
{
    return v == v ? v : INFINITY;
}

/* First position of the lowest value of the full blocks [bl, br), bl < br,
   from the table (see build_table): two entries that cover the blocks
   together, the earlier kept on a tie. */
static inline int32_t table_query(const double* x, const int32_t* tab, int32_t nb, int32_t bl, int32_t br)
{
    const int32_t k = 31 - __builtin_clz(static_cast<unsigned>(br - bl));
    const int32_t* level = tab + static_cast<ptrdiff_t>(k) * nb;
    const int32_t l = level[bl], r = level[br - (int32_t(1) << k)];
    return no_nan(x[r]) < no_nan(x[l]) ? r : l;
}

/* The result position of element i from the first lowest positions of the
   three pieces of its window, in window order: v is the lowest of the three,
   NaN ignored (+Inf when none; a < b ? a : b gives b whenever a is NaN), and
   the earliest piece holding it wins, as in the scan; i unless v < x[i]. */
static inline int32_t pick_of_three(const double* x, int32_t head, int32_t mid, int32_t tail, int32_t i)
{
    const double vh = x[head], vm = x[mid], vt = x[tail];
    double v = vt < INFINITY ? vt : INFINITY;
    v = vm < v ? vm : v;
    v = vh < v ? vh : v;
    const int32_t at = vh == v ? head : vm == v ? mid : tail;
    return v < x[i] ? at : i;
}

/* In-block offsets of the elements of a few neighbouring blocks, worked out
   when a step of sixteen elements needs them: for element j, off[j - first]
   is the offset from the start of j's block to the first lowest value of
   the block's elements from j to the block's last (its suffix) or, for the
   prefixes, of its elements up to j, NaN read as +Inf; low[j - first] is
   that lowest value (+Inf when there is none). Elements first ..
   end-1 are held (first a block boundary; end at most n). A step uses the
   suffixes of one block and the prefixes of one or two; as steps move on by
   a block, the blocks held serve a few steps. */
static const int32_t held_blocks = 8;

struct Offsets {
    int32_t first, end;
    double low[held_blocks * block_len];
    uint8_t off[held_blocks * block_len];
};

/* Fills c with the suffix (or prefix) offsets and values of the held_blocks blocks from
   element a (a block boundary below n), the last of them cut at n. */
static LAGKIT_INLINE void fill_offsets(const double* x, int32_t n, Offsets* c, int32_t a,
                                                                          bool suffix, bool vec)
{
    (void)vec;
    const int32_t end = n - a < held_blocks * block_len ? n : a + held_blocks * block_len;
    c->first = a;
    c->end = end;
    int32_t j = a;
#ifdef LAGKIT_X86_AVX2
    if (vec)
        for (; end - j >= 4 * block_len; j += 4 * block_len) {
            if (suffix) suffix_offsets_avx2(x, j, c->off + (j - a), c->low + (j - a));
            else prefix_offsets_avx2(x, j, c->off + (j - a), c->low + (j - a));
        }
#endif
    for (; j < end; j += block_len) {
        const int32_t len = end - j < block_len ? end - j : block_len;
        uint8_t* off = c->off + (j - a);
        double* lows = c->low + (j - a);
        // The choices are written as selects: on noisy rows they are hard
        // to guess.
        double low = INFINITY;
        if (suffix) {
            int32_t q = len - 1;
            for (int32_t k = len - 1; k >= 0; k--) {
                const bool lower = x[j + k] <= low; // going back, the earlier wins ties
                q = lower ? k : q;
                low = lower ? x[j + k] : low;
                off[k] = static_cast<uint8_t>(q);
                lows[k] = low;
            }
        } else {
            int32_t p = 0;
            for (int32_t k = 0; k < len; k++) {
                const bool lower = x[j + k] < low;
                p = lower ? k : p;
                low = lower ? x[j + k] : low;
                off[k] = static_cast<uint8_t>(p);
                lows[k] = low;
            }
        }
    }
}

/* Makes c hold the suffix (or prefix) offsets of elements p .. q
   (q - p < block_len, q < n). */
static LAGKIT_INLINE void hold_offsets(const double* x, int32_t n, Offsets* c, int32_t p,
                                                                          int32_t q, bool suffix, bool vec)
{
    if (p < c->first || q >= c->end) fill_offsets(x, n, c, p & ~(block_len - 1), suffix, vec);
}

/* Sixteen neighbouring elements i0 .. i0+15 whose windows are
   [lo0 + t*ls, hi0 + t*hs) for t = 0..15: ls and hs are 1 where the end
   slides with the element and 0 where it is held at an end of x, a sliding
   start lo0 is a block boundary, and every window holds 2*block_len
   elements or more. So all sixteen start in one block, their full blocks
   run from the next one up to (hi0 + t*hs) / block_len, which steps up at
   most once across the sixteen (at t = turn; 16 when it does not), and
   each takes the suffix of its start's block and the prefix of the block
   holding its last element: offsets read from heads and tails, which hold
   the elements lo0 .. lo0 + 15*ls and hi0 - 1 .. hi0 - 1 + 15*hs. */
struct Step {
    int32_t turn, mid0, mid1;
};

static inline Step step_blocks(const double* x, const int32_t* tab, int32_t nb, int32_t lo0, int32_t hi0, int32_t hs)
{
    const int32_t bl = lo0 / block_len + 1, br = hi0 / block_len;
    Step st;
    st.turn = hs ? block_len - (hi0 & (block_len - 1)) : block_len;
    st.mid0 = table_query(x, tab, nb, bl, br);
    st.mid1 = st.turn < block_len ? table_query(x, tab, nb, bl, br + 1) : st.mid0;
    return st;
}

static inline void block_step_plain(const double* x, double* out, const int32_t* tab, const Offsets* heads,
                                    const Offsets* tails, int32_t nb, int32_t lo0, int32_t ls, int32_t hi0, int32_t hs,
                                    int32_t i0)
{
    const Step st = step_blocks(x, tab, nb, lo0, hi0, hs);
    for (int32_t t = 0; t < block_len; t++) {
        const int32_t lo = lo0 + t * ls, last = hi0 + t * hs - 1;
        const int32_t head = (lo & ~(block_len - 1)) + heads->off[lo - heads->first];
        const int32_t tail = (last & ~(block_len - 1)) + tails->off[last - tails->first];
        const int32_t best = pick_of_three(x, head, t < st.turn ? st.mid0 : st.mid1, tail, i0 + t);
        out[i0 + t] = static_cast<double>(best) + 1.0;
    }
}

/* Whether interval[i+1 .. i+block_len-1] all equal v (i + block_len <= n). */
static inline bool same_width_plain(const double* interval, int32_t i, double v)
{
    for (int32_t t = 1; t < block_len; t++)
        if (!(interval[i + t] == v)) return false;
    return true;
}

#ifdef LAGKIT_X86_AVX2

/* The in-block offsets at p .. p+3 when step is 1, or four copies of the
   one at p, in the four lanes. */
LAGKIT_AVX2 static inline __m128i four_offsets(const uint8_t* off, int32_t p, int32_t step)
{
    int32_t b;
    if (step) memcpy(&b, off + p, 4);
    else b = static_cast<int32_t>(off[p] * 0x01010101u);
    return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(b));
}

/* The lowest values at p .. p+3 when step is 1, or four copies of the one
   at p. */
LAGKIT_AVX2 static inline __m256d four_lows(const double* low, int32_t p, int32_t step)
{
    return step ? _mm256_loadu_pd(low + p) : _mm256_set1_pd(low[p]);
}

/* block_step_plain, four elements at a time: the in-block offsets of four
   neighbours are four bytes in a row (or one byte four times), their values
   four doubles in a row (NaN held as +Inf), and positions are carried as
   doubles (whole numbers below 2^31, exact) so that one compare mask
   selects both a value and its position. The minima are minpd's
   a < b ? a : b, as in pick_of_three. */
LAGKIT_AVX2 static inline void block_step_avx2(const double* x, double* out, const int32_t* tab,
                                               const Offsets* heads, const Offsets* tails, int32_t nb, int32_t lo0,
                                               int32_t ls, int32_t hi0, int32_t hs, int32_t i0)
{
    const Step st = step_blocks(x, tab, nb, lo0, hi0, hs);
    const __m256d vm0 = _mm256_set1_pd(x[st.mid0]), vm1 = _mm256_set1_pd(x[st.mid1]);
    const __m256d pm0 = _mm256_set1_pd(st.mid0), pm1 = _mm256_set1_pd(st.mid1);
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3), block_start = _mm_set1_epi32(~(block_len - 1));
    const __m128i lo_lane = _mm_mullo_epi32(lane, _mm_set1_epi32(ls)), hi_lane = _mm_mullo_epi32(lane, _mm_set1_epi32(hs));
    const __m256d lane_pd = _mm256_setr_pd(0, 1, 2, 3), one = _mm256_set1_pd(1.0), inf = _mm256_set1_pd(INFINITY);
    for (int32_t t = 0; t < block_len; t += 4) {
        const int32_t lo = lo0 + t * ls, last = hi0 + t * hs - 1;
        const __m128i head = _mm_add_epi32(_mm_and_si128(_mm_add_epi32(_mm_set1_epi32(lo), lo_lane), block_start),
                                           four_offsets(heads->off, lo - heads->first, ls));
        const __m128i tail = _mm_add_epi32(_mm_and_si128(_mm_add_epi32(_mm_set1_epi32(last), hi_lane), block_start),
                                           four_offsets(tails->off, last - tails->first, hs));
        const __m256d vh = four_lows(heads->low, lo - heads->first, ls);
        const __m256d vt = four_lows(tails->low, last - tails->first, hs);
        // Lanes at or past the turn take the longer run of full blocks.
        const __m256d later = _mm256_castsi256_pd(
            _mm256_cvtepi32_epi64(_mm_cmpgt_epi32(_mm_add_epi32(_mm_set1_epi32(t), lane), _mm_set1_epi32(st.turn - 1))));
        const __m256d vm = _mm256_blendv_pd(vm0, vm1, later), pm = _mm256_blendv_pd(pm0, pm1, later);
        __m256d v = _mm256_min_pd(vt, inf);
        v = _mm256_min_pd(vm, v);
        v = _mm256_min_pd(vh, v);
        __m256d at = _mm256_blendv_pd(_mm256_cvtepi32_pd(tail), pm, _mm256_cmp_pd(vm, v, _CMP_EQ_OQ));
        at = _mm256_blendv_pd(at, _mm256_cvtepi32_pd(head), _mm256_cmp_pd(vh, v, _CMP_EQ_OQ));
        const __m256d self = _mm256_add_pd(_mm256_set1_pd(i0 + t), lane_pd);
        const __m256d lower = _mm256_cmp_pd(v, _mm256_loadu_pd(x + i0 + t), _CMP_LT_OQ);
        _mm256_storeu_pd(out + i0 + t, _mm256_add_pd(_mm256_blendv_pd(self, at, lower), one));
    }
}

LAGKIT_AVX2 static inline bool same_width_avx2(const double* interval, int32_t i, double v)
{
    // interval[i] == v too, so the first load may start at i.
    const __m256d vv = _mm256_set1_pd(v);
    __m256d eq = _mm256_cmp_pd(_mm256_loadu_pd(interval + i), vv, _CMP_EQ_OQ);
    for (int32_t t = 4; t < block_len; t += 4)
        eq = _mm256_and_pd(eq, _mm256_cmp_pd(_mm256_loadu_pd(interval + i + t), vv, _CMP_EQ_OQ));
    return _mm256_movemask_pd(eq) == 15;
}

#endif

/* Index of the first lowest value of the whole block at x[a] (NaN ignored),
   or 0 when there is none. */
static inline int32_t block_low_plain(const double* x, int32_t a)
{
    const int32_t j = first_equal_plain(x, a, a + block_len, low_value_plain(x, a, a + block_len)) - a;
    return j < block_len ? j : 0;
}

/* Level 0 of the sparse table over the nb full blocks of x: level k at
   tab + k*nb, entry b the first position of the lowest value of blocks
   b .. b + 2^k - 1 (b + 2^k <= nb), NaN read as +Inf (the levels above are
   added by add_levels as the windows need them). */
static LAGKIT_INLINE void build_table(const double* x, int32_t nb, int32_t* tab, bool vec)
{
    (void)vec;
    int32_t b = 0;
#ifdef LAGKIT_X86_AVX2
    if (vec)
        for (; b < nb; b++) tab[b] = b * block_len + block_low_avx2(x, b * block_len);
#endif
    for (; b < nb; b++) tab[b] = b * block_len + block_low_plain(x, b * block_len);
}

/* Levels from .. to-1 of the table, each from the one below. */
static LAGKIT_INLINE void add_levels(const double* x, int32_t nb, int32_t* tab, int32_t from,
                                                                      int32_t to)
{
    for (int32_t k = from; k < to; k++) {
        const int32_t* below = tab + static_cast<ptrdiff_t>(k - 1) * nb;
        int32_t* level = tab + static_cast<ptrdiff_t>(k) * nb;
        const int32_t half = int32_t(1) << (k - 1);
        for (int32_t b = 0; b + 2 * half <= nb; b++) {
            const int32_t l = below[b], r = below[b + half];
            level[b] = no_nan(x[r]) < no_nan(x[l]) ? r : l;
        }
    }
}

/* low_value and first_equal through the vector helpers when vec is set. */
static LAGKIT_INLINE double low_value(const double* x, int32_t a, int32_t b, bool vec)
{
    (void)vec;
#ifdef LAGKIT_X86_AVX2
    if (vec) return low_value_avx2(x, a, b);
#endif
    return low_value_plain(x, a, b);
}

static LAGKIT_INLINE int32_t first_equal(const double* x, int32_t a, int32_t b, double v,
                                                                              bool vec)
{
    (void)vec;
#ifdef LAGKIT_X86_AVX2
    if (vec) return first_equal_avx2(x, a, b, v);
#endif
    return first_equal_plain(x, a, b, v);
}

/* Element i of a window [lo, hi) of 9 to 2*block_len - 1 elements. */
static LAGKIT_INLINE int32_t medium_window(const double* x, int32_t lo, int32_t hi, int32_t i,
                                                                                  bool vec)
{
    const double xi = x[i];
    if (!(xi == xi)) return i;
    const double v = low_value(x, lo, hi, vec);
    if (!(v < xi)) return i;
    return first_equal(x, lo, hi, v, vec);
}

/* Element i of a window [lo, hi) of 2*block_len elements or more, in three
   pieces in window order: the rest of the block holding lo, [lo, a); the
   full blocks [a, b), whose first lowest position is mid; and the start
   of the block holding hi, [b, hi), empty when hi ends a block. */
static LAGKIT_INLINE int32_t long_window(const double* x, int32_t lo, int32_t hi, int32_t i,
                                                                              int32_t mid, bool vec)
{
    const int32_t a = (lo | (block_len - 1)) + 1, b = hi & ~(block_len - 1);
    const double vh = low_value(x, lo, a, vec), vt = low_value(x, b, hi, vec);
    const double vm = x[mid];
    double v = vm < vt ? vm : vt;
    v = vh < v ? vh : v;
    if (!(v < x[i])) return i;
    const int32_t j = first_equal(x, lo, a, v, vec);
    if (j < a) return j;
    if (vm == v) return mid;
    return first_equal(x, b, hi, v, vec);
}

/* The table for nb blocks, in one scratch block from the host, with level 0
   filled in. Levels that are never filled in are never touched: for a large
   block the host's zeroed pages stay unmapped. */
static LAGKIT_INLINE int32_t* make_table(const double* x, int32_t nb, bool vec)
{
    int32_t levels = 1;
    while ((int64_t(2) << (levels - 1)) <= nb) levels++;
    int32_t* tab = static_cast<int32_t*>(
        mxCalloc(static_cast<size_t>(nb) * static_cast<size_t>(levels), sizeof(int32_t)));
    build_table(x, nb, tab, vec);
    return tab;
}

/* The levels needed for runs of up to span blocks (span >= 1), from built
   on. Returns how many levels the table has then. */
static LAGKIT_INLINE int32_t grow_table(const double* x, int32_t nb, int32_t* tab,
                                                                            int32_t built, int32_t span)
{
    const int32_t need = 32 - __builtin_clz(static_cast<unsigned>(span));
    add_levels(x, nb, tab, built, need);
    return need;
}

/* Elements i .. i+block_len-1 at once, if they share the width wv and each
   end of their windows either slides with the element (a start at a block
   boundary, an end inside x for all sixteen) or is held at an end of x for
   all sixteen, from element i's unclamped window ends s and e (its window
   holds 2*block_len elements or more). The windows grow or shrink steadily,
   so element i's and the last one's have the fewest elements. Returns
   whether it wrote them. */
static LAGKIT_INLINE bool try_step(const double* x, const double* interval, double* out,
                                                                  int32_t n, int32_t i, int64_t s, int64_t e, double wv,
                                                                  const int32_t* tab, Offsets* heads, Offsets* tails,
                                                                  int32_t nb, bool vec)
{
    (void)vec;
    const int32_t ls = s >= 0, hs = e + (block_len - 1) <= n;
    const int64_t last_len = (hs ? e + (block_len - 1) : n) - (ls ? s + (block_len - 1) : 0);
    if (i > n - block_len || !(ls ? s % block_len == 0 : s + (block_len - 1) <= 0) || !(hs || e >= n) ||
        last_len < 2 * block_len)
        return false;
    bool same;
#ifdef LAGKIT_X86_AVX2
    if (vec) same = same_width_avx2(interval, i, wv);
    else
#endif
        same = same_width_plain(interval, i, wv);
    if (!same) return false;
    const int32_t lo = ls ? static_cast<int32_t>(s) : 0, hi = hs ? static_cast<int32_t>(e) : n;
    hold_offsets(x, n, heads, lo, lo + (block_len - 1) * ls, true, vec);
    hold_offsets(x, n, tails, hi - 1, hi - 1 + (block_len - 1) * hs, false, vec);
#ifdef LAGKIT_X86_AVX2
    if (vec) block_step_avx2(x, out, tab, heads, tails, nb, lo, ls, hi, hs, i);
    else
#endif
        block_step_plain(x, out, tab, heads, tails, nb, lo, ls, hi, hs, i);
    return true;
}

/* The longer cases out of line, so that the loop over elements keeps its
   few values in registers. */
static __attribute__((noinline)) int32_t medium_window_plain(const double* x, int32_t lo, int32_t hi, int32_t i)
{
    return medium_window(x, lo, hi, i, false);
}

static __attribute__((noinline)) int32_t long_window_plain(const double* x, int32_t lo, int32_t hi, int32_t i,
                                                           int32_t mid)
{
    return long_window(x, lo, hi, i, mid, false);
}

static __attribute__((noinline)) int32_t* make_table_plain(const double* x, int32_t nb)
{
    return make_table(x, nb, false);
}

static __attribute__((noinline)) int32_t grow_table_plain(const double* x, int32_t nb, int32_t* tab, int32_t built,
                                                          int32_t span)
{
    return grow_table(x, nb, tab, built, span);
}

static __attribute__((noinline)) int32_t try_step_plain(const double* x, const double* interval, double* out,
                                                        int32_t n, int32_t i, int64_t s, int64_t e, double wv,
                                                        const int32_t* tab, Offsets* heads, Offsets* tails, int32_t nb)
{
    return try_step(x, interval, out, n, i, s, e, wv, tab, heads, tails, nb, false);
}

#ifdef LAGKIT_X86_AVX2
LAGKIT_AVX2 static __attribute__((noinline)) int32_t medium_window_avx2(const double* x, int32_t lo, int32_t hi,
                                                                        int32_t i)
{
    return medium_window(x, lo, hi, i, true);
}

LAGKIT_AVX2 static __attribute__((noinline)) int32_t long_window_avx2(const double* x, int32_t lo, int32_t hi,
                                                                      int32_t i, int32_t mid)
{
    return long_window(x, lo, hi, i, mid, true);
}

LAGKIT_AVX2 static __attribute__((noinline)) int32_t* make_table_avx2(const double* x, int32_t nb)
{
    return make_table(x, nb, true);
}

LAGKIT_AVX2 static __attribute__((noinline)) int32_t grow_table_avx2(const double* x, int32_t nb, int32_t* tab,
                                                                     int32_t built, int32_t span)
{
    return grow_table(x, nb, tab, built, span);
}

LAGKIT_AVX2 static __attribute__((noinline)) int32_t try_step_avx2(const double* x, const double* interval,
                                                                   double* out, int32_t n, int32_t i, int64_t s,
                                                                   int64_t e, double wv, const int32_t* tab,
                                                                   Offsets* heads, Offsets* tails, int32_t nb)
{
    return try_step(x, interval, out, n, i, s, e, wv, tab, heads, tails, nb, true);
}
#endif

/* The kernel body, with the vector helpers when vec is set. */
static LAGKIT_INLINE void spanlow_body(const double* x, const double* interval,
                                                                           double* out, int32_t n, bool vec)
{
    (void)vec;
    int32_t* tab = 0; // made the first time a window is long enough to use it
    const int32_t nb = n / block_len;
    int32_t built = 0; // levels of the table filled in
    int32_t last_bl = -1, last_br = -1, mid = 0; // the last table query
    Offsets heads, tails; // for the steps of sixteen elements, filled as needed
    heads.first = tails.first = 0;
    heads.end = tails.end = 0;
    double last_width = NAN; // equal to no width, so the first is converted
    int32_t w = 0;
    for (int32_t i = 0; i < n; i++) {
        // Neighbouring elements often share a width: convert it once.
        const bool fresh = !(interval[i] == last_width);
        if (fresh) {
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
        int32_t best = i;
        if (hi - lo <= 8) {
            // A few elements: the scan itself is quickest.
            double low = x[i];
            for (int32_t j = lo; j < hi; j++) {
                if (x[j] < low) {
                    best = j;
                    low = x[j];
                }
            }
        } else if (hi - lo < 2 * block_len) {
#ifdef LAGKIT_X86_AVX2
            if (vec) best = medium_window_avx2(x, lo, hi, i);
            else
#endif
                best = medium_window_plain(x, lo, hi, i);
        } else {
            if (!tab) {
#ifdef LAGKIT_X86_AVX2
                if (vec) tab = make_table_avx2(x, nb);
                else
#endif
                    tab = make_table_plain(x, nb);
                built = 1;
            }
            // A window of hi - lo elements spans at most (hi - lo) / block_len
            // full blocks. So do the sixteen windows of a step below, as their
            // common start lo is 0 or a block boundary: the most full blocks
            // any of them takes, hi / block_len + 1 - (lo / block_len + 1)
            // when their ends slide, is that number for this element.
            if ((hi - lo) / block_len >> built) {
#ifdef LAGKIT_X86_AVX2
                if (vec) built = grow_table_avx2(x, nb, tab, built, (hi - lo) / block_len);
                else
#endif
                    built = grow_table_plain(x, nb, tab, built, (hi - lo) / block_len);
            }
            // Sixteen elements at once (see try_step), tried only for an
            // element of the width of the one before: where widths vary from
            // element to element that test alone fails, and predictably.
            if (!fresh) {
                int32_t done;
#ifdef LAGKIT_X86_AVX2
                if (vec) done = try_step_avx2(x, interval, out, n, i, s, e, last_width, tab, &heads, &tails, nb);
                else
#endif
                    done = try_step_plain(x, interval, out, n, i, s, e, last_width, tab, &heads, &tails, nb);
                if (done) {
                    i += block_len - 1; // the loop's own step moves past the last
                    continue;
                }
            }
            // The full blocks [bl, br) (br >= bl + 1, as the window holds
            // 2*block_len elements or more) and the two pieces beside them.
            const int32_t bl = static_cast<int32_t>(static_cast<uint32_t>(lo) / block_len) + 1;
            const int32_t br = static_cast<int32_t>(static_cast<uint32_t>(hi) / block_len);
            if (bl != last_bl || br != last_br) {
                // Neighbouring elements of one width mostly share the blocks.
                mid = table_query(x, tab, nb, bl, br);
                last_bl = bl;
                last_br = br;
            }
#ifdef LAGKIT_X86_AVX2
            if (vec) best = long_window_avx2(x, lo, hi, i, mid);
            else
#endif
                best = long_window_plain(x, lo, hi, i, mid);
        }
        out[i] = static_cast<double>(best) + 1.0;
    }
}

static void spanlow_plain(const double* x, const double* interval, double* out, int32_t n)
{
    spanlow_body(x, interval, out, n, false);
}

#ifdef LAGKIT_X86_AVX2
LAGKIT_AVX2 static void spanlow_avx2(const double* x, const double* interval, double* out, int32_t n)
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
   (n / 16) * (1 + floor(log2(n / 16))) 32-bit entries. */
static void spanlow(const double* x, const double* interval, double* out, int32_t n)
{
#ifdef LAGKIT_X86_AVX2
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
