// The tracker's core (core/lagkit.h) called directly: the options table and
// the texts every face shows, the checks in their order, and lk_track on
// edge cases, layouts, sample types and thread counts.
#include "lagkit.h"
#include "stages.h"
#include "wdiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

std::vector<double> tone(double f, double fs, int64_t n, double noise, unsigned seed)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<double> x(static_cast<size_t>(n));
    for (int64_t k = 0; k < n; k++)
        x[k] = std::sin(2 * kPi * f * k / fs) + 0.5 * std::sin(4 * kPi * f * k / fs + 1) + noise * g(gen);
    return x;
}

lk_signal column(const std::vector<double>& x, int64_t nch = 1)
{
    const int64_t n = static_cast<int64_t>(x.size()) / nch;
    return lk_signal{x.data(), lk_double, n, nch, 1, n};
}

struct track_result {
    std::vector<double> f0, ap, t, pv;
};

track_result track(const lk_signal& s, double fs, lk_options opt, int32_t threads = 1)
{
    lk_error err;
    EXPECT_TRUE(lk_check(s.n, fs, &opt, lk_face_matlab, &err)) << err.text;
    const int64_t nf = lk_frame_count(s.n, fs, &opt);
    track_result r;
    r.f0.assign(static_cast<size_t>(nf * s.nch), -7.0);
    r.ap = r.f0;
    r.pv = r.f0;
    r.t.assign(static_cast<size_t>(nf), -7.0);
    EXPECT_TRUE(lk_track(&s, fs, &opt, threads, r.f0.data(), r.ap.data(), r.t.data(), r.pv.data(), &err)) << err.text;
    return r;
}

track_result track(const lk_signal& s, double fs, int32_t threads = 1)
{
    lk_options opt;
    lk_default_options(&opt);
    return track(s, fs, opt, threads);
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (!(a[i] == b[i] && std::signbit(a[i]) == std::signbit(b[i])) && !(a[i] != a[i] && b[i] != b[i]))
            return false;
    return true;
}

void expect_same(const track_result& a, const track_result& b)
{
    EXPECT_TRUE(same_bits(a.f0, b.f0));
    EXPECT_TRUE(same_bits(a.ap, b.ap));
    EXPECT_TRUE(same_bits(a.pv, b.pv));
    EXPECT_TRUE(same_bits(a.t, b.t));
}

TEST(CoreOptions, TableNamesAndLookupPerFace)
{
    ASSERT_EQ(lk_option_count, 5);
    const char* const names[] = {"Lowest", "Highest", "Hop", "Window", "Voicing"};
    for (int32_t i = 0; i < lk_option_count; i++) {
        EXPECT_STREQ(lk_option_table[i].name, names[i]);
        std::string lower(names[i]);
        for (char& c : lower) c = static_cast<char>(std::tolower(c));
        char buf[32];
        lk_option_name(i, lk_face_matlab, buf, sizeof buf);
        EXPECT_EQ(std::string(buf), names[i]);
        lk_option_name(i, lk_face_python, buf, sizeof buf);
        EXPECT_EQ(std::string(buf), lower);
        lk_option_name(i, lk_face_shell, buf, sizeof buf);
        EXPECT_EQ(std::string(buf), "--" + lower);
        EXPECT_EQ(lk_find_option(names[i], lk_face_matlab), i);
        EXPECT_EQ(lk_find_option(lower.c_str(), lk_face_python), i);
        EXPECT_EQ(lk_find_option(("--" + lower).c_str(), lk_face_shell), i);
        EXPECT_EQ(lk_find_option(("--" + lower).c_str(), lk_face_matlab), -1);
    }
    EXPECT_EQ(lk_find_option("LOWEST", lk_face_matlab), 0);
    EXPECT_EQ(lk_find_option("Lowestt", lk_face_matlab), -1);
    EXPECT_EQ(lk_find_option("Low", lk_face_matlab), -1);
    EXPECT_EQ(lk_find_option("", lk_face_matlab), -1);
    EXPECT_EQ(lk_find_option(nullptr, lk_face_matlab), -1);
    char list[128];
    lk_option_list(lk_face_matlab, list, sizeof list);
    EXPECT_STREQ(list, "Lowest, Highest, Hop, Window, Voicing");
    lk_option_list(lk_face_shell, list, sizeof list);
    EXPECT_STREQ(list, "--lowest, --highest, --hop, --window, --voicing");
    char small[8];
    lk_option_name(0, lk_face_shell, small, sizeof small);
    EXPECT_STREQ(small, "--lowes");
}

