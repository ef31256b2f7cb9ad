// framepath on the stand-in host: every check in order with its message,
// worked examples computed by hand, the output slots, and the reference loop
// on random candidates with ties and missing candidates.
#include "testing.h"
#include "reference/framepath.h"

#include <random>

using namespace harness;
using namespace lagkit_test;

namespace {

const std::string mod = "framepath";
// One past the largest signed 32-bit integer, so a dimension of this size can't be held in an int.
const size_t big = size_t(1) << 31;

// Two candidates over two frames (the first worked example): passes every check.
Args valid(Array v = dbl(2, 2, {1, 0, 1, 0.8}), Array ll = dbl(2, 2, {0, 1, 1, 1}), Array u = row({0, 0}),
           Array jump = scalar(1), Array vuc = scalar(0.5))
{
    // The parameters are taken by value and moved in the module's input order: V, LL, U, JUMP,
    // VUC. Defaults can be left out from the end alone, so a case that changes VUC has to spell
    // out the four before it.
    return Args::of(std::move(v), std::move(ll), std::move(u), std::move(jump), std::move(vuc));
}

// These four texts are expected by several cases each; the other messages stand in their rows.
const char* const u_msg = "FRAMEPATH: U should be a vector with one element per column of V";
const char* const jump_msg = "FRAMEPATH: JUMP should be a finite scalar of at least 0";
const char* const v_msg = "FRAMEPATH: V should hold finite values or -Inf";
const char* const ll_msg = "FRAMEPATH: LL should be finite where V is finite";

// Rows with two faults pin the order of the checks. Six inputs with three outputs must report the
// inputs, three outputs with an int8 V must report the outputs, and a complex V with a single LL
// must report V. The arguments are built by lambdas, so no array exists until its case runs.
std::vector<CheckCase> checks()
{
    return {
        {"no inputs", [] { return Args{}; }, "FRAMEPATH takes 5 input arguments", "", 1},
        {"four inputs", [] { Args a = valid(); a.in.pop_back(); return a; }, "FRAMEPATH takes 5 input arguments", "", 1},
        {"six inputs, three outputs", [] { Args a = valid(); a.add(scalar(0)); return a; },
         "FRAMEPATH takes 5 input arguments", "", 3},
        {"three outputs, V int8", [] { return valid(of_class(lkh_int8, 2, 2)); },
         "FRAMEPATH allows at most 2 output arguments", "", 3},
        {"V int8", [] { return valid(of_class(lkh_int8, 2, 2)); }, "FRAMEPATH: V should be doubles", "", 1},
        {"V complex, LL single", [] { return valid(complex_dbl(2, 2), of_class(lkh_single, 2, 2)); },
         "FRAMEPATH: V should be doubles", "", 0},
        {"LL sparse", [] { return valid(dbl(2, 2, {1, 0, 1, 0.8}), sparse(2, 2, 1)); }, "FRAMEPATH: LL should be doubles",
         "", 1},
        {"U logical", [] { return valid(dbl(2, 2, {1, 0, 1, 0.8}), dbl(2, 2), of_class(lkh_logical, 1, 2)); },
         "FRAMEPATH: U should be doubles", "", 1},
        {"JUMP char", [] { return valid(dbl(2, 2, {1, 0, 1, 0.8}), dbl(2, 2), row({0, 0}), of_class(lkh_char, 1, 1)); },
         "FRAMEPATH: JUMP should be doubles", "", 2},
        {"VUC complex", [] {
             // The four arguments before VUC are valid, so its class is the first thing that can
             // be refused.
             return valid(dbl(2, 2, {1, 0, 1, 0.8}), dbl(2, 2), row({0, 0}), scalar(1), complex_dbl(1, 1, {1}));
         }, "FRAMEPATH: VUC should be doubles", "", 1},
        {"V reports 2^31 rows", [] { return valid(reported(big, 2)); }, "FRAMEPATH: matrix too large", "", 1},
        {"VUC reports 2^32 + 1 columns", [] {
             // Cut to 32 bits, 2^32 + 1 columns would read as 1 and VUC would pass for a scalar.
             // The case fails if sizes are narrowed before they are checked.
             return valid(dbl(2, 2, {1, 0, 1, 0.8}), dbl(2, 2), row({0, 0}), scalar(1), reported(1, past32(1)));
         }, "FRAMEPATH: matrix too large", "", 1},
        {"V 1-by-2^30: the forward scores would hold 2^31", [] { return valid(reported(1, size_t(1) << 30)); },
         "FRAMEPATH: matrix too large", "", 1},
        {"LL transposed", [] { return valid(dbl(2, 3), dbl(3, 2)); }, "FRAMEPATH: LL should be the size of V", "", 1},
        {"LL one column short", [] { return valid(dbl(2, 2), dbl(2, 1)); }, "FRAMEPATH: LL should be the size of V", "", 1},
        {"U 2-by-2 for 4 frames", [] { return valid(dbl(1, 4), dbl(1, 4), dbl(2, 2)); }, u_msg, "", 1},
        {"U with 3 elements for 2 frames", [] { return valid(dbl(2, 2), dbl(2, 2), col({0, 0, 0})); }, u_msg, "", 1},
        {"U empty for 2 frames", [] { return valid(dbl(2, 2), dbl(2, 2), dbl(0, 0)); }, u_msg, "", 1},
        {"JUMP 1-by-2", [] { return valid(dbl(2, 2), dbl(2, 2), row({0, 0}), row({1, 1})); }, jump_msg, "", 1},
        {"JUMP empty", [] { return valid(dbl(2, 2), dbl(2, 2), row({0, 0}), dbl(0, 0)); }, jump_msg, "", 1},
        {"JUMP -1", [] { return valid(dbl(2, 2), dbl(2, 2), row({0, 0}), scalar(-1)); }, jump_msg, "", 1},
        {"JUMP NaN", [] { return valid(dbl(2, 2), dbl(2, 2), row({0, 0}), scalar(NaN)); }, jump_msg, "", 1},
        {"JUMP Inf", [] { return valid(dbl(2, 2), dbl(2, 2), row({0, 0}), scalar(Inf)); }, jump_msg, "", 1},
        {"VUC -0.1", [] { return valid(dbl(2, 2), dbl(2, 2), row({0, 0}), scalar(1), scalar(-0.1)); },
         "FRAMEPATH: VUC should be a finite scalar of at least 0", "", 1},
        {"V NaN", [] { return valid(dbl(2, 2, {1, 0, NaN, 0})); }, v_msg, "", 1},
        {"V +Inf, LL NaN: V first", [] { return valid(dbl(2, 2, {1, 0, 0, Inf}), dbl(2, 2, {NaN})); }, v_msg, "", 1},
        {"LL NaN where V is finite", [] { return valid(dbl(2, 2, {1, 0, 1, 0.8}), dbl(2, 2, {0, 0, 0, NaN})); }, ll_msg,
         "", 1},
        {"LL -Inf where V is finite", [] { return valid(dbl(2, 2, {1, 0, 1, 0.8}), dbl(2, 2, {-Inf})); }, ll_msg, "", 1},
        {"U NaN", [] { return valid(dbl(2, 2, {1, 0, 1, 0.8}), dbl(2, 2), row({0, NaN})); }, "FRAMEPATH: U should be finite",
         "", 1},
        {"V all 1e308: the path's sums would overflow", [] { return valid(dbl(2, 2, {1e308, 1e308, 1e308, 1e308})); },
         "FRAMEPATH: V, U, LL, JUMP and VUC too large: the path's sums would overflow", "", 1},
        {"U -1e308 over 3 frames", [] { return valid(dbl(1, 3, {0, 0, 0}), dbl(1, 3), row({-1e308, 0, 0})); },
         "FRAMEPATH: V, U, LL, JUMP and VUC too large: the path's sums would overflow", "", 1},
        {"log-periods 1e300 apart at JUMP 1e10", [] {
             // The cost of this change is 1e10 times 1e300, or 1e310, beyond the largest double of
             // about 1.8e308, although each input is finite. In the row before this one no real
             // path sum overflows, as -1e308 + 0 + 0 is finite. The refusal there has to come from
             // a bound wider than the sums themselves.
             return valid(dbl(1, 2, {0, 0}), dbl(1, 2, {-5e299, 5e299}), row({0, 0}), scalar(1e10));
         },
         "FRAMEPATH: V, U, LL, JUMP and VUC too large: the path's sums would overflow", "", 1},
        {"U -Inf", [] { return valid(dbl(2, 2, {1, 0, 1, 0.8}), dbl(2, 2), row({-Inf, 0})); }, "FRAMEPATH: U should be finite",
         "", 1},
    };
}

TEST(Framepath, ChecksInOrderWithTheirMessages)
{
    for (const CheckCase& c : checks()) {
        expect_failure(mod, c);
        // The arguments are built anew for a second call, whose report is read here.
        Args a = c.args();
        Result r = call(mod, c.nlhs, a.in);
        // Nothing may be created or allocated until every check has passed, so a check added after
        // the first allocation breaks these two expectations.
        EXPECT_EQ(r.report.matrices_created, 0) << c.what << ": created before failing";
        EXPECT_EQ(r.report.blocks_allocated, 0) << c.what << ": allocated before failing";
    }
}

// Both outputs of one call. For each frame, b holds the chosen candidate counted from 1, or 0 for
// unvoiced, and score holds the best total of a path voiced there less the best total of a path
// unvoiced there.
struct Path {
    // The zeros make an empty Path 0-by-0, which can't pass for a result: even without frames the
    // outputs have one row.
    size_t m = 0, n = 0;
    std::vector<double> b, score;
};

// Calls with nlhs 2, every output element starting as the sentinel; no
// input may change and the scratch blocks are released.
Path run(const Args& a)
{
    auto before = a.snapshot();
    // With the sentinel on, an element the module forgets to write shows up. A created matrix is
    // otherwise filled with zeros, and a 0 in b would read as a valid unvoiced frame.
    lkh_set_output_sentinel(1);
    Result r = call(mod, 2, a.in);
    // The setting belongs to the host and outlasts the call, so it is put back before the checks
    // and before the early return.
    lkh_set_output_sentinel(0);
    // EXPECT is used because ASSERT returns without a value, which a function returning Path can't
    // do.
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(a.snapshot(), before) << "an input changed";
    EXPECT_EQ(r.report.blocks_released, r.report.blocks_allocated);
    // An empty slot has no size or values to read, so this must come before the comparisons below.
    if (r.failed || !r.out[0] || !r.out[1]) return {};
    EXPECT_EQ(r.out[1].m(), r.out[0].m());
    EXPECT_EQ(r.out[1].n(), r.out[0].n());
    return {r.out[0].m(), r.out[0].n(), r.out[0].values(), r.out[1].values()};
}

// Scores are compared bit for bit, so an expected value that isn't exact has to be written as the
// same additions in the same order as the module makes them.
TEST(Framepath, WorkedExamples)
{
    // n is the expected number of frames. b and score each list one value per frame, so both are
    // empty when n is 0.
    struct {
        const char* what;
        std::function<Args()> args;
        size_t n;
        std::vector<double> b, score;
    } table[] = {
        // T(:, 1) = (0.5, 1, 1): a tie between the candidates, the first
        // kept; T(:, 2) = (0.5, 1, 0.8).
        {"two candidates, two frames", [] { return valid(); }, 2, {1, 1}, {0.5, 0.5}},
        {"one frame: the strengths alone", [] { return valid(col({2, 3}), col({5, -5}), scalar(1)); }, 1, {2}, {2}},
        {"no voiced candidate in a frame", [] { return valid(col({-Inf}), col({NaN}), scalar(1)); }, 1, {0}, {-Inf}},
        {"no candidates at all", [] { return valid(dbl(0, 3), dbl(0, 3), row({1, 2, 3})); }, 3, {0, 0, 0},
         {-Inf, -Inf, -Inf}},
        // Frame 2 lacks candidate 1 (its NaN log-period is never read), so
        // every path is unvoiced there; in frames 1 and 3 voiced and unvoiced
        // tie: T = 1.5 either way (the voiced 1 pays 0.5 to change).
        {"a missing candidate is skipped", [] {
             // Frames 1 and 3 score 1.5 - 1.5 = 0 and still expect b = 1, so a tie between voiced
             // and unvoiced goes to the voiced candidate. Frame 2 has no voiced path, hence -Inf.
             return valid(dbl(1, 3, {1, -Inf, 1}), dbl(1, 3, {0, NaN, 0}), row({0.5, 0.5, 0.5}), scalar(1), scalar(0.5));
         }, 3, {1, 0, 1}, {0, -Inf, 0}},
        // Candidate 2 (log-period 1) is stronger than candidate 1 (log-period
        // 0) in the middle frame; voicing changes cost 10. A jump of 1 each
        // way costs 2 > 0.9 - 0.5: the path keeps candidate 1, T(1, :) = 2.5.
        {"a jump that costs more than it gains", [] {
             // Values run down the columns, one frame after another, so the strengths are (1,
             // 0.5), (0.5, 0.9), (1, 0.5) and each frame has log-periods (0, 1). Staying on
             // candidate 1 totals 2.5, while changing twice totals 2.9 - 2 = 0.9. The unvoiced
             // total is 0, so the score is the voiced total itself.
             return valid(dbl(2, 3, {1, 0.5, 0.5, 0.9, 1, 0.5}), dbl(2, 3, {0, 1, 0, 1, 0, 1}), row({0, 0, 0}),
                          scalar(1), scalar(10));
         }, 3, {1, 1, 1}, {2.5, 2.5, 2.5}},
        // The same with JUMP 0.1: 0.2 < 0.4, the path takes candidate 2 there.
        {"a jump that pays", [] {
             // Each frame's total is 1 + 0.9 + 1 - 0.2 = 2.7, but rounding depends on the
             // grouping. The expected values add the sum up to and including the frame to the sum
             // of what follows it, so the three may differ in their last bits.
             return valid(dbl(2, 3, {1, 0.5, 0.5, 0.9, 1, 0.5}), dbl(2, 3, {0, 1, 0, 1, 0, 1}), row({0, 0, 0}),
                          scalar(0.1), scalar(10));
         }, 3, {1, 2, 1},
         {1 + ((((0 + 1) - 0.1) + 0.9) - 0.1), (0.9 + (1 - 0.1)) + ((0 + 1) - 0.1), 1 + ((0.9 + (1 - 0.1)) - 0.1)}},
        // Large strengths whose sums stay finite are scored as any others.
        {"strengths near 1e300", [] { return valid(col({2e300, 3e300}), col({5, -5}), scalar(1e300)); }, 1, {2},
         {2e300}},
        {"no frames", [] { return valid(dbl(2, 0), dbl(2, 0), dbl(1, 0)); }, 0, {}, {}},
        {"no frames, no candidates, U 0-by-0", [] { return valid(dbl(0, 0), dbl(0, 0), dbl(0, 0)); }, 0, {}, {}},
    };
    for (auto& t : table) {
        // The arrays made by args() live until the end of this statement, which covers the whole
        // call.
        Path p = run(t.args());
        // One row is expected even without frames, so an empty result is 1-by-0 and not 0-by-0.
        EXPECT_EQ(p.m, 1u) << t.what;
        EXPECT_EQ(p.n, t.n) << t.what;
        EXPECT_BITS(p.b, t.b) << t.what;
        EXPECT_BITS(p.score, t.score) << t.what;
    }
}

TEST(Framepath, OutputsMadeAndHandedBackOnlyWhenAsked)
{
    // At nlhs 0 the host still offers one slot, and the first output has to be made for it.
    for (int nlhs : {0, 1, 2}) {
        Args a = valid();
        Result r = call(mod, nlhs, a.in);
        ASSERT_FALSE(r.failed) << r.error;
        // A second matrix made when fewer than two outputs are asked for would be released by the
        // host and go unnoticed, but this count shows it.
        EXPECT_EQ(r.report.matrices_created, nlhs == 2 ? 2 : 1) << nlhs;
        EXPECT_EQ(r.report.matrices_returned, nlhs == 2 ? 2 : 1) << nlhs;
        EXPECT_EQ(r.report.blocks_released, r.report.blocks_allocated) << nlhs;
        // A foreign slot is one holding an array the call didn't create, such as an input.
        EXPECT_EQ(r.report.foreign_slots, 0) << nlhs;
        ASSERT_TRUE(r.out[0]) << nlhs;
        EXPECT_BITS(r.out[0].values(), (std::vector<double>{1, 1})) << nlhs;
        if (nlhs == 2) {
            EXPECT_BITS(r.out[1].values(), (std::vector<double>{0.5, 0.5}));
        }
    }
}

// Random candidates against the reference loop, bit for bit: small whole
// strengths and log-periods so that ties are common, missing candidates,
// and costs of 0.
TEST(Framepath, MatchesTheReference)
{
    // The fixed seed repeats the same trials on each run with the same standard library; the
    // distributions may draw differently in another one.
    std::mt19937 g(17);
    std::uniform_int_distribution<int> pick(0, 99), small(-3, 3);
    std::uniform_real_distribution<double> u01(0, 1);
    for (int trial = 0; trial < 600; trial++) {
        // 10 and 37 share no factor, so each pair of 0 to 9 candidates and 0 to 36 frames comes up
        // within 370 trials, including no candidates and no frames together.
        const int k = trial % 10, nf = trial % 37;
        const bool ties = trial % 3 == 0;
        // Whole numbers from -3 to 3 add without rounding, so equal totals are exactly equal. The
        // other trials draw from -2 up to 2, where rounding makes the order of additions matter.
        auto value = [&] { return ties ? double(small(g)) : u01(g) * 4 - 2; };
        std::vector<double> v(size_t(k) * nf), ll(v.size()), u(static_cast<size_t>(nf));
        for (size_t e = 0; e < v.size(); e++) {
            v[e] = pick(g) < 25 ? -Inf : value();
            // A NaN log-period is allowed where the candidate is missing, and about half of those
            // get one; the rest get a finite value that must be ignored as well. Where V is finite
            // LL must be finite, or the module refuses the call. The second pick is drawn for
            // missing candidates alone, so changing this condition shifts all later draws.
            ll[e] = v[e] == -Inf && pick(g) < 50 ? NaN : value();
        }
        for (double& x : u) x = value();
        // Both costs are 0 together when the trial is a multiple of 35, and then changing
        // candidate or voicing is free.
        const double jump = trial % 5 == 0 ? 0.0 : u01(g) * 3, vuc = trial % 7 == 0 ? 0.0 : u01(g) * 2;
        std::vector<double> want_b(u.size()), want_m(u.size());
        reference::framepath(v.data(), ll.data(), u.data(), k, nf, jump, vuc, want_b.data(), want_m.data());
        // U is a row in odd trials and a column in even ones, as both are accepted.
        Path p = run(Args::of(dbl(size_t(k), size_t(nf), v), dbl(size_t(k), size_t(nf), ll),
                              trial % 2 ? row(u) : col(u), scalar(jump), scalar(vuc)));
        EXPECT_BITS(p.b, want_b) << "trial " << trial;
        EXPECT_BITS(p.score, want_m) << "trial " << trial;
    }
}

} // namespace
