// framediff against the plain reference loop, bit for bit, on random signals
// holding NaN, infinities, -0, ties and values of very different size, over
// lag patterns shared by every frame or given per frame, window lengths and
// frame counts, and with the work shared among threads. The signals are
// exactly as long as the frames need, so a read past the end shows under a
// sanitizer.
#include "differential.h"
#include "testing.h"
#include "reference/framediff.h"

#include <algorithm>
#include <cstdlib>
#include <random>

using namespace harness;
using namespace lagkit_test;

namespace {

// The lags of a call: nl values (one column) or nl*nf (a column per frame).
struct Pattern {
    const char* what;
    bool per_frame;
    std::vector<double> (*make)(std::mt19937& g, int nl, int nf);
};

std::vector<double> consecutive_from(int first, int nl)
{
    std::vector<double> l;
    for (int i = 0; i < nl; i++) l.push_back(first + i);
    return l;
}

const Pattern patterns[] = {
    {"shared, consecutive from 0", false, [](std::mt19937&, int nl, int) { return consecutive_from(0, nl); }},
    {"shared, consecutive from 37", false, [](std::mt19937&, int nl, int) { return consecutive_from(37, nl); }},
    {"shared, arbitrary", false, [](std::mt19937& g, int nl, int) {
         std::uniform_int_distribution<int> o(0, 60);
         std::vector<double> l;
         for (int i = 0; i < nl; i++) l.push_back(o(g));
         return l;
     }},
    {"shared, descending with repeats", false, [](std::mt19937&, int nl, int) {
         std::vector<double> l;
         for (int i = 0; i < nl; i++) l.push_back((nl - i) / 2);
         return l;
     }},
    {"per frame, a consecutive run at its own place", true, [](std::mt19937& g, int nl, int nf) {
         std::uniform_int_distribution<int> o(0, 50);
         std::vector<double> l;
         for (int j = 0; j < nf; j++) {
             const int first = o(g);
             for (int i = 0; i < nl; i++) l.push_back(first + i);
         }
         return l;
     }},
    {"per frame, runs broken at random", true, [](std::mt19937& g, int nl, int nf) {
         std::uniform_int_distribution<int> o(0, 50), len(1, 9);
         std::vector<double> l;
         for (int j = 0; j < nf; j++) {
             int i = 0;
             while (i < nl) {
                 const int first = o(g), n = len(g);
                 for (int t = 0; t < n && i < nl; t++, i++) l.push_back(first + t);
             }
         }
         return l;
     }},
    {"per frame, arbitrary", true, [](std::mt19937& g, int nl, int nf) {
         std::uniform_int_distribution<int> o(0, 70);
         std::vector<double> l;
         for (int t = 0; t < nl * nf; t++) l.push_back(o(g));
         return l;
     }},
};

struct Case {
    std::vector<double> x, starts, lags;
    int w = 1, nl = 0, nf = 0;
    bool per_frame = false;
};

// Frames at random starts (sometimes overlapping, sometimes repeated); the
// signal ends exactly where the farthest lagged window ends.
Case make_case(std::mt19937& g, const Pattern& p, int nl, int nf, int w, bool specials)
{
    Case c;
    c.w = w;
    c.nl = nl;
    c.nf = nf;
    c.per_frame = p.per_frame;
    c.lags = p.make(g, nl, nf);
    std::uniform_int_distribution<int> hop(0, 2 * w + 3);
    int s = 0;
    int64_t end = 0;
    for (int j = 0; j < nf; j++) {
        c.starts.push_back(s);
        for (int i = 0; i < nl; i++)
            end = std::max<int64_t>(end, s + int64_t(c.lags[p.per_frame ? size_t(nl) * j + i : size_t(i)]) + w);
        s += hop(g);
    }
    c.x = random_values(g, size_t(std::max<int64_t>(end, 1)), specials);
    return c;
}

// Runs one build with nlhs outputs and the reference loop on the same case
// and compares D (and P) bit for bit.
void compare(const std::string& module, const std::string& what, const Case& c, int nlhs)
{
    std::vector<double> want_d(size_t(c.nl) * c.nf), want_p(want_d.size());
    reference::framediff(c.x.data(), c.starts.data(), c.nf, c.w, c.lags.data(), c.nl, c.per_frame, want_d.data(),
                         want_p.data());

    Args a = Args::of(col(c.x), row(c.starts), scalar(c.w), dbl(size_t(c.nl), c.per_frame ? size_t(c.nf) : 1, c.lags));
    lkh_set_output_sentinel(1);
    Result r = call(module, nlhs, a.in);
    lkh_set_output_sentinel(0);
    const std::string where = module + ", " + what + ", W " + std::to_string(c.w) + ", NL " + std::to_string(c.nl) +
                              ", NF " + std::to_string(c.nf) + ", nlhs " + std::to_string(nlhs);
    ASSERT_FALSE(r.failed) << where << ": " << r.error;
    ASSERT_TRUE(r.out[0]) << where;
    EXPECT_EQ(first_difference(r.out[0].values(), want_d, size_t(c.nl)), "") << where << ": D";
    if (nlhs == 2) {
        ASSERT_TRUE(r.out[1]) << where;
        EXPECT_EQ(first_difference(r.out[1].values(), want_p, size_t(c.nl)), "") << where << ": P";
    }
}

TEST(FramediffDifferential, MatchesTheReferenceOnEveryPattern)
{
    std::mt19937 g(16);
    const int ws[] = {1, 2, 3, 4, 5, 7, 8, 33};
    const int nls[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33};
    const int nfs[] = {1, 2, 3, 5};
    for (const std::string& m : builds("framediff"))
        for (const Pattern& p : patterns)
            for (int w : ws)
                for (int nl : nls)
                    for (int nf : nfs)
                        compare(m, p.what, make_case(g, p, nl, nf, w, true), 1 + (w + nl + nf) % 2);
}

// With finite values only, a sum that is split or reordered gives a
// different double far more often than with NaN and infinities about. The
// shapes of the tracker's calls: many frames, a window of hundreds of samples.
TEST(FramediffDifferential, FiniteValuesInTheTrackerShape)
{
    std::mt19937 g(441);
    for (const std::string& m : builds("framediff"))
        for (const Pattern& p : patterns) {
            compare(m, p.what, make_case(g, p, 61, 23, 227, false), 2);
            compare(m, p.what, make_case(g, p, 6, 40, 130, false), 1);
        }
}

// Sets LAGKIT_THREADS for the life of the object, and restores it.
struct Threads {
    std::string old;
    bool had;
    explicit Threads(const char* v)
    {
        const char* o = std::getenv("LAGKIT_THREADS");
        had = o != nullptr;
        if (had) old = o;
        set(v);
    }
    ~Threads()
    {
        if (had) set(old.c_str());
        else set(nullptr);
    }
    static void set(const char* v)
    {
#ifdef _WIN32
        _putenv_s("LAGKIT_THREADS", v ? v : "");
#else
        if (v) setenv("LAGKIT_THREADS", v, 1);
        else unsetenv("LAGKIT_THREADS");
#endif
    }
};

// Calls large enough to be shared among threads give the reference's results
// whatever the number of threads, including more threads than frames and
// settings that are not a count (which leave the default).
TEST(FramediffDifferential, SameResultsWhateverTheThreadCount)
{
    std::mt19937 g(2026);
    const Case shared = make_case(g, patterns[0], 64, 301, 257, true);
    const Case per_frame = make_case(g, patterns[5], 37, 203, 401, true);
    const Case few_frames = make_case(g, patterns[2], 300, 3, 3001, false);
    for (const char* t : {"1", "2", "3", "8", "64", "0", "x", ""}) {
        Threads set(t);
        for (const std::string& m : builds("framediff")) {
            compare(m, std::string("LAGKIT_THREADS=") + t + ", shared lags", shared, 2);
            compare(m, std::string("LAGKIT_THREADS=") + t + ", lags per frame", per_frame, 1);
            compare(m, std::string("LAGKIT_THREADS=") + t + ", 3 frames", few_frames, 2);
        }
    }
}

} // namespace