TEST(CoreOptions, HelpLinesFromTheTable)
{
    char buf[200];
    lk_option_help(0, lk_face_matlab, buf, sizeof buf);
    EXPECT_STREQ(buf, "Lowest: lowest fundamental searched for, in Hz (> 0); default 50");
    lk_option_help(4, lk_face_shell, buf, sizeof buf);
    EXPECT_STREQ(buf, "--voicing: a frame is voiced where pv >= Voicing (0 to 1); default 0.7");
    lk_option_help(3, lk_face_python, buf, sizeof buf);
    EXPECT_EQ(std::string(buf).substr(0, 8), "window: ");
    lk_option_help(9, lk_face_python, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
}

TEST(CoreOptions, SetOptionAcceptsFiniteValuesAndEmptyWhereTheTableSays)
{
    struct set_case {
        int32_t i;
        double value;
        bool empty;
        bool ok;
        const char* id;
        const char* text;
    };
    const set_case cases[] = {
        {0, 60, false, true, "", ""},
        {2, -1, false, true, "", ""}, // ranges are lk_check's
        {3, 0, true, true, "", ""},
        {0, NAN, false, false, "lowest", "Lowest should be a finite real number, got NaN"},
        {2, INFINITY, false, false, "hop", "Hop should be a finite real number, got Inf"},
        {4, -INFINITY, false, false, "voicing", "Voicing should be a finite real number, got -Inf"},
        {3, NAN, false, false, "window", "Window should be a finite real number, got NaN"},
        {2, 0, true, false, "hop", "Hop should be a finite real number, got an empty value"},
    };
    for (const set_case& c : cases) {
        lk_options opt;
        lk_default_options(&opt);
        opt.window = 0.125;
        const lk_options before = opt;
        lk_error err = {"", ""};
        EXPECT_EQ(lk_set_option(&opt, c.i, c.value, c.empty, lk_face_matlab, &err), c.ok) << c.i;
        if (c.ok) {
            const double got = opt.*lk_option_table[c.i].field;
            if (c.empty) EXPECT_TRUE(std::isnan(got));
            else EXPECT_EQ(got, c.value);
        } else {
            EXPECT_STREQ(err.id, c.id);
            EXPECT_STREQ(err.text, c.text);
            EXPECT_EQ(std::memcmp(&opt, &before, sizeof opt), 0);
        }
    }
}

TEST(CoreOptions, FaultTextsPerFace)
{
    lk_error err;
    lk_option_error(lk_fault_pairs, 0, nullptr, lk_face_matlab, &err);
    EXPECT_STREQ(err.id, "options");
    EXPECT_STREQ(err.text, "options come in name, value pairs; the last name has no value");
    lk_option_error(lk_fault_not_name, 2, nullptr, lk_face_matlab, &err);
    EXPECT_STREQ(err.text, "option 2 should be a name (one of Lowest, Highest, Hop, Window, Voicing)");
    lk_option_error(lk_fault_unknown, 0, "Local", lk_face_matlab, &err);
    EXPECT_STREQ(err.id, "unknownOption");
    EXPECT_STREQ(err.text, "unknown option 'Local'; the options are Lowest, Highest, Hop, Window, Voicing");
    lk_option_error(lk_fault_value, 2, "a [1 2] array", lk_face_python, &err);
    EXPECT_STREQ(err.id, "hop");
    EXPECT_STREQ(err.text, "hop should be a finite real number, got a [1 2] array");
}

// lk_check: each case fails with the first check that its values break, in
// the documented order, or passes and resolves the defaults.
TEST(CoreCheck, MessagesInOrder)
{
    struct check_case {
        double fs, lowest, highest, hop, window, voicing;
        const char* id;
        const char* text;
    };
    const double D = NAN; // the default
    const check_case cases[] = {
        {0, 50, D, 0.005, D, 0.5, "fs", "FS should be a finite positive number (the sampling rate in Hz)"},
        {-1, -5, D, 0.005, D, 2, "fs", "FS should be a finite positive number (the sampling rate in Hz)"},
        {INFINITY, 50, D, 0.005, D, 0.5, "fs", "FS should be a finite positive number (the sampling rate in Hz)"},
        {NAN, 50, D, 0.005, D, 0.5, "fs", "FS should be a finite positive number (the sampling rate in Hz)"},
        {16000, 0, D, -1, D, 2, "lowest", "Lowest should be above 0 Hz, got 0"},
        {16000, NAN, D, 0.005, D, 0.5, "lowest", "Lowest should be above 0 Hz, got NaN"},
        {16000, 300, 200, -1, D, 2, "highest", "Highest should be above Lowest (300 Hz), got 200"},
        {16000, 50, 9000, -1, D, 2, "highest", "Highest should be at most fs/2 (8000 Hz), got 9000"},
        {1000, 600, D, 0.005, D, 0.5, "highest", "Highest should be above Lowest (600 Hz), got 500"},
        {16000, 50, D, 0, -1, 2, "hop", "Hop should be above 0 s, got 0"},
        {16000, 50, D, 0.005, -1, 2, "window", "Window should be above 0 s, got -1"},
        {16000, 50, D, 0.005, 0, 2, "window", "Window should be above 0 s, got 0"},
        {16000, 50, D, INFINITY, D, 0.5, "memory", "Hop (Inf s) makes the analysis too large"},
        {16000, 50, D, 0.005, D, NAN, "voicing", "Voicing should be a probability from 0 to 1, got NaN"},
        {16000, 50, D, 0.005, D, 1.5, "voicing", "Voicing should be a probability from 0 to 1, got 1.5"},
        {16000, 50, D, 0.005, D, -0.1, "voicing", "Voicing should be a probability from 0 to 1, got -0.1"},
        {16000, 50, D, 1e-5, 1e-5, 0.5, "hop", "Hop should be at least one sample (6.25e-05 s at this fs), got 1e-05"},
        {16000, 50, D, 0.005, 1e-5, 0.5, "window",
         "Window should be at least one sample (6.25e-05 s at this fs), got 1e-05"},
        {16000, 1e-4, D, 0.005, D, 0.5, "memory", "Lowest (0.0001 Hz) makes the analysis need about"},
        {16000, 50, D, 1e7, D, 0.5, "memory", "Hop (1e+07 s) makes the analysis too large for this machine"},
        {1e300, 50, D, 0.005, D, 0.5, "memory", "FS (1e+300 Hz) makes the analysis too large for this machine"},
        {16000, 50, D, 0.005, D, 0, "", ""},
        {16000, 50, D, 0.005, D, 1, "", ""},
        {1000, 60, D, 0.001, 0.001, 0.5, "", ""},
    };
    for (const check_case& c : cases) {
        lk_options opt = {c.lowest, c.highest, c.hop, c.window, c.voicing};
        lk_error err = {"", ""};
        const bool ok = lk_check(16000, c.fs, &opt, lk_face_matlab, &err);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ok, c.id[0] == '\0');
        EXPECT_STREQ(err.id, c.id);
        EXPECT_EQ(std::string(err.text).substr(0, std::strlen(c.text)), c.text);
        if (ok) {
            EXPECT_EQ(opt.highest, std::fmin(1000, c.fs / 2));
            EXPECT_EQ(opt.window, c.window == c.window ? c.window : 1.5 / c.lowest);
        }
    }
    // Option names as the face spells them.
    lk_options opt = {-1, NAN, 0.005, NAN, 0.5};
    lk_error err;
    EXPECT_FALSE(lk_check(100, 16000, &opt, lk_face_shell, &err));
    EXPECT_STREQ(err.text, "--lowest should be above 0 Hz, got -1");
    EXPECT_FALSE(lk_check_rate(-1, lk_face_python, &err));
    EXPECT_STREQ(err.text, "fs should be a finite positive number (the sampling rate in Hz)");
    EXPECT_TRUE(lk_check_rate(8000, lk_face_python, &err));
}

