// fracsample against the plain reference loop, bit for bit: every build of
// the module, series of 2 samples and more, positions inside, on whole
// samples, at and around both ends, far outside, -0, NaN, infinities and
// positions beyond the 32-bit range, over samples with special values too;
// runs of inner positions with one other position at every place of a run;
// X and IDX on the same storage, or overlapping in part.
#include "differential.h"
#include "reference/fracsample.h"

#include <algorithm>

using namespace harness;
using namespace lagkit_test;

namespace {

std::vector<double> positions(std::mt19937& g, int m, size_t k)
{
    const double last = m - 1;
    const double edges[] = {0.0, -0.0, last, last - 1e-12, last - 0.5, last + 1e-12, -1e-300, 0.5, -0.5, 1.0,
                            last - 1, NaN, Inf, -Inf, 1e300, -1e300, 2147483648.0, 4294967296.5, -2147483649.0};
    std::uniform_real_distribution<double> inside(-2, last + 2), far(-1e6, 1e6);
    std::uniform_int_distribution<int> kind(0, 9), whole(-2, m + 1);
    std::uniform_int_distribution<size_t> edge(0, std::size(edges) - 1);
    std::vector<double> p(k);
    for (double& v : p) {
        const int c = kind(g);
        v = c < 5 ? inside(g) : c < 7 ? edges[edge(g)] : c < 8 ? whole(g) : c < 9 ? far(g) : inside(g) * 1e-3;
    }
    return p;
}

TEST(FracsampleDifferential, MatchesTheReferenceLoop)
{
    std::mt19937 g(1083);
    for (int m : {2, 3, 4, 5, 9, 100, 4097})
        for (int kind : {0, 1, 2})
            for (size_t k : {0, 1, 3, 4, 5, 8, 9, 1000}) {
                // Kind 2: mostly signed zeros, where the sign of a zero step shows.
                const std::vector<double> x = kind == 0 ? mixed_values(g, size_t(m), {0, 0, 0, 0, 0})
                                            : kind == 1 ? mixed_values(g, size_t(m))
                                                        : mixed_values(g, size_t(m), {10, 0, 0, 0, 45});
                const std::vector<double> p = positions(g, m, k);
                std::vector<double> want = p;
                reference::fracsample(x.data(), want.data(), m, int32_t(k));
                for (const std::string& build : builds("fracsample")) {
                    Args a;
                    a.add(col(x)).add(dbl(k, 1, p));
                    Result r = call(build, 0, a.in);
                    ASSERT_FALSE(r.failed) << build << ": " << r.error;
                    EXPECT_EQ(first_mismatch(a.arrays[1].values(), want), "") << build << ", M " << m << ", K " << k;
                }
            }
}

// Every build against the reference on x and the positions p; k is p's size.
void expect_reference(const std::vector<double>& x, const std::vector<double>& p, const std::string& what)
{
    std::vector<double> want = p;
    reference::fracsample(x.data(), want.data(), int32_t(x.size()), int32_t(p.size()));
    for (const std::string& build : builds("fracsample")) {
        Args a;
        a.add(col(x)).add(dbl(p.size(), 1, p));
        Result r = call(build, 0, a.in);
        ASSERT_FALSE(r.failed) << build << ": " << r.error;
        EXPECT_EQ(first_mismatch(a.arrays[1].values(), want), "") << build << ", " << what;
    }
}

// Positions strictly inside 0 .. m-1 take a shorter way when a whole run of
// them is inside: one position of another kind at each place of the run, and
// counts around the run and vector lengths, must still give the reference.
TEST(FracsampleDifferential, OnePositionOfEachKindAtEveryPlaceAmongInnerOnes)
{
    std::mt19937 g(1084);
    for (int m : {2, 3, 7, 1000})
        for (bool ends : {false, true}) {
            const double last = m - 1;
            const double odd[] = {0.0, -0.0, last, std::nextafter(last, 0.0), std::nextafter(last, 1e9), last + 0.5,
                                  -1e-300, -0.5, -1.0, NaN, Inf, -Inf, 1e300, -1e300, 2147483648.0, 2147483647.5,
                                  -2147483648.5, 4294967296.5};
            std::uniform_real_distribution<double> inner(0, last);
            // Also a series whose last step is infinite and ends on -0: a sample
            // read past either end would change the value at the ends.
            std::vector<double> x = mixed_values(g, size_t(m), {20, 0, 0, 0, 10});
            if (ends) {
                x[size_t(m) - 2] = Inf;
                x[size_t(m) - 1] = -0.0;
            }
            for (size_t k : {15, 16, 17, 19, 20, 32, 35, 48}) {
                const std::string mk = "M " + std::to_string(m) + ", K " + std::to_string(k);
                std::vector<double> p(k);
                for (double& v : p) v = inner(g);
                expect_reference(x, p, mk + ", all inner");
                for (double o : odd)
                    for (size_t at = 0; at < k; at++) {
                        std::vector<double> q = p;
                        q[at] = o;
                        expect_reference(x, q, mk + ", " + show({o}) + " at " + std::to_string(at));
                    }
            }
        }
}

// X and IDX the same matrix: each element is read and written before the
// next one is read, so later positions see the values written before them.
TEST(FracsampleDifferential, XAndIdxOnTheSameStorage)
{
    std::mt19937 g(1085);
    for (int m : {2, 3, 16, 40, 1000}) {
        std::uniform_real_distribution<double> u(-1, m);
        std::vector<double> v(static_cast<size_t>(m));
        for (double& e : v) e = u(g);
        std::vector<double> want = v;
        reference::fracsample(want.data(), want.data(), m, m);
        for (const std::string& build : builds("fracsample")) {
            Array a = col(v);
            Array same = shared(a);
            Result r = call(build, 0, {a.get(), same.get()});
            ASSERT_FALSE(r.failed) << build << ": " << r.error;
            EXPECT_EQ(first_mismatch(a.values(), want), "") << build << ", M " << m;
        }
    }
}

// X and IDX views into one buffer that overlap in part, either one first,
// with the later one ending at the buffer's end: the element-by-element
// meaning holds (a sample read after its element was written gives the new
// value), and nothing outside the two views changes. Long enough for the
// vector path, which must not run on overlapping views.
TEST(FracsampleDifferential, XAndIdxOverlappingInPart)
{
    std::mt19937 g(1086);
    struct {
        size_t m, k, x_at, idx_at;
    } table[] = {
        {6, 6, 0, 4},     // the end of X is the start of IDX
        {7, 6, 3, 0},     // the end of IDX is the start of X
        {40, 40, 0, 20},  // half of each
        {40, 48, 8, 0},   // X inside IDX
        {40, 20, 0, 10},  // IDX inside X
        {2, 33, 1, 0},    // two samples inside a long IDX
    };
    for (auto& t : table) {
        // Two elements before the views; the one that ends later ends the buffer.
        const size_t x_at = t.x_at + 2, idx_at = t.idx_at + 2;
        std::uniform_real_distribution<double> u(-2, double(t.m) + 1);
        std::vector<double> buffer(std::max(x_at + t.m, idx_at + t.k));
        for (double& e : buffer) e = u(g);
        std::vector<double> want = buffer;
        reference::fracsample(want.data() + x_at, want.data() + idx_at, int32_t(t.m), int32_t(t.k));
        for (const std::string& build : builds("fracsample")) {
            Array all = col(buffer);
            Array x = view(all, x_at, t.m, 1), idx = view(all, idx_at, t.k, 1);
            Result r = call(build, 0, {x.get(), idx.get()});
            ASSERT_FALSE(r.failed) << build << ": " << r.error;
            EXPECT_EQ(first_mismatch(all.values(), want), "")
                << build << ", M " << t.m << " at " << x_at << ", K " << t.k << " at " << idx_at;
        }
    }
}

} // namespace
