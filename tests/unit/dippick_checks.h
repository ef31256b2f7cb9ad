// What dippick and dippick2 share: the same checks and messages, the bounds
// test made by the kernel after the output was created, and the handling of
// bounds and row numbers up to 2^31 - 1.
#ifndef LAGKIT_TESTS_DIPPICK_CHECKS_H
#define LAGKIT_TESTS_DIPPICK_CHECKS_H

#include "testing.h"

#include <cstdint>

namespace dippick_checks {

using namespace harness;
using namespace lagkit_test;

const size_t big = size_t(1) << 31;
const double int32_max = 2147483647.0;

// The frame of the worked examples, rows 0 to 9.
const std::vector<double> frame = {9, 8, 7, 6, 0.4, 0.3, 0.35, 0.2, 0.25, 0.1};

inline Args args(Array d, Array b, Array t)
{
    Args a;
    a.add(std::move(d)).add(std::move(b)).add(std::move(t));
    return a;
}

// D = the frame, B = (1, 10), T = 1: passes every check.
inline Args valid(Array d = col(frame), Array b = row({1, 10}), Array t = scalar(1))
{
    return args(std::move(d), std::move(b), std::move(t));
}

inline std::vector<CheckCase> checks()
{
    const std::string bounds = "DIPPICK: bounds are out of bounds";
    return {
        {"no inputs", [] { return Args{}; }, "DIPPICK requires 3 input arguments"},
        {"two inputs", [] { Args a = valid(); a.in.pop_back(); return a; }, "DIPPICK requires 3 input arguments"},
        {"four inputs", [] { Args a = valid(); a.add(scalar(0)); return a; }, "DIPPICK requires 3 input arguments"},
        {"D int32, B char", [] { return valid(of_class(lkh_int32, 10, 1), of_class(lkh_char, 1, 2)); },
         "DIPPICK: D should be doubles"},
        {"D complex", [] { return valid(complex_dbl(10, 1, frame)); }, "DIPPICK: D should be doubles"},
        {"D sparse", [] { return valid(sparse(10, 1, 10)); }, "DIPPICK: D should be doubles"},
        {"D char", [] { return valid(of_class(lkh_char, 10, 1)); }, "DIPPICK: D should be doubles"},
        {"B single, T logical", [] { return valid(col(frame), of_class(lkh_single, 1, 2), of_class(lkh_logical, 1, 1)); },
         "DIPPICK: B should be doubles"},
        {"B complex", [] { return valid(col(frame), complex_dbl(1, 2, {1, 10})); }, "DIPPICK: B should be doubles"},
        {"B sparse", [] { return valid(col(frame), sparse(2, 1, 2)); }, "DIPPICK: B should be doubles"},
        {"T int8", [] { return valid(col(frame), row({1, 10}), of_class(lkh_int8, 1, 1)); }, "DIPPICK: T should be double"},
        {"T complex", [] { return valid(col(frame), row({1, 10}), complex_dbl(1, 1, {1})); }, "DIPPICK: T should be double"},
        {"T sparse, also 1-by-2", [] { return valid(col(frame), row({1, 10}), sparse(1, 2, 1)); },
         "DIPPICK: T should be double"},
        {"D reports 2^31 rows", [] { return valid(reported(big, 1)); }, "DIPPICK: matrix too large"},
        {"D reports 2^31 columns", [] { return valid(reported(10, big)); }, "DIPPICK: matrix too large"},
        {"D reports 2^32 columns (0 in 32 bits)", [] { return valid(reported(10, past32())); }, "DIPPICK: matrix too large"},
        {"D too large, B not double: the types come first", [] { return valid(reported(big, 1), of_class(lkh_int32, 1, 2)); },
         "DIPPICK: B should be doubles"},
        {"D too large, B with 3 elements", [] { return valid(reported(big, 1), row({1, 2, 3})); }, "DIPPICK: matrix too large"},
        {"B with 1 element", [] { return valid(col(frame), scalar(1)); }, "DIPPICK: B should be a size 2 vector"},
        {"B with 3 elements", [] { return valid(col(frame), row({1, 10, 3})); }, "DIPPICK: B should be a size 2 vector"},
        {"B 0-by-0", [] { return valid(col(frame), dbl(0, 0)); }, "DIPPICK: B should be a size 2 vector"},
        {"B 0-by-2", [] { return valid(col(frame), dbl(0, 2)); }, "DIPPICK: B should be a size 2 vector"},
        {"B 2-by-2", [] { return valid(col(frame), dbl(2, 2, {1, 10, 1, 10})); }, "DIPPICK: B should be a size 2 vector"},
        {"B reports (2^32 + 2)-by-1 (2 in 32 bits)", [] { return valid(col(frame), reported(past32(2), 1)); },
         "DIPPICK: B should be a size 2 vector"},
        {"B reports (2^63 + 1)-by-2 (2 in a wrapping 64-bit product)", [] {
             return valid(col(frame), reported(reported_size((uint64_t(1) << 63) + 1), 2));
         }, "DIPPICK: B should be a size 2 vector"},
        {"B and T both the wrong size", [] { return valid(col(frame), scalar(1), row({1, 1})); },
         "DIPPICK: B should be a size 2 vector"},
        {"T 1-by-2", [] { return valid(col(frame), row({1, 10}), row({1, 1})); }, "DIPPICK: T should be scalar"},
        {"T 0-by-0", [] { return valid(col(frame), row({1, 10}), dbl(0, 0)); }, "DIPPICK: T should be scalar"},
        {"T reports (2^32 + 1)-by-1 (1 in 32 bits)", [] { return valid(col(frame), row({1, 10}), reported(past32(1), 1)); },
         "DIPPICK: T should be scalar"},
        {"B = (-1, 4)", [] { return valid(col({1, 1, 1, 1, 1}), row({-1, 4})); }, bounds, "-1 4\n"},
        {"B = (0, M + 1), as a column", [] { return valid(col(frame), col({0, 11})); }, bounds, "0 11\n"},
        {"both bounds bad", [] { return valid(col(frame), row({-3, 12})); }, bounds, "-3 12\n"},
        {"NaN lower bound", [] { return valid(col(frame), row({NaN, 10})); }, bounds, "-2147483648 10\n"},
        {"+Inf lower bound", [] { return valid(col(frame), row({Inf, 3})); }, bounds, "-2147483648 3\n"},
        {"lower bound 1e10", [] { return valid(col(frame), row({1e10, 3})); }, bounds, "-2147483648 3\n"},
        {"lower bound 2^31", [] { return valid(col(frame), row({2147483648.0, 2147483648.0})); }, bounds,
         "-2147483648 -2147483648\n"},
        {"upper bound 2^31 - 1 on 10 rows", [] { return valid(col(frame), row({0, int32_max})); }, bounds, "0 2147483647\n"},
        {"D with no columns still has its bounds tested", [] { return valid(dbl(5, 0), row({-1, 4})); }, bounds, "-1 4\n"},
        {"D 5-by-0, U = 6", [] { return valid(dbl(5, 0), row({0, 6})); }, bounds, "0 6\n"},
        {"D 0-by-0, B = (0, 1)", [] { return valid(dbl(0, 0), row({0, 1})); }, bounds, "0 1\n"},
        {"D 0-by-3, B = (-1, 0)", [] { return valid(dbl(0, 3), row({-1, 0})); }, bounds, "-1 0\n"},
    };
}

// Every check in order with its message; checks 1 to 6 create nothing, the
// bounds test fails after the output was created, and the host releases it.
inline void expect_checks(const std::string& mod)
{
    for (const CheckCase& c : checks()) {
        expect_failure(mod, c);
        for (int nlhs : {0, 1}) {
            Args a = c.args();
            Result r = call(mod, nlhs, a.in);
            const int created = c.printed.empty() ? 0 : 1;
            EXPECT_EQ(r.report.matrices_created, created) << c.what;
            EXPECT_EQ(r.report.matrices_released, created) << c.what;
            EXPECT_EQ(r.report.matrices_returned, 0) << c.what;
        }
    }
}

// A call that must succeed: nothing printed, inputs unchanged, and one
// 1-by-N output in the first slot, whatever was requested, every element
// written by the kernel (the host fills new matrices with a sentinel here).
inline std::vector<double> run(const std::string& mod, Args a, int nlhs = 1)
{
    auto before = a.snapshot();
    lkh_set_output_sentinel(1);
    Result r = call(mod, nlhs, a.in);
    lkh_set_output_sentinel(0);
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(a.snapshot(), before) << "an input changed";
    EXPECT_EQ(r.report.matrices_created, 1);
    EXPECT_EQ(r.report.matrices_returned, 1);
    for (size_t i = 1; i < r.out.size(); i++) EXPECT_FALSE(r.out[i]) << "slot " << i;
    if (!r.slot(0)) {
        ADD_FAILURE() << "no output in the first slot";
        return {};
    }
    EXPECT_EQ(r.out[0].m(), 1u);
    EXPECT_EQ(r.out[0].n(), mxGetN(a.in[0]));
    return r.out[0].values();
}

// Bounds and rows at the top of the 32-bit range, shown without data where
// no element is read.
inline void expect_top_of_range(const std::string& mod)
{
    const double top = int32_max;
    // A D of 2^31 - 1 rows and no columns takes the widest pair of bounds.
    std::vector<double> got = run(mod, valid(dbl(2147483647, 0), row({top, top})));
    EXPECT_BITS(got, std::vector<double>{});
    // A D that only reports its 2^31 - 1 rows: with L >= U nothing is read,
    // so the missing data is never touched.
    got = run(mod, valid(reported(2147483647, 2), row({top, top})));
    EXPECT_BITS(got, (std::vector<double>{top, top}));
    got = run(mod, valid(reported(2147483647, 2), row({top, 2147483647.9})));
    EXPECT_BITS(got, (std::vector<double>{top, top}));
    got = run(mod, valid(reported(2147483647, 1), row({top, 0})));
    EXPECT_BITS(got, (std::vector<double>{top}));
}

// A frame of 2^31 - 1 rows whose only values sit in its last rows: a dip at
// row k >= 2^31 / 1.5 must not end the search early through an overflowing
// 1.5 * k. Five rows, searched one by one, and forty, searched in blocks
// whose last one ends at row 2^31 - 1 (a tie there is no lower value).
// Needs 16 GiB of address space (touched only near the end); skipped where
// the host cannot reserve it.
inline void expect_tall_frame(const std::string& mod, double t)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a 16 GiB column is too slow under AddressSanitizer";
#endif
    const int32_t m = INT32_MAX;
    std::vector<double> tail40(40, 1.5);
    for (int i = 0; i < 20; i++) tail40[size_t(i)] = 3 - 0.01 * i;
    tail40[20] = 1;
    tail40[25] = 0.5;
    tail40[39] = 0.5;
    const struct {
        std::vector<double> rows; // the column's last rows, searched from the first
        int32_t want;             // as an offset into rows
    } frames[] = {
        {{1, 0.5, 0.7, 0.25, 0.25}, 3},
        {tail40, 25},
    };
    for (const auto& f : frames) {
        Array d(lkh_create(lkh_double, size_t(m), 1, 0));
        if (!d) GTEST_SKIP() << "cannot reserve a column of 2^31 - 1 doubles";
        const int32_t lo = m - int32_t(f.rows.size());
        std::copy(f.rows.begin(), f.rows.end(), d.pr() + lo);
        Args a;
        a.add(std::move(d)).add(row({double(lo), double(m)})).add(scalar(t));
        Result r = call(mod, 1, a.in);
        ASSERT_FALSE(r.failed) << r.error;
        ASSERT_TRUE(r.slot(0));
        std::vector<double> got = r.out[0].values();
        EXPECT_BITS(got, (std::vector<double>{double(lo + f.want)})) << f.rows.size() << " rows";
    }
}

} // namespace dippick_checks

#endif
