// Plain reference loop of meanratio, shared by the differential tests and the
// benchmarks: one column after the other, the running sum taken in
// increasing row order.
#ifndef LAGKIT_REFERENCE_MEANRATIO_H
#define LAGKIT_REFERENCE_MEANRATIO_H

#include <cstdint>

namespace reference {

// x(0) = 1; x(j) = c / (S / j) while S > 0, else 1, with c = max(x(j), +0)
// and S = c(1) + ... + c(j); x is m-by-n, column-major, in place.
inline void meanratio(double* x, int32_t m, int32_t n)
{
    for (int32_t i = 0; i < n; i++) {
        double* col = x + static_cast<int64_t>(m) * i;
        col[0] = 1.0;
        double s = 0.0;
        for (int32_t j = 1; j < m; j++) {
            const double v = col[j];
            const double c = v > 0.0 ? v : 0.0;
            s = s + c;
            col[j] = s > 0.0 ? c / (s / static_cast<double>(j)) : 1.0;
        }
    }
}

} // namespace reference

#endif
