// Plain reference loop of vertexfit, shared by the differential tests and
// the benchmarks.
#ifndef LAGKIT_REFERENCE_VERTEXFIT_H
#define LAGKIT_REFERENCE_VERTEXFIT_H

#include "frame.h"

namespace reference {

// Each interior sample no higher than both neighbours gets the vertex of the
// parabola through the three: A = ((l + r) - 2c) * 0.5, B = (r - l) * 0.5,
// offset -B / (2A), value c - B*B / (4A), unless A == 0; every other sample
// is copied with offset 0.
inline void vertexfit(const double* x, int32_t m, int32_t n, double* val, double* off)
{
    for (int32_t j = 0; j < n; j++) {
        const double* xc = x + static_cast<ptrdiff_t>(m) * j;
        double* vc = val + static_cast<ptrdiff_t>(m) * j;
        double* oc = off + static_cast<ptrdiff_t>(m) * j;
        vc[0] = xc[0];
        oc[0] = 0.0;
        for (int32_t i = 1; i < m - 1; i++) {
            const double left = xc[i - 1], centre = xc[i], right = xc[i + 1];
            vc[i] = centre;
            oc[i] = 0.0;
            if (!(centre <= left && centre <= right)) continue;
            const double a = ((left + right) - 2.0 * centre) * 0.5;
            const double b = (right - left) * 0.5;
            if (a == 0.0) continue;
            oc[i] = -b / (2.0 * a);
            vc[i] = centre - b * b / (4.0 * a);
        }
        vc[m - 1] = xc[m - 1];
        oc[m - 1] = 0.0;
    }
}

} // namespace reference

#endif