TEST(CoreTrack, EmptyAndShortSignalsGiveNoFrames)
{
    for (int64_t n : {0, 1, 600, 904}) { // 2R+1 = 905 samples make the first frame
        std::vector<double> x(static_cast<size_t>(2 * n), 1.0);
        lk_signal s = column(x, 2);
        lk_options opt;
        lk_default_options(&opt);
        lk_error err;
        ASSERT_TRUE(lk_check(s.n, 16000, &opt, lk_face_matlab, &err));
        EXPECT_EQ(lk_frame_count(s.n, 16000, &opt), 0) << n;
        EXPECT_TRUE(lk_track(&s, 16000, &opt, 4, nullptr, nullptr, nullptr, nullptr, &err));
    }
    // The first frame needs 2R+1 samples: one more gives two frames when the
    // hop is one sample.
    lk_options opt;
    lk_default_options(&opt);
    opt.hop = 1.0 / 16000;
    lk_error err;
    ASSERT_TRUE(lk_check(1000, 16000, &opt, lk_face_matlab, &err));
    const int64_t n1 = 1000 - (lk_frame_count(1000, 16000, &opt) - 1);
    EXPECT_EQ(lk_frame_count(n1, 16000, &opt), 1);
    EXPECT_EQ(lk_frame_count(n1 - 1, 16000, &opt), 0);
    EXPECT_EQ(lk_frame_count(n1 + 1, 16000, &opt), 2);
}

