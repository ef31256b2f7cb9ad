// Difference-function frames for the benchmarks of the pickers and
// vertexfit: the cumulative-mean normalised squared-difference function of
// bench::audio, one column per frame of 32 samples and one row per lag
// 0..881 (882-by-1378, one second at 44.1 kHz). Wider matrices repeat its
// frames.
#ifndef LAGKIT_BENCH_FRAMES_H
#define LAGKIT_BENCH_FRAMES_H

#include "bench.h"

#include <vector>

namespace bench {

const int32_t frame_lags = 882, frame_count = 1378;

inline const std::vector<double>& difference_frames()
{
    static const std::vector<double> d = [] {
        const std::vector<double> x = audio(44100 + 1024);
        std::vector<double> f(size_t(frame_lags) * frame_count);
        for (int32_t j = 0; j < frame_count; j++) {
            double* c = f.data() + size_t(frame_lags) * size_t(j);
            double sum = 0;
            for (int32_t t = 0; t < frame_lags; t++) {
                double s = 0;
                for (int32_t k = 0; k < 32; k++) {
                    const double e = x[size_t(32 * j + k)] - x[size_t(32 * j + k + t)];
                    s += e * e;
                }
                sum += s;
                c[t] = t == 0 || sum == 0 ? 1.0 : s * t / sum;
            }
        }
        return f;
    }();
    return d;
}

// 882-by-(1378*scale) matrix of difference frames.
inline harness::Array frames_matrix(int32_t scale)
{
    const std::vector<double>& d = difference_frames();
    harness::Array a = harness::dbl(size_t(frame_lags), size_t(frame_count) * size_t(scale));
    double* p = a.pr();
    for (int32_t s = 0; s < scale; s++)
        std::copy(d.begin(), d.end(), p + d.size() * size_t(s));
    return a;
}

// A period picker on the 882-by-(1378*scale) frames, bounds (20, 882), T 0.1,
// against its reference loop `ref`.
inline void add_picker(const char* name, int32_t scale, double work, const std::string& limit,
                       void (*ref)(const double*, const double*, double*, double, int32_t, int32_t))
{
    add_kernel({name, "882x" + std::to_string(1378 * scale) + ", B (20, 882), T 0.1", work, "GB/s", limit,
                [scale] {
                    Inputs in;
                    in.add(frames_matrix(scale)).add(harness::row({20, 882})).add(harness::scalar(0.1));
                    return in;
                },
                [ref](Inputs& in) {
                    static std::vector<double> out;
                    out.resize(in.n(0));
                    ref(in.pr(0), in.pr(1), out.data(), in.pr(2)[0], int32_t(in.m(0)), int32_t(in.n(0)));
                }});
}

} // namespace bench

#endif
