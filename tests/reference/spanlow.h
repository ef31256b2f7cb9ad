// Plain reference loop of spanlow, shared by the differential tests and the
// benchmarks: every window scanned element by element.
#ifndef LAGKIT_REFERENCE_SPANLOW_H
#define LAGKIT_REFERENCE_SPANLOW_H

#include "frame.h"

namespace reference {

// out[i] = 1 + the position of the lowest x in the window of width
// trunc_to_int(interval[i]) that starts at i - width/2 (clamped to 0 .. n
// without moving either end); x[i] is the first candidate and wins ties,
// after it the first strictly lower value in window order.
inline void spanlow(const double* x, const double* interval, double* out, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        const int32_t w = trunc_to_int(interval[i]);
        const int32_t h = w / 2;
        const int64_t s = static_cast<int64_t>(i) - h;
        const int64_t e = s + w;
        const int64_t lo = s > 0 ? s : 0;
        const int64_t hi = e < n ? e : n;
        int32_t best = i;
        double low = x[i];
        for (int64_t j = lo; j < hi; j++) {
            if (x[j] < low) {
                best = static_cast<int32_t>(j);
                low = x[j];
            }
        }
        out[i] = static_cast<double>(best) + 1.0;
    }
}

} // namespace reference

#endif
