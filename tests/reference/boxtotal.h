// Plain reference loop of boxtotal, shared by the differential tests and the
// benchmarks: one column after the other, one running sum per column.
#ifndef LAGKIT_REFERENCE_BOXTOTAL_H
#define LAGKIT_REFERENCE_BOXTOTAL_H

#include <cmath>
#include <cstdint>

namespace reference {

// With k = floor(n), f = n - k: x(i) = x(i) + ... + x(i+k-1) (+ f*x(i+k-1)
// when f is not 0) for i = 0..m-k, by T = S + e; store T or T + f*e;
// S = T - old. x is m-by-q, column-major, in place; needs 1 <= k <= m.
inline void boxtotal(double* x, double n, int32_t m, int32_t q)
{
    const int32_t k = static_cast<int32_t>(std::floor(n));
    const double f = n - k;
    for (int32_t c = 0; c < q; c++) {
        double* col = x + static_cast<int64_t>(m) * c;
        double s = 0.0;
        for (int32_t j = 0; j < k - 1; j++) s = s + col[j];
        for (int32_t i = 0; i <= m - k; i++) {
            const double old = col[i];
            const double e = col[i + k - 1];
            const double t = s + e;
            col[i] = f == 0.0 ? t : t + f * e;
            s = t - old;
        }
    }
}

} // namespace reference

#endif
