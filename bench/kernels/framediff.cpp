// framediff in the tracker's shapes: one second of audio at 44.1 kHz in 200
// frames (a 5 ms hop), windows of 900 and 300 samples, 300 consecutive lags
// shared by every frame (the full search), 5 lags per frame around a
// candidate (the refinement) and 100 scattered lags; with and without the
// power P. The same D from lagsqdist (N = 1) and boxtotal (a running sum over
// each lag's column) is the limit each row is compared with: it computes
// every lag at every sample instead of at the frames only. Ten seconds show
// the threads, on all of them and on one (LAGKIT_THREADS=1).
#include "bench.h"
#include "reference/framediff.h"

#include <cstdlib>
#include <memory>
#include <random>

namespace {

const int32_t hop = 220;

struct Shape {
    int32_t seconds, nf, w, nl;
    bool per_frame, scattered;
};

std::vector<double> lags_of(const Shape& s)
{
    std::vector<double> l;
    if (s.per_frame) {
        // A run of nl lags centred on a period that drifts from frame to frame.
        for (int32_t j = 0; j < s.nf; j++)
            for (int32_t i = 0; i < s.nl; i++) l.push_back(150 + (j * 7) % 90 + i);
    } else if (s.scattered) {
        std::mt19937 g(300);
        std::uniform_int_distribution<int> o(20, 600);
        for (int32_t i = 0; i < s.nl; i++) l.push_back(o(g));
    } else {
        for (int32_t i = 0; i < s.nl; i++) l.push_back(20 + i);
    }
    return l;
}

// X, STARTS (0, hop, 2*hop, ...), W, LAGS.
bench::Inputs inputs(const Shape& s)
{
    std::vector<double> starts;
    for (int32_t j = 0; j < s.nf; j++) starts.push_back(double(j) * hop);
    bench::Inputs in;
    in.add(harness::col(bench::audio(size_t(s.nf - 1) * hop + size_t(s.w) + 1024)))
        .add(harness::row(starts))
        .add(harness::scalar(s.w))
        .add(harness::dbl(size_t(s.nl), s.per_frame ? size_t(s.nf) : 1, lags_of(s)));
    return in;
}

std::string size_text(const Shape& s, bool power, const char* threads)
{
    return std::to_string(s.nf) + " frames, W " + std::to_string(s.w) + ", " + std::to_string(s.nl) +
           (s.per_frame ? " lags per frame" : s.scattered ? " scattered lags" : " lags") + (power ? ", D and P" : ", D") +
           threads;
}

void set_threads(const char* v)
{
    if (v) setenv("LAGKIT_THREADS", v, 1);
    else unsetenv("LAGKIT_THREADS");
}

// The same D from two modules: R(k, i) = (x[k] - x[k + L_i])^2 for every
// sample k of the frames' span, boxtotal's running sums over W along each
// column, then the rows at the frame starts.
std::string add_two_module_limit(const Shape& s)
{
    const std::string name = "lagsqdist+boxtotal";
    const std::string size = std::to_string(s.nf) + " frames, W " + std::to_string(s.w) + ", " + std::to_string(s.nl) + " lags";
    bench::add_limit({name, size, double(s.nl) * s.nf * s.w, "terms/ns", [s] {
        auto in = std::make_shared<bench::Inputs>(inputs(s));
        const int32_t m = (s.nf - 1) * hop + s.w;
        std::vector<double> pairs;
        for (int32_t i = 0; i < s.nl; i++) pairs.insert(pairs.end(), {0.0, in->pr(3)[i]});
        auto r = std::make_shared<harness::Array>(harness::dbl(size_t(m), size_t(s.nl)));
        auto l = std::make_shared<harness::Array>(harness::dbl(2, size_t(s.nl), pairs));
        auto w = std::make_shared<harness::Array>(harness::scalar(s.w));
        auto d = std::make_shared<std::vector<double>>(size_t(s.nl) * s.nf);
        return std::function<void()>([=] {
            harness::call("lagsqdist", 0, {in->in[0], in->in[0], r->get(), l->get()});
            harness::call("boxtotal", 0, {r->get(), w->get()});
            const double* rp = r->pr();
            for (int32_t j = 0; j < s.nf; j++)
                for (int32_t i = 0; i < s.nl; i++) (*d)[size_t(s.nl) * j + i] = rp[size_t(m) * i + size_t(j) * hop];
        });
    }});
    return name;
}

// threads: the value of LAGKIT_THREADS, or null for the default (every
// core this process may run on).
void add(const Shape& s, bool power, const char* threads, const std::string& limit)
{
    bench::KernelCase c{"framediff", size_text(s, power, threads ? ", 1 thread" : ", all threads"),
                        double(s.nl) * s.nf * s.w, "terms/ns", limit, [s] { return inputs(s); },
                        [s, power](bench::Inputs& in) {
                            static std::vector<double> d, p;
                            d.resize(size_t(s.nl) * s.nf);
                            p.resize(d.size());
                            reference::framediff(in.pr(0), in.pr(1), s.nf, s.w, in.pr(3), s.nl, s.per_frame, d.data(),
                                                 power ? p.data() : nullptr);
                        }};
    c.before = [threads](bench::Inputs&) { set_threads(threads); };
    c.nlhs = power ? 2 : 1;
    bench::add_kernel(std::move(c));
}

const bool registered = [] {
    const Shape full{1, 200, 900, 300, false, false};
    const std::string two = add_two_module_limit(full);
    add(full, false, "1", two);
    add(full, true, "1", two);
    add(full, true, nullptr, "time of " + size_text(full, true, ", 1 thread"));
    add({1, 200, 300, 300, false, false}, false, "1", "");
    add({1, 200, 300, 100, false, true}, true, "1", "");
    add({1, 200, 900, 5, true, false}, true, "1", "");
    const Shape ten{10, 2000, 900, 300, false, false};
    add(ten, true, "1", "");
    add(ten, true, nullptr, "time of " + size_text(ten, true, ", 1 thread"));
    return true;
}();

} // namespace
