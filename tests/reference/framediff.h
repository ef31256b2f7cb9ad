// Plain reference loop of framediff, shared by the differential tests and the
// benchmarks: one frame after the other, one lag after the other, each
// window summed from 0 in increasing k.
#ifndef LAGKIT_REFERENCE_FRAMEDIFF_H
#define LAGKIT_REFERENCE_FRAMEDIFF_H

#include <stdint.h>

namespace reference {

// d(i, j) = sum over k = 0..w-1 of (x[s + k] - x[s + k + l])^2 and, when p is
// not null, p(i, j) = sum over k of (x[s + k]^2 + x[s + k + l]^2), with
// s = starts[j] and l = lags[i] (per_frame false) or lags[i + nl*j]
// (per_frame true); d and p are nl-by-nf, column-major.
inline void framediff(const double* x, const double* starts, int32_t nf, int32_t w, const double* lags,
                      int32_t nl, bool per_frame, double* d, double* p)
{
    for (int32_t j = 0; j < nf; j++) {
        const int64_t s = static_cast<int64_t>(starts[j]);
        for (int32_t i = 0; i < nl; i++) {
            const int64_t l = static_cast<int64_t>(lags[per_frame ? static_cast<int64_t>(nl) * j + i : i]);
            double sd = 0.0, sp = 0.0;
            for (int32_t k = 0; k < w; k++) {
                const double a = x[s + k];
                const double b = x[s + k + l];
                const double t = a - b;
                sd += t * t;
                sp += a * a + b * b;
            }
            d[static_cast<int64_t>(nl) * j + i] = sd;
            if (p) p[static_cast<int64_t>(nl) * j + i] = sp;
        }
    }
}

} // namespace reference

#endif
