// Plain reference loops of dippick and dippick2 (the picking part, on bounds
// already known to be valid), shared by the differential tests and the
// benchmarks.
#ifndef LAGKIT_REFERENCE_DIPPICK_H
#define LAGKIT_REFERENCE_DIPPICK_H

#include "frame.h"

namespace reference {

// Row of the first acceptable dip of x over [lo, hi) with threshold h: a
// value below h and no higher than the lowest met so far moves the end of
// the search to min(k + k/2, hi); the result is the first row of the lowest
// value met before the search stopped.
inline int32_t dip_search(const double* x, int32_t lo, int32_t hi, double h)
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

// dippick: one row per column of the m-by-n matrix d, threshold t.
inline void dippick(const double* d, const double* b, double* out, double t, int32_t m, int32_t n)
{
    const int32_t lo = trunc_to_int(b[0]), hi = trunc_to_int(b[1]);
    for (int32_t j = 0; j < n; j++)
        out[j] = lo >= hi ? lo : dip_search(d + static_cast<ptrdiff_t>(m) * j, lo, hi, t);
}

// dippick2: the threshold of a column is its minimum over [lo, hi) plus t,
// the minimum taken from x[lo] on by strict comparisons.
inline void dippick2(const double* d, const double* b, double* out, double t, int32_t m, int32_t n)
{
    const int32_t lo = trunc_to_int(b[0]), hi = trunc_to_int(b[1]);
    for (int32_t j = 0; j < n; j++) {
        if (lo >= hi) {
            out[j] = lo;
            continue;
        }
        const double* x = d + static_cast<ptrdiff_t>(m) * j;
        double w = x[lo];
        for (int32_t k = lo; k < hi; k++)
            if (x[k] < w) w = x[k];
        out[j] = dip_search(x, lo, hi, w + t);
    }
}

} // namespace reference

#endif
