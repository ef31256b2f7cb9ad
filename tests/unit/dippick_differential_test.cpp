// dippick and dippick2 against the plain reference loops, bit for bit: every
// build of each module, frames shaped like difference functions and frames of
// random values (ties, plateaus, signed zeros, infinities, NaN), bounds at and
// near the edges (also L >= U), and thresholds of every kind.
#include "differential.h"
#include "reference/dippick.h"
#include "frame.h"

#include <cmath>

using namespace harness;
using namespace lagkit_test;

namespace {

// m-by-n frames: dips of random depth and period under a slope, with a few
// special values, or random mixed values, or few distinct values (ties).
std::vector<double> frames(std::mt19937& g, int m, int n, int kind)
{
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> d(size_t(m) * size_t(n));
    for (int j = 0; j < n; j++) {
        double* x = d.data() + size_t(m) * size_t(j);
        if (kind == 0) {
            const double period = 2 + u(g) * m / 2, depth = u(g);
            for (int r = 0; r < m; r++) {
                x[r] = 1 - depth * std::cos(6.283185307179586 * r / period) + 0.05 * u(g);
                if (u(g) < 0.02) x[r] = NaN;
                else if (u(g) < 0.01) x[r] = -Inf;
                else if (u(g) < 0.02) x[r] = std::floor(x[r] * 4) / 4; // ties
            }
        } else {
            const std::vector<double> v = kind == 1 ? mixed_values(g, size_t(m)) : mixed_values(g, size_t(m), {70, 20, 2, 0, 4});
            std::copy(v.begin(), v.end(), x);
        }
    }
    return d;
}

using Reference = void (*)(const double*, const double*, double*, double, int32_t, int32_t);

void compare(const std::string& name, Reference ref, const std::vector<double>& d, int m, int n, double lo, double hi,
             double t)
{
    const double b[2] = {lo, hi};
    std::vector<double> want(size_t(n), -1.0);
    ref(d.data(), b, want.data(), t, m, n);
    for (const std::string& build : builds(name)) {
        Args a;
        a.add(dbl(size_t(m), size_t(n), d)).add(row({lo, hi})).add(scalar(t));
        Result r = call(build, 1, a.in);
        ASSERT_FALSE(r.failed) << build << ": " << r.error;
        EXPECT_EQ(first_mismatch(r.out[0].values(), want), "")
            << build << ", M " << m << ", N " << n << ", B (" << lo << ", " << hi << "), T " << t;
    }
}

// The valid bound pairs among these for m rows: the edges, pairs with L >= U, and random ones.
std::vector<std::pair<double, double>> bounds(std::mt19937& g, int m)
{
    std::vector<std::pair<double, double>> b = {{0, double(m)}, {1, double(m)}, {2, double(m) - 1}, {3, double(m)},
                                                {4, double(m)}, {5.9, m - 0.5}, {-0.5, double(m)}, {double(m) - 1, double(m)},
                                                {double(m), double(m)}, {double(m) + 3, 2}, {0, 0}, {0, 1},
                                                {double(m) / 2, double(m) / 2}, {0, NaN}};
    std::uniform_int_distribution<int> r(0, m);
    for (int k = 0; k < 4; k++) {
        const int a = r(g), c = r(g);
        b.push_back({double(std::min(a, c)), double(std::max(a, c))});
    }
    std::vector<std::pair<double, double>> valid;
    for (auto p : b)
        if (trunc_to_int(p.first) >= 0 && trunc_to_int(p.second) <= m) valid.push_back(p);
    return valid;
}

struct Picker {
    const char* name;
    Reference ref;
    std::vector<double> thresholds; // besides values taken from the data
};

const Picker pickers[] = {
    {"dippick", reference::dippick, {NaN, Inf, -Inf, 0.0, -0.0, 0.1, 0.5, 1.0, 1e300}},
    {"dippick2", reference::dippick2, {NaN, Inf, -Inf, 0.0, -0.0, 0.1, 0.5, -0.5, 3.0}},
};

TEST(DippickDifferential, MatchesTheReferenceLoops)
{
    std::mt19937 g(882);
    for (const Picker& p : pickers)
        for (int m : {1, 2, 5, 8, 9, 17, 40, 131, 300})
            for (int kind : {0, 1, 2}) {
                const int n = 1 + int(g() % 60);
                const std::vector<double> d = frames(g, m, n, kind);
                std::vector<double> ts = p.thresholds;
                // Thresholds equal to values in the data, so that v < h is
                // decided by ties.
                for (int k = 0; k < 3; k++) ts.push_back(d[g() % d.size()]);
                for (auto [lo, hi] : bounds(g, m))
                    for (double t : ts) compare(p.name, p.ref, d, m, n, lo, hi, t);
            }
}

// Frames built so that every event of the search falls on every row, and
// so at every position in a block of rows and at every block boundary:
// columns c = 0..m-1 each hold, on a slowly falling slope well above T, a
// valley whose floor is at row c, with a variant per group of columns: a
// floor of one row, a tie on the floor (also -0 beside +0), a NaN in the
// valley, a deeper value in the last row before the one where the first dip
// ends the search (c + c/2) or in that row itself, a tie with the floor in
// that last row (which moves the end out to a deeper value 17 rows on), or
// only a NaN at row c (the first value when L = c).
std::vector<double> valley_frames(int m, int variants)
{
    std::vector<double> d;
    for (int v = 0; v < variants; v++)
        for (int c = 0; c < m; c++) {
            std::vector<double> x(static_cast<size_t>(m));
            for (int r = 0; r < m; r++) x[r] = 10 - 0.01 * r;
            auto put = [&](int r, double value) {
                if (r >= 0 && r < m) x[r] = value;
            };
            if (v == 5) {
                put(c, NaN);
            } else {
                for (int r = c - 3; r <= c + 3; r++) put(r, 1.0 + 0.125 * std::abs(r - c));
                put(c, v == 2 ? -0.0 : 1.0);
                if (v == 1) put(c + 1, 1.0);
                if (v == 2) put(c + 2, 0.0);
                if (v == 3) put(c - 1, NaN);
                if (v == 4) {
                    put(c + c / 2 - 1, 0.5);
                    put(c + c / 2 + 7, 0.25);
                }
                if (v == 6) {
                    put(c + c / 2 - 1, 1.0);
                    put(c + c / 2 + 16, 0.25);
                }
                if (v == 7) put(c + c / 2, 0.5);
            }
            d.insert(d.end(), x.begin(), x.end());
        }
    return d;
}

TEST(DippickDifferential, EventsAtEveryRowOfABlock)
{
    const int variants = 8;
    for (int m : {20, 33, 50, 64, 97}) {
        const std::vector<double> d = valley_frames(m, variants);
        const int n = m * variants;
        for (int lo : {0, 4, 17, 32, 33})
            for (int hi : {m, m - 1, lo + 16, lo + 17})
                if (lo <= hi && hi <= m) {
                    // dippick: T above, at and below the floor of 1;
                    // dippick2: the same thresholds over the column's minimum.
                    for (double t : {1.5, 1.0}) compare("dippick", reference::dippick, d, m, n, lo, hi, t);
                    for (double t : {0.5, 0.0, 2.0}) compare("dippick2", reference::dippick2, d, m, n, lo, hi, t);
                }
    }
}

// The benchmark's shape: 882 lags by many frames, bounds (20, 882).
TEST(DippickDifferential, DifferenceFunctionFrames)
{
    std::mt19937 g(1378);
    const std::vector<double> d = frames(g, 882, 200, 0);
    for (const Picker& p : pickers)
        for (double t : {0.1, 0.3, 1.0}) compare(p.name, p.ref, d, 882, 200, 20, 882, t);
}

} // namespace
