// The file engine's run through its C API: an interrupt stops the run it
// comes during (files not started failed "interrupted", no temporary, no
// summary, the records such that the next run resumes) and never a run
// that starts after it; a face's stop callback does the same.
#include <gtest/gtest.h>

#include <dirent.h>
#include <math.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>

#include "engine.h"

namespace {

std::string fresh_folder()
{
    char tmpl[] = "/tmp/lagkit-engine-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "";
}

void remove_folder(const std::string& d) { ASSERT_EQ(system(("rm -rf '" + d + "'").c_str()), 0); }

// A 16-bit mono tone of `seconds` at 16 kHz.
void write_tone(const std::string& path, double seconds)
{
    SF_INFO info = {};
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    const int64_t n = static_cast<int64_t>(seconds * 16000);
    std::vector<short> x(static_cast<size_t>(n));
    for (int64_t k = 0; k < n; k++) x[k] = static_cast<short>(9000 * sin(2 * M_PI * 150 * k / 16000.0));
    ASSERT_EQ(sf_write_short(f, x.data(), n), n);
    sf_close(f);
}

// A corpus of `count` links to one recording of `seconds`.
std::string make_corpus(const std::string& d, int count, double seconds)
{
    write_tone(d + "/tone.wav", seconds);
    const std::string src = d + "/rec";
    EXPECT_EQ(mkdir(src.c_str(), 0777), 0);
    for (int k = 0; k < count; k++) {
        char name[32];
        snprintf(name, sizeof name, "/t%03d.wav", k);
        EXPECT_EQ(symlink((d + "/tone.wav").c_str(), (src + name).c_str()), 0);
    }
    return src;
}

// Names in folder ending with `ending`.
int count_files(const std::string& folder, const std::string& ending)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    int n = 0;
    for (struct dirent* e; (e = readdir(dir));) {
        const std::string name = e->d_name;
        if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0) n++;
    }
    closedir(dir);
    return n;
}

struct run_counts {
    bool ok;
    std::string id;
    int64_t done, skipped, failed, interrupted;
};

run_counts run(const std::string& src, const std::string& out, int32_t jobs, int (*stop)(void*) = nullptr,
               void* ctx = nullptr)
{
    const char* inputs[] = {src.c_str()};
    lk_run_options opt;
    lk_default_run_options(&opt);
    opt.inputs = inputs;
    opt.ninputs = 1;
    opt.outdir = out.c_str();
    opt.jobs = jobs;
    opt.stop = stop;
    opt.stop_ctx = ctx;
    lk_run_result res;
    lk_error err;
    run_counts c;
    c.ok = lk_run(&opt, &res, &err);
    c.id = c.ok ? "" : err.id;
    c.done = res.done;
    c.skipped = res.skipped;
    c.failed = res.failed;
    c.interrupted = 0;
    for (int64_t i = 0; i < res.nfiles; i++)
        if (res.files[i].status == lk_status_failed && std::string(res.files[i].reason) == "interrupted") c.interrupted++;
    lk_run_free(&res);
    return c;
}

int stop_once_started(void* ctx)
{
    const std::string* first = static_cast<const std::string*>(ctx);
    return access(first->c_str(), F_OK) == 0;
}

} // namespace

// Stopped once the first output exists, by lk_run_interrupt from another
// thread or by the face's callback: the rest failed "interrupted", nothing
// half written, no summary; the next run is not stopped by the earlier
// interrupt and tracks exactly what is left.
TEST(EngineRun, AnInterruptStopsTheRunItComesDuring)
{
    for (bool callback : {false, true}) {
        const std::string d = fresh_folder();
        const std::string src = make_corpus(d, 120, 30), out = d + "/out";
        std::string first = out + "/t000.csv";
        std::atomic<bool> finished{false};
        std::thread interrupter;
        if (!callback)
            interrupter = std::thread([&] {
                while (!finished && access(first.c_str(), F_OK) != 0) usleep(10000);
                lk_run_interrupt();
            });
        const run_counts a = callback ? run(src, out, 1, stop_once_started, &first) : run(src, out, 1);
        finished = true;
        if (interrupter.joinable()) interrupter.join();
        EXPECT_FALSE(a.ok) << callback;
        EXPECT_EQ(a.id, "interrupted");
        EXPECT_GE(a.done, 1);
        EXPECT_GE(a.interrupted, 1);
        EXPECT_EQ(a.done + a.interrupted, 120);
        EXPECT_EQ(count_files(out, ".csv"), a.done);
        EXPECT_EQ(count_files(out, ".part"), 0);
        EXPECT_NE(access((out + "/lagkit-summary.tsv").c_str(), F_OK), 0);

        const run_counts b = run(src, out, 3);
        EXPECT_TRUE(b.ok) << b.id;
        EXPECT_EQ(b.skipped, a.done);
        EXPECT_EQ(b.done, a.interrupted);
        EXPECT_EQ(b.failed, 0);
        EXPECT_EQ(access((out + "/lagkit-summary.tsv").c_str(), F_OK), 0);
        remove_folder(d);
    }
}

// An interrupt before a run starts is not that run's.
TEST(EngineRun, AnEarlierInterruptDoesNotStopALaterRun)
{
    const std::string d = fresh_folder();
    const std::string src = make_corpus(d, 3, 1);
    lk_run_interrupt();
    const run_counts a = run(src, d + "/out", 2);
    EXPECT_TRUE(a.ok) << a.id;
    EXPECT_EQ(a.done, 3);
    remove_folder(d);
}