TEST(CoreTrack, NonFiniteSamplesMakeOnlyTheFramesThatReachThemUnvoiced)
{
    const double fs = 16000;
    std::vector<double> x = tone(180, fs, 16000, 0.01, 1);
    const track_result clean = track(column(x), fs);
    const std::vector<double> bad_values = {NAN, INFINITY, -INFINITY};
    for (double v : bad_values) {
        std::vector<double> y = x;
        y[8000] = v;
        const track_result r = track(column(y), fs);
        int gap = 0;
        for (size_t j = 0; j < r.ap.size(); j++) {
            const double ctr = r.t[j] * fs;
            const bool reach = std::fabs(ctr - 8000) <= 400; // half the window and the longest lag
            if (std::isnan(r.ap[j])) {
                gap++;
                EXPECT_TRUE(std::isnan(r.f0[j]));
                EXPECT_EQ(r.pv[j], 0.0);
                EXPECT_LE(std::fabs(ctr - 8000), 480);
            } else {
                EXPECT_FALSE(reach) << j;
                EXPECT_EQ(r.ap[j], clean.ap[j]);
            }
        }
        EXPECT_GT(gap, 8);
    }
    // All samples non-finite: every frame unvoiced with ap NaN.
    std::vector<double> y(16000, NAN);
    const track_result r = track(column(y), fs);
    ASSERT_FALSE(r.ap.empty());
    for (size_t j = 0; j < r.ap.size(); j++) {
        EXPECT_TRUE(std::isnan(r.ap[j]) && std::isnan(r.f0[j]) && r.pv[j] == 0.0);
    }
}

// Any layout and sample type reads as the same doubles: interleaved
// channels, a row of a larger matrix, integers.
TEST(CoreTrack, LayoutsAndSampleTypes)
{
    const double fs = 8000;
    const int64_t n = 12000;
    std::vector<double> a = tone(140, fs, n, 0.05, 2), b = tone(260, fs, n, 0.05, 3);
    std::vector<double> both(a);
    both.insert(both.end(), b.begin(), b.end());
    const track_result cols = track(column(both, 2), fs);
    std::vector<double> inter(static_cast<size_t>(2 * n));
    for (int64_t k = 0; k < n; k++) {
        inter[2 * k] = a[k];
        inter[2 * k + 1] = b[k];
    }
    expect_same(track(lk_signal{inter.data(), lk_double, n, 2, 2, 1}, fs), cols);
    const track_result alone = track(column(b), fs);
    EXPECT_TRUE(same_bits(std::vector<double>(cols.f0.begin() + alone.f0.size(), cols.f0.end()), alone.f0));

    std::vector<int16_t> i16(static_cast<size_t>(n));
    std::vector<float> f32(static_cast<size_t>(n));
    std::vector<uint8_t> u8(static_cast<size_t>(n));
    std::vector<double> d16(static_cast<size_t>(n)), d32(static_cast<size_t>(n)), du8(static_cast<size_t>(n));
    for (int64_t k = 0; k < n; k++) {
        i16[k] = static_cast<int16_t>(std::lround(8000 * a[k]));
        d16[k] = i16[k];
        f32[k] = static_cast<float>(a[k]);
        d32[k] = f32[k];
        u8[k] = static_cast<uint8_t>(std::lround(60 * a[k] + 128));
        du8[k] = u8[k];
    }
    expect_same(track(lk_signal{i16.data(), lk_int16, n, 1, 1, n}, fs), track(column(d16), fs));
    expect_same(track(lk_signal{f32.data(), lk_single, n, 1, 1, n}, fs), track(column(d32), fs));
    expect_same(track(lk_signal{u8.data(), lk_uint8, n, 1, 1, n}, fs), track(column(du8), fs));
}

