// The search of one frame shared by the two period pickers, dippick and
// dippick2: the first acceptable dip below a threshold in rows [lo, hi) of a
// column, a value below the threshold and no higher than every value met
// before it, followed by a search for a deeper value up to row 1.5*k. Each
// picker includes it; only the threshold differs between them.
#ifndef LAGKIT_DIPSEARCH_H
#define LAGKIT_DIPSEARCH_H

#include "frame.h"

/* Vector paths, chosen at run time (see sys.h). */
#ifdef LAGKIT_X86_AVX2
#include <immintrin.h>
#endif

/* The search of one column from row k on, as it stands after the rows
   before k: lowest value low met first at row pick, search end end. A value
   below h and no higher than the lowest met so far is a dip, and a dip at
   row k ends the search before row min(floor(1.5*k), hi); the product is
   carried in 64 bits, as it passes 2^31 for rows from 2^31/1.5. The result
   is the first row of the lowest value met. Both comparisons are ordered: a
   NaN is never a dip nor lower. */
static int32_t search_from(const double* x, int32_t k, int64_t end, int32_t hi, double h, double low, int32_t pick)
{
    for (; k < end; k++) {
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

/* The search of one column over [lo, hi), lo < hi. */
static int32_t search_plain(const double* x, int32_t lo, int32_t hi, double h)
{
    return search_from(x, lo, hi, hi, h, x[lo], lo);
}

#ifdef LAGKIT_X86_AVX2

/* The lowest and the highest of the four elements of a, in every element. */
LAGKIT_AVX2 static LAGKIT_INLINE __m256d min4(__m256d a)
{
    a = _mm256_min_pd(a, _mm256_permute2f128_pd(a, a, 1));
    return _mm256_min_pd(a, _mm256_permute_pd(a, 5));
}

LAGKIT_AVX2 static LAGKIT_INLINE __m256d max4(__m256d a)
{
    a = _mm256_max_pd(a, _mm256_permute2f128_pd(a, a, 1));
    return _mm256_max_pd(a, _mm256_permute_pd(a, 5));
}

/* True when one of the 16 values from p lies below h (NaN never does). */
LAGKIT_AVX2 static LAGKIT_INLINE bool any_below(const double* p, __m256d h)
{
    const __m256d q = _mm256_or_pd(
        _mm256_or_pd(_mm256_cmp_pd(_mm256_loadu_pd(p), h, _CMP_LT_OQ), _mm256_cmp_pd(_mm256_loadu_pd(p + 4), h, _CMP_LT_OQ)),
        _mm256_or_pd(_mm256_cmp_pd(_mm256_loadu_pd(p + 8), h, _CMP_LT_OQ),
                     _mm256_cmp_pd(_mm256_loadu_pd(p + 12), h, _CMP_LT_OQ)));
    return !_mm256_testz_pd(q, q);
}

/* The first row of [k, hi) whose value equals low (given in every element),
   hi when there is none; k < hi, hi - 8 >= 0, and no row just before k
   holds a value equal to low (the last load may overlap them). */
LAGKIT_AVX2 static int32_t first_equal(const double* x, int32_t k, int32_t hi, __m256d low)
{
    for (;; k += 8) {
        const int32_t at = hi - k >= 8 ? k : hi - 8;
        const unsigned e =
            static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(x + at), low, _CMP_EQ_OQ))) |
            static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(x + at + 4), low, _CMP_EQ_OQ))) << 4;
        if (e) return at + __builtin_ctz(e);
        if (hi - k <= 8) return hi;
    }
}

/* A hint to fetch the row at p, in a column still to be read: a prefetch
   reads nothing and never faults, but p stays inside the matrix anyway (a
   row of [lo, hi) of a column that exists). */
LAGKIT_AVX2 static LAGKIT_INLINE void ahead(const double* p)
{
    _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
}

/* The search when no value of [lo, hi) lies below h: the first row of the
   lowest value (x[lo] is no NaN, hi - lo >= 16). minpd(v, m) keeps m when v
   is NaN, so the lanes hold the lowest value of the range. */
