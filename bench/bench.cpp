// Registration of the cases with Google Benchmark, and the table printed at
// the end: one line per measured case with its time, throughput, speed-up
// over the reference loop and share of the limit that binds it.
#include "bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace bench {

Inputs& Inputs::add(harness::Array a)
{
    in.push_back(a.get());
    arrays.push_back(std::move(a));
    return *this;
}

Inputs& Inputs::again(size_t i)
{
    in.push_back(in.at(i));
    return *this;
}

double* Inputs::pr(size_t i) const { return static_cast<double*>(lkh_real(const_cast<mxArray*>(in.at(i)))); }
size_t Inputs::m(size_t i) const { return mxGetM(in.at(i)); }
size_t Inputs::n(size_t i) const { return mxGetN(in.at(i)); }

std::function<void(Inputs&)> restore_input(size_t i)
{
    auto kept = std::make_shared<std::vector<double>>();
    auto made = std::make_shared<bool>(false);
    return [i, kept, made](Inputs& in) {
        double* x = in.pr(i);
        const size_t n = in.m(i) * in.n(i);
        if (!*made) {
            kept->assign(x, x + n);
            *made = true;
        } else {
            std::copy(kept->begin(), kept->end(), x);
        }
    };
}

std::vector<double> audio(size_t n)
{
    std::vector<double> v(n);
    for (size_t i = 0; i < n; i++) {
        const double t = double(i) / 44100.0;
        v[i] = 0.5 * std::sin(2 * M_PI * 220 * t) + 0.3 * std::sin(2 * M_PI * 331 * t + 1) +
               0.1 * std::sin(2 * M_PI * 1250 * t) + 1e-3 * double(int64_t(i * 2654435761u % 1000) - 500) / 500;
    }
    return v;
}

namespace {

// What the table needs to know of each registered benchmark.
struct Entry {
    int order;
    std::string kernel, size, role, unit, limit;
    double work;
    std::vector<double> seconds; // per call, one per repetition
};

std::map<std::string, Entry>& entries()
{
    static std::map<std::string, Entry> e;
    return e;
}

void note(const std::string& name, Entry e)
{
    e.order = int(entries().size());
    entries()[name] = std::move(e);
}

} // namespace

void add_kernel(KernelCase c)
{
    auto shared = std::make_shared<KernelCase>(std::move(c));
    const std::string base = shared->kernel + "/" + shared->size;
    note(base + "/module", {0, shared->kernel, shared->size, "module", shared->unit, shared->limit, shared->work, {}});
    note(base + "/reference", {0, shared->kernel, shared->size, "reference", shared->unit, shared->limit, shared->work, {}});

    benchmark::RegisterBenchmark((base + "/module").c_str(), [shared](benchmark::State& st) {
        Inputs in = shared->make();
        const harness::Module& mod = harness::module(shared->kernel);
        if (shared->before) shared->before(in);
        harness::Result warm = harness::call(mod, shared->nlhs, in.in); // faults pages in, loads the module
        if (warm.failed) {
            st.SkipWithError(warm.error.c_str());
            return;
        }
        for (auto _ : st) {
            if (shared->before) {
                st.PauseTiming();
                shared->before(in);
                st.ResumeTiming();
            }
            harness::Result r = harness::call(mod, shared->nlhs, in.in);
            benchmark::DoNotOptimize(r.failed);
        }
    })->UseRealTime()->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark((base + "/reference").c_str(), [shared](benchmark::State& st) {
        Inputs in = shared->make();
        if (shared->before) shared->before(in);
        shared->reference(in);
        for (auto _ : st) {
            if (shared->before) {
                st.PauseTiming();
                shared->before(in);
                st.ResumeTiming();
            }
            shared->reference(in);
            benchmark::ClobberMemory();
        }
    })->UseRealTime()->Unit(benchmark::kMillisecond);
}

void add_limit(LimitCase c)
{
    auto shared = std::make_shared<LimitCase>(std::move(c));
    const std::string name = "limit/" + shared->name + "/" + shared->size;
    note(name, {0, "limit", shared->name + ", " + shared->size, "limit", shared->unit, shared->name, shared->work, {}});
    benchmark::RegisterBenchmark(name.c_str(), [shared](benchmark::State& st) {
        std::function<void()> body = shared->make();
        body();
        for (auto _ : st) {
            body();
            benchmark::ClobberMemory();
        }
    })->UseRealTime()->Unit(benchmark::kMicrosecond);
}

