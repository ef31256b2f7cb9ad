// Plain reference loop of lagsqdist, shared by the differential tests and the
// benchmarks: one column after the other, one block after the other, each
// block summed from 0 in increasing k.
#ifndef LAGKIT_REFERENCE_LAGSQDIST_H
#define LAGKIT_REFERENCE_LAGSQDIST_H

#include "frame.h"

namespace reference {

// r(j, i) = sum over k = 0..n-1 of (x[xl + n*j + k] - y[yl + n*j + k])^2, with
// (xl, yl) = lags[2i], lags[2i + 1]; r is mr-by-nr, column-major.
inline void lagsqdist(const double* x, const double* y, double* r, const double* lags,
                      int32_t n, int32_t mr, int32_t nr)
{
    for (int32_t i = 0; i < nr; i++) {
        const int64_t xl = trunc_to_int(lags[2 * static_cast<int64_t>(i)]);
        const int64_t yl = trunc_to_int(lags[2 * static_cast<int64_t>(i) + 1]);
        for (int32_t j = 0; j < mr; j++) {
            double s = 0.0;
            for (int32_t k = 0; k < n; k++) {
                const double d = x[xl + static_cast<int64_t>(n) * j + k] - y[yl + static_cast<int64_t>(n) * j + k];
                s += d * d;
            }
            r[static_cast<int64_t>(mr) * i + j] = s;
        }
    }
}

} // namespace reference

#endif