LAGKIT_AVX2 static int32_t first_lowest(const double* x, int32_t lo, int32_t hi, const double* next)
{
    __m256d m0 = _mm256_set1_pd(x[lo]), m1 = m0;
    int32_t k = lo;
    for (; hi - k >= 8; k += 8) {
        ahead(next + k);
        m0 = _mm256_min_pd(_mm256_loadu_pd(x + k), m0);
        m1 = _mm256_min_pd(_mm256_loadu_pd(x + k + 4), m1);
    }
    if (k < hi) {
        m0 = _mm256_min_pd(_mm256_loadu_pd(x + hi - 8), m0);
        m1 = _mm256_min_pd(_mm256_loadu_pd(x + hi - 4), m1);
    }
    return first_equal(x, lo, hi, min4(_mm256_min_pd(m0, m1)));
}

/* The lanes of the search past the first value below h, 16 rows to a block:
   lane i of m[j] holds the lowest value of the rows 4j + i of the blocks
   seen (h while none was lower), l[j] the number of the last block in which
   that lane met a value no higher than its lowest. lanes_step takes the 16
   rows from p, block number b (in every element): the last block moves
   when v <= m, before minpd(v, m) takes a lower v (never a NaN, as minpd
   keeps m when v is NaN). */
LAGKIT_AVX2 static LAGKIT_INLINE void lane_step(__m256d* m, __m256d* l, const double* p, __m256d b)
{
    const __m256d v = _mm256_loadu_pd(p);
    *l = _mm256_blendv_pd(*l, b, _mm256_cmp_pd(v, *m, _CMP_LE_OQ));
    *m = _mm256_min_pd(v, *m);
}

LAGKIT_AVX2 static LAGKIT_INLINE void lanes_step(__m256d* m, __m256d* l, const double* p, __m256d b)
{
    lane_step(m + 0, l + 0, p, b);
    lane_step(m + 1, l + 1, p + 4, b);
    lane_step(m + 2, l + 2, p + 8, b);
    lane_step(m + 3, l + 3, p + 12, b);
}

/* The lowest value of the lanes, in every element, and in *last the last
   row that holds a value equal to it (row = base + 16 * block + lane). */
LAGKIT_AVX2 static LAGKIT_INLINE __m256d lanes_low(const __m256d* m, const __m256d* l, double base, int32_t* last)
{
    const __m256d low = min4(_mm256_min_pd(_mm256_min_pd(m[0], m[1]), _mm256_min_pd(m[2], m[3])));
    const __m256d none = _mm256_set1_pd(-1.0), sixteen = _mm256_set1_pd(16.0);
    __m256d r = none;
    for (int j = 0; j < 4; j++) {
        const __m256d row = _mm256_add_pd(_mm256_mul_pd(l[j], sixteen), _mm256_setr_pd(4 * j, 4 * j + 1, 4 * j + 2, 4 * j + 3));
        r = _mm256_max_pd(r, _mm256_blendv_pd(none, row, _mm256_cmp_pd(m[j], low, _CMP_EQ_OQ)));
    }
    *last = static_cast<int32_t>(_mm256_cvtsd_f64(max4(r)) + base);
    return low;
}

/* True when a lane met a value no higher than low in a block numbered from
   since on: its last block moved there, and its lowest value, the one met
   there, is no higher than low. Such a value is a dip that may move the end
   of the search. */
LAGKIT_AVX2 static LAGKIT_INLINE bool lanes_moved(const __m256d* m, const __m256d* l, __m256d since, __m256d low)
{
    __m256d c = _mm256_setzero_pd();
    for (int j = 0; j < 4; j++)
        c = _mm256_or_pd(c, _mm256_and_pd(_mm256_cmp_pd(l[j], since, _CMP_GE_OQ), _mm256_cmp_pd(m[j], low, _CMP_LE_OQ)));
    return !_mm256_testz_pd(c, c);
}

/* search_plain, 16 rows at a time; next is a column whose rows are fetched
   as this one's are read (one still to be read, or this one when there is
   nothing to fetch).

   Before the first value below h nothing is a dip (every value met is at
   least h, and so is the lowest), so that stretch is only scanned for such
   a value. From the block that holds it on, from row s, a value at least h
   can be neither the result nor a dip, so the lanes start from h. Once the
   lowest value so far, low, lies below h, its last row d is the last dip
   (every later row is higher) and the search ends before min(d + d/2, hi).
   The lanes run without a branch on the data to an end known to be no
   later than the true one (at first s + s/2, as the first dip lies at s or
   later); only there are low and d taken from them, and only when a lane
   met a value no higher than low since they were last taken, the only way
   the end can move. With fewer than 16 rows before the end: if none of them
   is a dip, the search ends there and none of them is lower than low; if
   one is, at a row r >= 32, it moves the end to r + r/2 >= r + 16, past all
   16 rows, which then go through the lanes. The result is the first row
   from s that holds low. */
