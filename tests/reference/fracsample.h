// Plain reference loop of fracsample, shared by the differential tests and
// the benchmarks.
#ifndef LAGKIT_REFERENCE_FRACSAMPLE_H
#define LAGKIT_REFERENCE_FRACSAMPLE_H

#include "frame.h"

#include <math.h>

namespace reference {

// idx[i] = x at position p = idx[i] (0-based), f = floor(p):
//   p < 0:        x[0] + p * (x[1] - x[0])
//   p < m-1:      x[f] + (p - f) * (x[f+1] - x[f])
//   otherwise:    x[m-1] + (p - m + 1) * (x[m-1] - x[m-2])   (NaN too)
inline void fracsample(const double* x, double* idx, int32_t m, int32_t k)
{
    const double last = static_cast<double>(m) - 1.0;
    for (int32_t i = 0; i < k; i++) {
        const double p = idx[i];
        double v;
        if (p < 0.0) {
            v = x[0] + p * (x[1] - x[0]);
        } else if (p < last) {
            const int32_t f = static_cast<int32_t>(floor(p));
            v = x[f] + (p - f) * (x[f + 1] - x[f]);
        } else {
            v = x[m - 1] + (p - m + 1) * (x[m - 1] - x[m - 2]);
        }
        idx[i] = v;
    }
}

} // namespace reference

#endif