// Chunks are shared among threads: the same bits for any count, across
// several chunks of both passes, with a gap of NaN samples in a middle
// chunk.
TEST(CoreTrack, SameResultsForAnyThreadCount)
{
    const double fs = 16000;
    std::vector<double> x = tone(120, fs, 16000 * 16, 0.3, 4);
    for (int k = 90000; k < 90400; k++) x[k] = NAN;
    const track_result one = track(column(x), fs, 1);
    ASSERT_GT(one.f0.size(), 3 * 1024u);
    for (int32_t threads : {2, 3, 8}) expect_same(track(column(x), fs, threads), one);
}

// The fine pass's weighted kernel: its AVX2 and plain paths agree bit for
// bit with a plain loop of the same operations (d at every lag, p at one),
// for windows shorter and longer than a vector and sum counts that leave a
// group of eight part-filled.
TEST(CoreFine, WeightedKernelPathsAgree)
{
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> x(2000), wt(60);
    for (double& v : x) v = u(gen);
    for (double& v : wt) v = u(gen) + 1;
    for (int32_t w : {1, 3, 4, 5, 17, 60}) {
        for (int32_t nf : {1, 3, 8, 9}) {
            const int32_t nl = 5, pl = 2;
            std::vector<double> starts(nf), lags(static_cast<size_t>(nl) * nf);
            for (int32_t j = 0; j < nf; j++) {
                starts[j] = 11 * j;
                for (int32_t i = 0; i < nl; i++) lags[i + nl * j] = 40 + 3 * j + i;
            }
            std::vector<double> d1(lags.size()), d2(d1.size()), p1(nf), p2(nf);
            lk_wdiff_path(x.data(), starts.data(), nf, w, wt.data(), lags.data(), nl, pl, d1.data(), p1.data(), false);
            lk_wdiff_path(x.data(), starts.data(), nf, w, wt.data(), lags.data(), nl, pl, d2.data(), p2.data(), true);
            EXPECT_TRUE(same_bits(d1, d2)) << w << " " << nf;
            EXPECT_TRUE(same_bits(p1, p2)) << w << " " << nf;
            for (int32_t j = 0; j < nf; j++) {
                const double* a = x.data() + static_cast<ptrdiff_t>(starts[j]);
                for (int32_t i = 0; i < nl; i++) {
                    const double* b = a + static_cast<ptrdiff_t>(lags[i + nl * j]);
                    double sd = 0.0, sp = 0.0;
                    for (int32_t k = 0; k < w; k++) {
                        sd += ((a[k] - b[k]) * (a[k] - b[k])) * wt[k];
                        sp += (a[k] * a[k] + b[k] * b[k]) * wt[k];
                    }
                    ASSERT_EQ(d1[i + nl * j], sd);
                    if (i == pl) {
                        ASSERT_EQ(p1[j], sp);
                    }
                }
            }
        }
    }
}

// A steady harmonic tone whose period is no whole number of samples, with
// harmonics up to 0.45 fs: every frame voiced, the first and last too
// (their windows end at the signal's ends, which the exactly sized buffer
// lets a sanitizer check), each within a bound of the true f0 that the
// refinement between lags must reach (half a sample off would be 20-40
// cents at 8 kHz). The bounds hold the parabola's bias on such a full
// spectrum, largest at 8 kHz and high f0.
TEST(CoreFine, SteadyToneOfNonIntegerPeriod)
{
    struct row {
        double fs, f0, cents;
    };
    const row rows[] = {{8000, 97.3, 1.2},   {8000, 211.7, 2.5},  {8000, 403.1, 3.0},
                        {16000, 97.3, 0.5},  {16000, 211.7, 1.0}, {16000, 403.1, 2.2},
                        {44100, 97.3, 0.3},  {44100, 211.7, 0.5}, {44100, 403.1, 0.75}};
    for (const row& c : rows) {
        const int64_t n = static_cast<int64_t>(0.6 * c.fs);
        std::vector<double> x(static_cast<size_t>(n), 0.0);
        for (int h = 1; h * c.f0 < 0.45 * c.fs; h++)
            for (int64_t k = 0; k < n; k++) x[k] += std::sin(2 * kPi * h * c.f0 * k / c.fs + h) / h;
        const track_result r = track(column(x), c.fs);
        ASSERT_GT(r.f0.size(), 100u);
        double worst = 0;
        for (size_t j = 0; j < r.f0.size(); j++) {
            ASSERT_FALSE(std::isnan(r.f0[j])) << c.fs << " " << c.f0 << " frame " << j;
            worst = std::max(worst, std::fabs(1200 * std::log2(r.f0[j] / c.f0)));
        }
        EXPECT_LT(worst, c.cents) << c.fs << " " << c.f0;
        EXPECT_LT(std::fabs(1200 * std::log2(r.f0.front() / c.f0)), c.cents) << c.fs << " " << c.f0;
        EXPECT_LT(std::fabs(1200 * std::log2(r.f0.back() / c.f0)), c.cents) << c.fs << " " << c.f0;
    }
}

