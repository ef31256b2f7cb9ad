// framepath in the tracker's shape: 8 candidates per frame (some frames with
// fewer, -Inf below them), log-periods that drift from frame to frame, the
// tracker's costs (JUMP 2.4, VUC 0.3); 200 frames (one second at a 5 ms hop),
// then 10 and 100 times as many. Both results asked for, as the tracker does.
// Work: transitions weighed, (K+1)^2 per frame in each of the two passes.
#include "bench.h"
#include "reference/framepath.h"

#include <cmath>
#include <random>

namespace {

const int32_t k = 8;

// V (strengths in 0 .. 1, -Inf below a frame's last candidate), LL, U, JUMP, VUC.
bench::Inputs inputs(int32_t nf)
{
    std::mt19937 g{static_cast<uint32_t>(nf)};
    std::uniform_real_distribution<double> u01(0.0, 1.0);
    std::uniform_int_distribution<int32_t> count(1, k);
    std::vector<double> v(static_cast<size_t>(k) * nf), ll(v.size()), u(static_cast<size_t>(nf));
    for (int32_t j = 0; j < nf; j++) {
        const int32_t have = count(g);
        const double base = std::log(100.0 + 60.0 * std::sin(j * 0.01));
        for (int32_t s = 0; s < k; s++) {
            const size_t e = size_t(k) * j + s;
            v[e] = s < have ? u01(g) : -INFINITY;
            ll[e] = base + 0.7 * (u01(g) - 0.5);
        }
        u[size_t(j)] = 0.3 * u01(g);
    }
    bench::Inputs in;
    in.add(harness::dbl(size_t(k), size_t(nf), v))
        .add(harness::dbl(size_t(k), size_t(nf), ll))
        .add(harness::row(u))
        .add(harness::scalar(2.4))
        .add(harness::scalar(0.3));
    return in;
}

const bool registered = [] {
    for (int32_t s : {1, 10, 100}) {
        const int32_t nf = 200 * s;
        bench::KernelCase c{"framepath", "K=" + std::to_string(k) + ", " + std::to_string(nf) + " frames",
                            2.0 * (k + 1) * (k + 1) * nf, "transitions/ns", "", [nf] { return inputs(nf); },
                            [nf](bench::Inputs& in) {
                                static std::vector<double> b, m;
                                b.resize(size_t(nf));
                                m.resize(size_t(nf));
                                reference::framepath(in.pr(0), in.pr(1), in.pr(2), k, nf, in.pr(3)[0], in.pr(4)[0],
                                                     b.data(), m.data());
                            }};
        c.nlhs = 2;
        bench::add_kernel(std::move(c));
    }
    return true;
}();

} // namespace
