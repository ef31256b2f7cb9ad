// Plain reference loop of multibox, shared by the differential tests and the
// benchmarks: every pass over every column of a whole scratch block before
// the next pass begins.
#ifndef LAGKIT_REFERENCE_MULTIBOX_H
#define LAGKIT_REFERENCE_MULTIBOX_H

#include <cstdint>
#include <vector>

namespace reference {

// p trailing running means of s samples over each column of the m-by-q x,
// extended by zeros; out has m + p*(s-1) rows, or m rows from row
// p*(s-1)/2 on when trimmed. Scratch columns hold s zeros, then the series.
inline void multibox(const double* x, int32_t s, int32_t p, double* out, int32_t m, int32_t q, bool trimmed)
{
    const int32_t g = p * (s - 1);
    const int32_t l = s + m + g;
    std::vector<double> av(static_cast<size_t>(l) * q, 0.0), bv(static_cast<size_t>(l) * q, 0.0);
    double* a = av.data();
    double* b = bv.data();
    for (int32_t c = 0; c < q; c++)
        for (int32_t j = 0; j < m; j++) a[static_cast<int64_t>(l) * c + s + j] = x[static_cast<int64_t>(m) * c + j];
    for (int32_t pass = 0; pass < p; pass++) {
        for (int32_t c = 0; c < q; c++) {
            const double* in = a + static_cast<int64_t>(l) * c;
            double* res = b + static_cast<int64_t>(l) * c;
            double sum = 0.0;
            for (int32_t t = s; t < l; t++) {
                sum = sum + (in[t] - in[t - s]);
                res[t] = sum / static_cast<double>(s);
            }
        }
        double* w = a;
        a = b;
        b = w;
    }
    const int32_t rows = trimmed ? m : m + g;
    const int32_t first = s + (trimmed ? g / 2 : 0);
    for (int32_t c = 0; c < q; c++)
        for (int32_t j = 0; j < rows; j++)
            out[static_cast<int64_t>(rows) * c + j] = a[static_cast<int64_t>(l) * c + first + j];
}

} // namespace reference

#endif