// A window that repeats exactly at a whole lag: that lag is the period,
// exactly, however unequally the tapered window weighs its neighbours (a
// square wave, whose edges make them differ most), and ap is 0.
TEST(CoreFine, ExactRepeatGivesTheExactPeriod)
{
    const double rows[][2] = {{8000, 32}, {16000, 57}, {44100, 64}}; // rate, period in samples
    for (const auto& row : rows) {
        const double fs = row[0], f0 = fs / row[1];
        const size_t period = static_cast<size_t>(row[1]);
        std::vector<double> x(static_cast<size_t>(fs / 2));
        for (size_t k = 0; k < x.size(); k++) x[k] = 2 * (k % period) < period ? 1.0 : -1.0;
        const track_result r = track(column(x), fs);
        ASSERT_FALSE(r.f0.empty());
        for (size_t j = 0; j < r.f0.size(); j++) {
            EXPECT_EQ(r.f0[j], f0) << fs << " frame " << j;
            EXPECT_EQ(r.ap[j], 0.0) << fs << " frame " << j;
        }
    }
}

// Vibrato of 6 Hz and +-100 cents (a contour that turns within a window):
// the tapered window follows it, the median error within 3.2 cents and no
// frame beyond 14 at each rate and f0 (the plain window of before: medians
// up to 3.9 cents and frames up to 17).
TEST(CoreFine, FollowsVibrato)
{
    for (double fs : {8000.0, 16000.0, 44100.0}) {
        for (double f0 : {110.0, 220.0}) {
            const int64_t n = static_cast<int64_t>(fs);
            std::vector<double> x(static_cast<size_t>(n), 0.0), ph(static_cast<size_t>(n));
            double acc = 0;
            for (int64_t k = 0; k < n; k++) {
                acc += 2 * kPi * f0 * std::exp2(100.0 / 1200 * std::sin(2 * kPi * 6 * k / fs)) / fs;
                ph[k] = acc;
            }
            for (int h = 1; h * f0 * 1.06 < 0.45 * fs; h++)
                for (int64_t k = 0; k < n; k++) x[k] += std::sin(h * ph[k]) / h;
            lk_options opt;
            lk_default_options(&opt);
            opt.lowest = 60;
            opt.highest = 600;
            const track_result r = track(column(x), fs, opt);
            std::vector<double> e;
            for (size_t j = 0; j < r.f0.size(); j++) {
                ASSERT_FALSE(std::isnan(r.f0[j])) << fs << " " << f0 << " frame " << j;
                const double truth = f0 * std::exp2(100.0 / 1200 * std::sin(2 * kPi * 6 * r.t[j]));
                e.push_back(std::fabs(1200 * std::log2(r.f0[j] / truth)));
            }
            std::sort(e.begin(), e.end());
            EXPECT_LT(e[e.size() / 2], 3.2) << fs << " " << f0;
            EXPECT_LT(e.back(), 14.0) << fs << " " << f0;
        }
    }
}