namespace {

// Keeps every repetition's time per call, prints progress to stderr and the
// table at the end.
class TableReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& ctx) override
    {
        std::fprintf(stderr, "%d CPUs at %.0f MHz; each case is repeated, the table gives the median\n",
                     ctx.cpu_info.num_cpus, ctx.cpu_info.cycles_per_second / 1e6);
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.run_name.function_name;
            if (r.error_occurred) {
                std::fprintf(stderr, "%s: %s\n", name.c_str(), r.error_message.c_str());
                continue;
            }
            auto it = entries().find(name);
            if (it == entries().end() || r.iterations == 0) continue;
            it->second.seconds.push_back(r.real_accumulated_time / double(r.iterations));
            std::fprintf(stderr, "  %-60s %12.4f ms\n", name.c_str(), 1e3 * it->second.seconds.back());
        }
    }

    void Finalize() override { print_table(); }

private:
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        const size_t h = v.size() / 2;
        return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
    }

    // Largest relative distance of a repetition from the median.
    static double spread(const std::vector<double>& v, double med)
    {
        double s = 0;
        for (double x : v) s = std::max(s, std::fabs(x - med) / med);
        return s;
    }

    static std::string time_text(double s)
    {
        char b[32];
        if (s >= 1) std::snprintf(b, sizeof b, "%.3f s", s);
        else if (s >= 1e-3) std::snprintf(b, sizeof b, "%.3f ms", s * 1e3);
        else std::snprintf(b, sizeof b, "%.2f us", s * 1e6);
        return b;
    }

    static void print_table()
    {
        std::vector<const Entry*> rows;
        for (auto& kv : entries())
            if (!kv.second.seconds.empty()) rows.push_back(&kv.second);
        std::sort(rows.begin(), rows.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });

        // Throughput of each limit, by name.
        std::map<std::string, double> limit_rate;
        for (const Entry* e : rows)
            if (e->role == "limit") limit_rate[e->limit] = e->work / (median(e->seconds) * 1e9);
        std::map<std::string, double> ref_seconds, module_seconds;
        for (const Entry* e : rows) {
            if (e->role == "reference") ref_seconds[e->kernel + "/" + e->size] = median(e->seconds);
            if (e->role == "module") module_seconds[e->kernel + "/" + e->size] = median(e->seconds);
        }
        const std::string time_of = "time of ";

        std::printf("\n%-11s %-52s %11s %6s %18s %8s  %s\n", "kernel", "size", "time", "noise", "throughput",
                    "x ref", "% of limit");
        for (const Entry* e : rows) {
            const double s = median(e->seconds);
            const double rate = e->work / (s * 1e9);
            char thr[48], ratio[16] = "", share[96] = "", noise[16];
            std::snprintf(thr, sizeof thr, "%.3g %s", rate, e->unit.c_str());
            std::snprintf(noise, sizeof noise, "%.0f%%", 100 * spread(e->seconds, s));
            const std::string label = e->role == "reference" ? "  reference" : e->kernel;
            if (e->role == "module") {
                auto r = ref_seconds.find(e->kernel + "/" + e->size);
                if (r != ref_seconds.end()) std::snprintf(ratio, sizeof ratio, "%.2fx", r->second / s);
            }
            // A kernel with no machine limit names another size of its own instead.
            const bool against_size = e->limit.compare(0, time_of.size(), time_of) == 0;
            if (e->role == "module" && against_size) {
                auto o = module_seconds.find(e->kernel + "/" + e->limit.substr(time_of.size()));
                if (o != module_seconds.end())
                    std::snprintf(share, sizeof share, "%.2fx the %s", s / o->second, e->limit.c_str());
            } else if (e->role != "limit" && !e->limit.empty() && !against_size) {
                auto l = limit_rate.find(e->limit);
                if (l != limit_rate.end())
                    std::snprintf(share, sizeof share, "%5.1f%% of %s", 100 * rate / l->second, e->limit.c_str());
                else
                    std::snprintf(share, sizeof share, "(limit %s not measured)", e->limit.c_str());
            }
            std::printf("%-11s %-52s %11s %6s %18s %8s  %s\n", label.c_str(),
                        e->role == "reference" ? "" : e->size.c_str(), time_text(s).c_str(), noise, thr, ratio,
                        share);
        }
        std::printf("\nnoise: largest distance of one repetition from the median.\n");
    }
};

} // namespace
} // namespace bench

int main(int argc, char** argv)
{
    // The host frees the results of each call; by default the C library
    // hands large blocks back to the system and maps fresh ones for the next
    // call, whose first touch of each page then costs a page fault (10-30 us
    // per 4 KB page on the virtual machines this was measured on, well under
    // a microsecond on bare hardware). Keeping freed memory for reuse, as a
    // host's own memory manager does, leaves the zero-filling of new results
    // in the figures and takes the machine's page-fault cost out.
    // LAGKIT_BENCH_FRESH_PAGES=1 keeps the C library's default.
    const char* fresh = std::getenv("LAGKIT_BENCH_FRESH_PAGES");
    if (!fresh || std::strcmp(fresh, "1") != 0) {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
        mallopt(M_TOP_PAD, 64 << 20);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::TableReporter table;
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
