// spanlow against the plain reference scan, bit for bit: every build of the
// module, rows of many lengths (short windows, and long ones that go through
// the block table), widths of every kind alone and mixed per element, and
// values with ties, signed zeros, infinities and NaN, also in whole blocks.
#include "differential.h"
#include "reference/spanlow.h"

using namespace harness;
using namespace lagkit_test;

namespace {

// Values that are not a plain mix: runs that fill whole blocks.
std::vector<double> runs(std::mt19937& g, size_t n, double a, double b)
{
    std::uniform_int_distribution<int> len(1, 90), coin(0, 2);
    std::vector<double> v;
    while (v.size() < n) {
        const int l = len(g), c = coin(g);
        for (int k = 0; k < l && v.size() < n; k++)
            v.push_back(c == 0 ? a : c == 1 ? b : double(g() % 5));
    }
    return v;
}

struct Values {
    const char* what;
    std::vector<double> (*make)(std::mt19937& g, size_t n);
};

const Values value_kinds[] = {
    {"mixed", [](std::mt19937& g, size_t n) { return mixed_values(g, n); }},
    {"distinct finite", [](std::mt19937& g, size_t n) { return mixed_values(g, n, {0, 0, 0, 0, 0}); }},
    {"few values, signed zeros", [](std::mt19937& g, size_t n) { return mixed_values(g, n, {60, 10, 0, 0, 15}); }},
    {"runs of NaN", [](std::mt19937& g, size_t n) { return runs(g, n, NaN, -Inf); }},
    {"runs of -0 and +0", [](std::mt19937& g, size_t n) { return runs(g, n, -0.0, 0.0); }},
    {"all NaN", [](std::mt19937&, size_t n) { return std::vector<double>(n, NaN); }},
    {"NaN filling two blocks of 16 in four", [](std::mt19937& g, size_t n) {
         std::vector<double> v = mixed_values(g, n, {20, 5, 0, 2, 5});
         for (size_t i = 0; i < n; i++)
             if ((i / 16) % 4 == 1 || (i / 16) % 4 == 2) v[i] = NaN;
         return v;
     }},
    {"all equal", [](std::mt19937&, size_t n) { return std::vector<double>(n, 2.5); }},
    {"descending", [](std::mt19937&, size_t n) {
         std::vector<double> v(n);
         for (size_t i = 0; i < n; i++) v[i] = double(n - i);
         return v;
     }},
};

// Widths that are not whole numbers or not in range.
const double odd_widths[] = {NaN, Inf, -Inf, 0.7, 2.9, -0.5, -3, 1e10, 2147483647.0, -2147483648.0, -2147483647.0};

std::vector<std::vector<double>> width_sets(std::mt19937& g, size_t n)
{
    std::vector<std::vector<double>> sets;
    const double dn = double(n);
    for (double w : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 8.0, 31.0, 32.0, 63.0, 64.0, 65.0, 66.0, 127.0, 200.0, dn,
                     2 * dn, 2 * dn + 1})
        sets.push_back(std::vector<double>(n, w));
    for (double w : odd_widths) sets.push_back(std::vector<double>(n, w));
    std::uniform_int_distribution<int> kind(0, 3), any(-5, int(2 * n + 5)), shortw(0, 70);
    std::uniform_int_distribution<size_t> odd(0, std::size(odd_widths) - 1);
    for (int r = 0; r < 3; r++) {
        std::vector<double> w(n);
        for (double& v : w) {
            const int k = kind(g);
            v = k == 0 ? any(g) : k == 1 ? shortw(g) : k == 2 ? odd_widths[odd(g)] : any(g) + 0.5;
        }
        sets.push_back(w);
    }
    return sets;
}