// The difference kernel's AVX2 and plain paths agree bit for bit, for
// shared and per-frame lags and runs of consecutive lags of any length.
TEST(CoreDiff, PathsAgree)
{
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> x(3000);
    for (double& v : x) v = u(gen);
    for (int32_t w : {1, 3, 4, 17, 40}) {
        const int32_t nf = 37, nl = 41;
        std::vector<double> starts(nf), lags(static_cast<size_t>(nl) * nf);
        for (int32_t j = 0; j < nf; j++) starts[j] = 13 * j;
        for (int32_t e = 0; e < nl * nf; e++) lags[e] = e % nl < 30 ? e % nl : (e * 7) % 300;
        for (ptrdiff_t step : {ptrdiff_t(0), ptrdiff_t(nl)}) {
            std::vector<double> d1(static_cast<size_t>(nl) * nf), p1(d1.size()), d2(d1.size()), p2(d1.size());
            lk_diff_path(x.data(), starts.data(), nf, w, lags.data(), step, nl, d1.data(), p1.data(), false);
            lk_diff_path(x.data(), starts.data(), nf, w, lags.data(), step, nl, d2.data(), p2.data(), true);
            EXPECT_TRUE(same_bits(d1, d2)) << w;
            EXPECT_TRUE(same_bits(p1, p2)) << w;
            // The plain loop: each sum from 0 in increasing k.
            for (int32_t j = 0; j < nf; j++)
                for (int32_t i = 0; i < nl; i++) {
                    const double* a = x.data() + static_cast<ptrdiff_t>(starts[j]);
                    const double* b = a + static_cast<ptrdiff_t>(lags[step * j + i]);
                    double sd = 0.0, sp = 0.0;
                    for (int32_t k = 0; k < w; k++) {
                        sd += (a[k] - b[k]) * (a[k] - b[k]);
                        sp += a[k] * a[k] + b[k] * b[k];
                    }
                    ASSERT_EQ(d1[i + nl * j], sd);
                    ASSERT_EQ(p1[i + nl * j], sp);
                }
        }
    }
}

// The harmonic evidence's design at a rate, with the speech range.
lk_geometry harmonic_design(double fs)
{
    lk_options opt;
    lk_default_options(&opt);
    opt.lowest = 60;
    opt.highest = 600;
    lk_error err;
    EXPECT_TRUE(lk_check(static_cast<int64_t>(fs), fs, &opt, lk_face_matlab, &err)) << err.text;
    lk_geometry g;
    lk_make_design(fs, &opt, &g);
    return g;
}

// Harmonics 1 .. of f0 (amplitude 1/h, below 0.45 fs) at the decimated rate.
std::vector<double> sawtooth(double f0, double rate, int32_t n, double phase)
{
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    for (int32_t h = 1; h * f0 < 0.45 * rate; h++)
        for (int32_t k = 0; k < n; k++) x[k] += std::sin(2 * kPi * h * f0 * k / rate + h * phase) / h;
    return x;
}

// The spectra of frames transformed together are the compressed DFT
// magnitudes of each windowed frame relative to their mean over the band;
// they do not depend on which frames share the transform, nor on the path
// (AVX2 or plain loops).
TEST(CoreHarmonic, SpectraAreTheCompressedDftOfEachFrame)
{
    for (double fs : {8000.0, 44100.0}) {
        const lk_geometry g = harmonic_design(fs);
        const lk_harmonic_plan& hp = g.hp;
        ASSERT_GT(hp.nw, 0);
        ASSERT_LE(hp.nw, hp.n);
        std::mt19937 gen(3);
        std::uniform_real_distribution<double> u(-1, 1);
        const int64_t nf = 7;
        std::vector<double> x(static_cast<size_t>(hp.nw) * nf);
        for (double& v : x) v = u(gen);
        std::vector<double> c(static_cast<size_t>(hp.nbins) * nf), c1(static_cast<size_t>(hp.nbins)), ref(c1.size());
        lk_buf work;
        lk_harmonic_spectra(&hp, x.data(), nf, hp.nw, c.data(), &work);
        for (int64_t i = 0; i < nf; i++) {
            const double* xf = x.data() + hp.nw * i;
            for (int32_t b = 0; b < hp.nbins; b++) {
                double re = 0.0, im = 0.0;
                for (int32_t t = 0; t < hp.nw; t++) {
                    re += xf[t] * hp.win[t] * std::cos(2 * kPi * b * t / hp.n);
                    im -= xf[t] * hp.win[t] * std::sin(2 * kPi * b * t / hp.n);
                }
                ref[b] = std::sqrt(std::sqrt(re * re + im * im));
            }
            double mean = 0.0;
            for (int32_t b = 1; b < hp.nbins - 1; b++) mean += ref[b];
            mean = mean / (hp.nbins - 2);
            for (int32_t b = 0; b < hp.nbins; b++) {
                EXPECT_NEAR(c[b + hp.nbins * i], ref[b] / mean, 1e-9) << fs << " " << b;
            }
            lk_harmonic_spectra(&hp, xf, 1, hp.nw, c1.data(), &work);
            EXPECT_TRUE(same_bits(c1, std::vector<double>(c.begin() + hp.nbins * i, c.begin() + hp.nbins * (i + 1))));
        }
        // The AVX2 path and the plain loops agree bit for bit.
        std::vector<double> cp(c.size()), cv(c.size());
        lk_harmonic_spectra_path(&hp, x.data(), nf, hp.nw, cp.data(), &work, false);
        lk_harmonic_spectra_path(&hp, x.data(), nf, hp.nw, cv.data(), &work, true);
        EXPECT_TRUE(same_bits(cp, cv)) << fs;
        EXPECT_TRUE(same_bits(cp, c)) << fs;
    }
}

