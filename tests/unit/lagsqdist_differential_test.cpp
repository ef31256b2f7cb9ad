// lagsqdist against the plain reference loop, bit for bit, on random signals
// holding NaN, infinities, -0, ties and values of very different size, over
// many lag patterns, block lengths and row counts. The signals are exactly as
// long as the lags need, so a read past their ends shows under a sanitizer.
#include "differential.h"
#include "testing.h"
#include "reference/lagsqdist.h"

#include <algorithm>
#include <random>

using namespace harness;
using namespace lagkit_test;

namespace {

// Lag pairs, one (x offset, y offset) per column.
using Lags = std::vector<std::pair<double, double>>;

struct Pattern {
    const char* what;
    Lags (*make)(std::mt19937& g, int nr);
};

const Pattern patterns[] = {
    {"shared X, consecutive Y", [](std::mt19937&, int nr) {
         Lags l;
         for (int i = 0; i < nr; i++) l.push_back({0, i});
         return l;
     }},
    {"shared X at 5, consecutive Y from 3", [](std::mt19937&, int nr) {
         Lags l;
         for (int i = 0; i < nr; i++) l.push_back({5, 3 + i});
         return l;
     }},
    {"shared Y, consecutive X", [](std::mt19937&, int nr) {
         Lags l;
         for (int i = 0; i < nr; i++) l.push_back({2 + i, 1});
         return l;
     }},
    {"fractional offsets that truncate to a run", [](std::mt19937&, int nr) {
         Lags l;
         for (int i = 0; i < nr; i++) l.push_back({0.75, i + 0.5});
         return l;
     }},
    {"arbitrary offsets", [](std::mt19937& g, int nr) {
         std::uniform_int_distribution<int> o(0, 40);
         Lags l;
         for (int i = 0; i < nr; i++) l.push_back({double(o(g)), double(o(g))});
         return l;
     }},
    {"runs of random length and kind, broken at random", [](std::mt19937& g, int nr) {
         std::uniform_int_distribution<int> len(1, 20), o(0, 30), kind(0, 2);
         Lags l;
         while (int(l.size()) < nr) {
             int n = len(g), k = kind(g), a = o(g), b = o(g);
             for (int i = 0; i < n && int(l.size()) < nr; i++)
                 l.push_back(k == 0 ? std::make_pair(double(a), double(b + i))
                           : k == 1 ? std::make_pair(double(a + i), double(b))
                                    : std::make_pair(double(o(g)), double(o(g))));
         }
         return l;
     }},
    {"the same pair repeated, then descending Y", [](std::mt19937&, int nr) {
         Lags l;
         for (int i = 0; i < nr; i++) l.push_back(i < nr / 2 ? std::make_pair(4.0, 4.0) : std::make_pair(0.0, double(nr - i)));
         return l;
     }},
};

// The module file as shipped, and built with fewer vector paths.
const char* const variants[] = {"lagsqdist", "lagsqdist_noavx2", "lagsqdist_nosimd"};

// Runs one build of the module and the reference loop on the same data and
// compares R bit for bit.
void compare(const char* module, const char* what, const Lags& lags, int n, int mr, bool same_signal, std::mt19937& g, bool specials)
{
    const int nr = int(lags.size());
    int xmax = 0, ymax = 0;
    std::vector<double> lv;
    for (auto& p : lags) {
        xmax = std::max(xmax, int(p.first));
        ymax = std::max(ymax, int(p.second));
        lv.push_back(p.first);
        lv.push_back(p.second);
    }
    const int span = std::max(n, 0) * mr;
    std::vector<double> xv = random_values(g, size_t(std::max(std::max(xmax, ymax) + span, 1)), specials);
    std::vector<double> yv = same_signal ? xv : random_values(g, size_t(ymax + span), specials);
    if (!same_signal) xv.resize(size_t(std::max(xmax + span, 1)));
    if (yv.empty()) yv.push_back(1.0);

    std::vector<double> want(size_t(mr) * nr, 12345.0);
    reference::lagsqdist(xv.data(), yv.data(), want.data(), lv.data(), n, mr, nr);

    Args a;
    a.add(col(xv));
    if (same_signal) a.again(0); else a.add(col(yv));
    a.add(dbl(mr, nr, std::vector<double>(size_t(mr) * nr, NaN))).add(dbl(2, nr, lv)).add(scalar(n));
    Result res = call(module, 0, a.in);
    ASSERT_FALSE(res.failed) << module << ", " << what << ": " << res.error;
    std::vector<double> got = a.arrays[same_signal ? 1 : 2].values();
    if (same_bits(got, want)) return;
    size_t e = 0;
    while (same_bits({got[e]}, {want[e]})) e++;
    ADD_FAILURE() << module << ", " << what << ", N " << n << ", mr " << mr << ", nr " << nr
                  << (same_signal ? ", X = Y" : "") << ": R(" << e % size_t(mr) << ", " << e / size_t(mr)
                  << ") is " << show({got[e]}) << ", the reference gives " << show({want[e]});
}

TEST(LagsqdistDifferential, MatchesTheReferenceOnEveryPattern)
{
    std::mt19937 g(8);
    const int ns[] = {1, 2, 3, 4, 5, 7, 8, 32, 33};
    const int mrs[] = {1, 2, 3, 7, 9, 13};
    const int nrs[] = {1, 3, 4, 7, 17, 38};
    for (const char* m : variants)
        for (const Pattern& p : patterns)
            for (int n : ns)
                for (int mr : mrs)
                    for (int nr : nrs) {
                        Lags l = p.make(g, nr);
                        compare(m, p.what, l, n, mr, (n + mr + nr) % 2 == 0, g, true);
                    }
}

// With finite values only, a sum that is split or reordered gives a
// different double far more often than with NaN and infinities about.
TEST(LagsqdistDifferential, FiniteValuesInTheBenchmarkShape)
{
    std::mt19937 g(44);
    Lags l;
    for (int t = 0; t < 90; t++) l.push_back({0, t});
    for (const char* m : variants)
        for (int n : {1, 32}) compare(m, "(0, tau), tau = 0..89", l, n, 50, true, g, false);
}

// N = 1 with a result of 32 MB or more takes the path whose stores bypass
// the caches; an odd row count leaves columns at every alignment.
TEST(LagsqdistDifferential, SquaresIntoALargeResult)
{
    std::mt19937 g(65537);
    Lags l;
    for (int t = 0; t < 64; t++) l.push_back({0, t});
    compare("lagsqdist", "(0, tau), R 65537x64", l, 1, 65537, true, g, true);
}

TEST(LagsqdistDifferential, EmptyBlocksGiveZeros)
{
    std::mt19937 g(3);
    for (const char* m : variants)
        for (int n : {0, -3}) compare(m, "N <= 0", patterns[0].make(g, 9), n, 5, false, g, true);
}

} // namespace