// Every build against the reference on one row and its widths.
void compare(const char* what, const std::vector<double>& x, const std::vector<double>& w)
{
    std::vector<double> want(x.size(), -1.0);
    reference::spanlow(x.data(), w.data(), want.data(), int32_t(x.size()));
    for (const std::string& build : builds("spanlow")) {
        Args a;
        a.add(row(x)).add(row(w));
        Result r = call(build, 1, a.in);
        ASSERT_FALSE(r.failed) << build << ": " << r.error;
        const std::string bad = first_mismatch(r.out[0].values(), want);
        EXPECT_EQ(bad, "") << build << ", " << what << ", N " << x.size() << ", width of that element "
                           << (bad.empty() ? 0.0 : w[std::stoul(bad.substr(8))]);
        EXPECT_EQ(r.report.blocks_released, r.report.blocks_allocated) << build;
    }
}

TEST(SpanlowDifferential, MatchesTheReferenceScan)
{
    std::mt19937 g(52);
    for (size_t n : {2, 3, 5, 17, 63, 64, 65, 100, 257, 1000, 2053})
        for (const Values& v : value_kinds) {
            const std::vector<double> x = v.make(g, n);
            for (const std::vector<double>& w : width_sets(g, n)) compare(v.what, x, w);
        }
}

// Long windows of one width are answered sixteen elements at a time. Every
// width from 32 to 48 (each lane of the sixteen where the run of full blocks
// gets one longer), a few longer ones, widths near N (windows held at one or
// both ends of the row), and runs of one width broken at every offset, on
// rows whose lengths are not a multiple of sixteen.
TEST(SpanlowDifferential, SixteenElementsOfOneWidth)
{
    std::mt19937 g(16);
    for (size_t n : {97, 256, 1001}) {
        const double dn = double(n);
        std::vector<double> widths;
        for (int w = 32; w <= 48; w++) widths.push_back(w);
        for (double w : {64.0, 96.0}) widths.push_back(w);
        for (double w : {dn - 17, dn - 1, dn, dn + 1, dn + 15, dn + 16, 2 * dn - 33, 2 * dn - 32, 2 * dn})
            widths.push_back(w);
        std::vector<std::vector<double>> sets;
        for (double w : widths) sets.push_back(std::vector<double>(n, w));
        std::uniform_int_distribution<size_t> pick(0, widths.size() - 1);
        std::uniform_int_distribution<int> len(1, 40);
        for (int r = 0; r < 4; r++) {
            std::vector<double> w;
            while (w.size() < n) {
                const double v = widths[pick(g)];
                for (int k = len(g); k > 0 && w.size() < n; k--) w.push_back(v);
            }
            sets.push_back(w);
        }
        for (const Values& v : value_kinds) {
            const std::vector<double> x = v.make(g, n);
            for (const std::vector<double>& w : sets) compare(v.what, x, w);
        }
    }
}

// Long windows whose width changes at every element are answered one by one,
// from scans of the two end pieces beside the full blocks: widths that rise
// or fall by one per element put each window end at every offset within a
// block, ends on a block boundary (an empty last piece) included.
TEST(SpanlowDifferential, LongWindowsOfChangingWidths)
{
    std::mt19937 g(33);
    for (size_t n : {100, 515}) {
        std::vector<std::vector<double>> sets;
        for (int step : {1, -1, 3}) {
            std::vector<double> w(n);
            for (size_t i = 0; i < n; i++) w[i] = 32 + double((int(i) * step % 70 + 70) % 70);
            sets.push_back(w);
        }
        for (const Values& v : value_kinds) {
            const std::vector<double> x = v.make(g, n);
            for (const std::vector<double>& w : sets) compare(v.what, x, w);
        }
    }
}

// A row of audio length with the benchmark's widths, where the block table
// has many levels.
TEST(SpanlowDifferential, LongRow)
{
    std::mt19937 g(44100);
    const size_t n = 44101;
    std::vector<double> x = mixed_values(g, n, {5, 5, 1, 0, 1});
    for (double w : {3.0, 200.0, 4000.0, 40000.0}) compare("long row", x, std::vector<double>(n, w));
}

} // namespace