LAGKIT_AVX2 static int32_t search_avx2(const double* x, int32_t lo, int32_t hi, double h, const double* next)
{
    const double first = x[lo];
    if (first != first) return lo; // nothing is lower than NaN, nor a dip below it
    if (hi - lo < 16) return search_plain(x, lo, hi, h);
    const __m256d th = _mm256_set1_pd(h);
    int32_t k = lo;
    for (;; k += 16) {
        if (hi - k < 16) {
            // The last rows, by a block that overlaps rows seen already.
            if (k == hi || !any_below(x + hi - 16, th)) return first_lowest(x, lo, hi, next);
            k = hi - 16;
            break;
        }
        ahead(next + k);
        ahead(next + k + 8);
        if (any_below(x + k, th)) break;
    }
    if (k < 32) return search_plain(x, lo, hi, h);

    const int32_t s = k;
    const double base = s;
    __m256d m[4], l[4];
    for (int j = 0; j < 4; j++) m[j] = th, l[j] = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d b = _mm256_setzero_pd(); // the number of the block at row k
    __m256d low = th, since = b;
    bool dipped = false; // a value below h was met (the first dip)
    bool look = true;    // take the lowest value and the end from the lanes
    const int64_t e0 = static_cast<int64_t>(s) + s / 2;
    int32_t end = e0 < hi ? static_cast<int32_t>(e0) : hi;
    // The first blocks past s mostly hold the lowest value too: a fixed
    // count of them, then the first look at the lanes.
    if (end - k >= 48) {
        for (int q = 0; q < 3; q++, k += 16, b = _mm256_add_pd(b, one)) lanes_step(m, l, x + k, b);
    }
    for (;;) {
        if (look) {
            int32_t d;
            low = lanes_low(m, l, base, &d);
            since = b;
            if (_mm256_cvtsd_f64(low) < h) {
                dipped = true;
            } else {
                d = k; // no dip yet: the first lies at row k or later
            }
            const int64_t e = static_cast<int64_t>(d) + d / 2;
            end = e < hi ? static_cast<int32_t>(e) : hi;
        }
        if (end - k >= 16) {
            do {
                ahead(next + k);
                ahead(next + k + 8);
                lanes_step(m, l, x + k, b);
                b = _mm256_add_pd(b, one);
                k += 16;
            } while (end - k >= 16);
            look = !dipped || lanes_moved(m, l, since, low);
            continue;
        }
        if (k >= end) break;
        // Fewer than 16 rows before the end: is one of them a dip?
        const int32_t at = hi - k >= 16 ? k : hi - 16;
        const __m256d kb = _mm256_set1_pd(k), eb = _mm256_set1_pd(end);
        __m256d any = _mm256_setzero_pd();
        for (int j = 0; j < 4; j++) {
            const __m256d v = _mm256_loadu_pd(x + at + 4 * j);
            const __m256d r = _mm256_add_pd(_mm256_set1_pd(at + 4 * j), _mm256_setr_pd(0, 1, 2, 3));
            const __m256d dip = _mm256_and_pd(_mm256_cmp_pd(v, low, _CMP_LE_OQ), _mm256_cmp_pd(v, th, _CMP_LT_OQ));
            const __m256d in = _mm256_and_pd(_mm256_cmp_pd(r, kb, _CMP_GE_OQ), _mm256_cmp_pd(r, eb, _CMP_LT_OQ));
            any = _mm256_or_pd(any, _mm256_and_pd(dip, in));
        }
        if (_mm256_testz_pd(any, any)) break; // and none of them is lower than low
        // The whole block, rows seen already included: they change neither
        // a lane's lowest value nor the last row of the lowest value. Its
        // block number is exact as a double also when it is no whole number.
        lanes_step(m, l, x + at, _mm256_set1_pd((at - base) / 16));
        k = at + 16;
        b = _mm256_set1_pd((k - base) / 16);
        look = true;
    }
    return first_equal(x, s, hi, low);
}

#endif

#endif