// A harmonic tone's evidence peaks at its own fundamental, above its octave
// (half the period) and its sub-octaves (twice and three times the
// period), alone and under a weaker competing voice and noise, and its odd
// harmonics show at the fundamental, not at half of it; noise alone gives
// little evidence anywhere.
TEST(CoreHarmonic, ScorePeaksAtTheFundamental)
{
    struct mix {
        double fs, f0, other, noise;
    } cases[] = {
        {8000, 100, 0, 0},    {8000, 150, 0, 0},    {8000, 220, 0, 0},   {8000, 330, 0, 0},
        {44100, 120, 0, 0},   {44100, 260, 0, 0},   {8000, 200, 0, 0.3}, {8000, 120, 173, 0},
        {16000, 210, 131, 0.2}, {44100, 110, 247, 0.2},
    };
    for (const mix& m : cases) {
        const lk_geometry g = harmonic_design(m.fs);
        const lk_harmonic_plan& hp = g.hp;
        const double rate = m.fs / g.q;
        std::vector<double> x = sawtooth(m.f0, rate, hp.nw, 0.3);
        if (m.other > 0) {
            const std::vector<double> y = sawtooth(m.other, rate, hp.nw, 1.1);
            for (int32_t k = 0; k < hp.nw; k++) x[k] += 0.5 * y[k];
        }
        std::mt19937 gen(7);
        std::normal_distribution<double> nd(0.0, 1.0);
        for (double& v : x) v += m.noise * nd(gen);
        std::vector<double> c(static_cast<size_t>(hp.nbins));
        lk_buf work;
        lk_harmonic_spectra(&hp, x.data(), 1, hp.nw, c.data(), &work);
        double odd = 0.0, odd_half = 0.0;
        const double s = lk_harmonic_score(&hp, c.data(), m.f0, &odd);
        EXPECT_GT(s, 0.5) << m.fs << " " << m.f0;
        // The odd harmonics are there at the fundamental, not at its half.
        EXPECT_GT(odd, lk_hodd_hi) << m.fs << " " << m.f0;
        lk_harmonic_score(&hp, c.data(), m.f0 / 2, &odd_half);
        if (m.f0 / 2 >= 60) {
            EXPECT_LT(odd_half, lk_hodd_lo) << m.fs << " " << m.f0;
        }
        for (double r : {2.0, 0.5, 1.0 / 3}) {
            if (m.f0 * r < 60 || m.f0 * r > 600) continue;
            EXPECT_GT(s, lk_harmonic_score(&hp, c.data(), m.f0 * r, nullptr) + 0.2) << m.fs << " " << m.f0 << " " << r;
        }
    }
    const lk_geometry g = harmonic_design(16000);
    std::mt19937 gen(11);
    std::normal_distribution<double> nd(0.0, 1.0);
    std::vector<double> x(static_cast<size_t>(g.hp.nw)), c(static_cast<size_t>(g.hp.nbins));
    for (double& v : x) v = nd(gen);
    lk_buf work;
    lk_harmonic_spectra(&g.hp, x.data(), 1, g.hp.nw, c.data(), &work);
    for (double f0 = 60; f0 <= 600; f0 *= 1.1) EXPECT_LT(std::fabs(lk_harmonic_score(&g.hp, c.data(), f0, nullptr)), 0.5) << f0;
}

} // namespace
