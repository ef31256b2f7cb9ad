// Times lk_track on a recording already in memory, for make bench-track.
// The recording is raw native 32-bit floats (as sox writes with
// -t raw -e floating-point -b 32), read and converted to doubles before the
// clock starts, as a MATLAB or Octave user's samples arrive; the options are
// those the peers are given (60-600 Hz, 5 ms hop). Each run prints one line:
//   <wall seconds> <cpu seconds> <frames> <voiced frames>
// the wall time of the lk_track call alone and the process time it took.
// When LAGKIT_PERF_CTL and LAGKIT_PERF_ACK name the control and answer FIFOs
// of `perf record -D -1 --control fifo:CTL,ACK`, perf samples the calls alone.
// Usage: lagkit_bench_track FILE.f32 FS THREADS [RUNS]
#include "lagkit.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

static bool set_option(lk_options* opt, const char* name, double value)
{
    lk_error err;
    const int32_t i = lk_find_option(name, lk_face_matlab);
    if (i < 0) {
        std::fprintf(stderr, "lagkit_bench_track: the core has no option %s\n", name);
        return false;
    }
    if (!lk_set_option(opt, i, value, false, lk_face_matlab, &err)) {
        std::fprintf(stderr, "lagkit_bench_track: %s\n", err.text);
        return false;
    }
    return true;
}

// A whole positive number no larger than max, or 0.
static long whole(const char* s, long max)
{
    char* end;
    const long v = std::strtol(s, &end, 10);
    return (*s != '\0' && *end == '\0' && v >= 1 && v <= max) ? v : 0;
}

// Sends a command to perf's control FIFO and waits for its answer; nothing
// when the FIFOs are not named.
static void perf_control(const char* command)
{
    const char* ctl = std::getenv("LAGKIT_PERF_CTL");
    const char* ack = std::getenv("LAGKIT_PERF_ACK");
    if (!ctl || !ack) return;
    std::FILE* c = std::fopen(ctl, "w");
    if (!c) return;
    std::fprintf(c, "%s\n", command);
    std::fclose(c);
    std::FILE* a = std::fopen(ack, "r");
    if (!a) return;
    char answer[16];
    if (!std::fgets(answer, sizeof answer, a)) answer[0] = '\0';
    std::fclose(a);
}

static double cpu_seconds(void)
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
}

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: lagkit_bench_track FILE.f32 FS THREADS [RUNS]\n");
        return 2;
    }
    char* end;
    const double fs = std::strtod(argv[2], &end);
    const long threads = whole(argv[3], 256);
    const long runs = argc > 4 ? whole(argv[4], 1000) : 1;
    if (*end != '\0' || !(fs > 0) || threads == 0 || runs == 0) {
        std::fprintf(stderr, "lagkit_bench_track: FS is a rate in Hz, THREADS 1 to 256, RUNS 1 to 1000\n");
        return 2;
    }

    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "lagkit_bench_track: cannot open %s\n", argv[1]);
        return 1;
    }
    // The file's size first, so that the samples are read in one piece.
    long bytes = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) bytes = std::ftell(f);
    std::rewind(f);
    std::vector<float> raw(bytes > 0 ? (size_t)bytes / sizeof(float) : 0);
    const bool failed = raw.empty() || std::fread(raw.data(), sizeof(float), raw.size(), f) != raw.size();
    std::fclose(f);
    if (failed) {
        std::fprintf(stderr, "lagkit_bench_track: no samples read from %s\n", argv[1]);
        return 1;
    }
    const std::vector<double> x(raw.begin(), raw.end());
    const int64_t n = (int64_t)x.size();

    lk_options opt;
    lk_default_options(&opt);
    if (!set_option(&opt, "Lowest", 60) || !set_option(&opt, "Highest", 600) || !set_option(&opt, "Hop", 0.005))
        return 1;
    lk_error err;
    if (!lk_check(n, fs, &opt, lk_face_shell, &err)) {
        std::fprintf(stderr, "lagkit_bench_track: %s\n", err.text);
        return 1;
    }
    const int64_t nf = lk_frame_count(n, fs, &opt);
    std::vector<double> f0(nf), ap(nf), t(nf), pv(nf);
    const lk_signal sig = {x.data(), lk_double, n, 1, 1, n};

    for (long r = 0; r < runs; r++) {
        perf_control("enable");
        const double c0 = cpu_seconds();
        const auto w0 = std::chrono::steady_clock::now();
        const bool ok = lk_track(&sig, fs, &opt, (int32_t)threads, f0.data(), ap.data(), t.data(), pv.data(), &err);
        const auto w1 = std::chrono::steady_clock::now();
        const double c1 = cpu_seconds();
        perf_control("disable");
        if (!ok) {
            std::fprintf(stderr, "lagkit_bench_track: %s\n", err.text);
            return 1;
        }
        int64_t voiced = 0;
        for (int64_t j = 0; j < nf; j++) voiced += !std::isnan(f0[j]);
        std::printf("%.6f %.6f %lld %lld\n", std::chrono::duration<double>(w1 - w0).count(), c1 - c0, (long long)nf,
                    (long long)voiced);
    }
    return 0;
}
