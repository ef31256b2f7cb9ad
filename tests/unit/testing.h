// Shared helpers of the unit tests.
#ifndef LAGKIT_TESTS_TESTING_H
#define LAGKIT_TESTS_TESTING_H

#include "harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace lagkit_test {

using harness::Array;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A size the host reports, given in 64 bits. A 32-bit host reports at most
// 2^32 - 1, which stands in for anything larger: it is just as much too large,
// or the wrong count, for every module.
inline size_t reported_size(uint64_t v) { return v <= SIZE_MAX ? static_cast<size_t>(v) : SIZE_MAX; }
// 2^32 + k, which narrows to k in 32 bits.
inline size_t past32(unsigned k = 0) { return reported_size((uint64_t(1) << 32) + k); }

// Every module name the build made, in build order.
inline std::vector<std::string> module_names()
{
    std::vector<std::string> names;
    std::stringstream s(LAGKIT_MODULES);
    for (std::string n; std::getline(s, n, ',');) names.push_back(n);
    return names;
}

// The arguments of one call: owned arrays and the handles passed.
struct Args {
    std::vector<Array> arrays;
    std::vector<const mxArray*> in;

    Args() = default;
    Args(Args&&) = default;
    Args& operator=(Args&&) = default;
    Args(const Args&) = delete;

    // The arguments a, b, ... in that order.
    template <class... A>
    static Args of(A&&... a)
    {
        Args args;
        (args.add(std::forward<A>(a)), ...);
        return args;
    }

    Args& add(Array a)
    {
        in.push_back(a.get());
        arrays.push_back(std::move(a));
        return *this;
    }
    // The same handle passed again (two inputs that are the same matrix).
    Args& again(size_t i)
    {
        in.push_back(in.at(i));
        return *this;
    }
    std::vector<std::vector<unsigned char>> snapshot() const
    {
        std::vector<std::vector<unsigned char>> s;
        for (const Array& a : arrays) s.push_back(a.bytes());
        return s;
    }
};

// One row of a check table: how to break the arguments and what must be said.
struct CheckCase {
    std::string what;
    std::function<Args()> args;
    std::string message;
    std::string printed = "";
    int nlhs = 0;
};

inline std::ostream& operator<<(std::ostream& o, const CheckCase& c) { return o << c.what; }

// Runs a failing case: exact message and printed text, inputs unchanged,
// nothing handed back and everything the call created released.
inline void expect_failure(const std::string& module, const CheckCase& c)
{
    Args a = c.args();
    auto before = a.snapshot();
    harness::Result r = harness::call(module, c.nlhs, a.in);
    EXPECT_TRUE(r.failed) << c.what;
    EXPECT_EQ(r.error, c.message) << c.what;
    EXPECT_EQ(r.printed, c.printed) << c.what;
    EXPECT_EQ(a.snapshot(), before) << c.what << ": a failed call changed an input";
    for (size_t i = 0; i < r.out.size(); i++) EXPECT_FALSE(r.out[i]) << c.what << ": slot " << i;
    EXPECT_EQ(r.report.matrices_released, r.report.matrices_created) << c.what;
    EXPECT_EQ(r.report.blocks_released, r.report.blocks_allocated) << c.what;
}

// Runs a call of an in-place module that must succeed: nothing printed,
// created, allocated or stored in a slot, and no input changed but the one
// passed as input `which`, whose values are returned.
inline std::vector<double> run_in_place(const std::string& module, const Args& a, size_t which, int nlhs = 0)
{
    auto before = a.snapshot();
    harness::Result r = harness::call(module, nlhs, a.in);
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.printed, "");
    for (auto& s : r.out) EXPECT_FALSE(s);
    EXPECT_EQ(r.report.matrices_created, 0);
    EXPECT_EQ(r.report.blocks_allocated, 0);
    std::vector<double> result;
    auto after = a.snapshot();
    for (size_t i = 0; i < a.arrays.size(); i++) {
        if (a.arrays[i].get() == a.in.at(which)) {
            result = a.arrays[i].values();
        } else if (lkh_real(a.arrays[i].get()) != lkh_real(a.in.at(which))) {
            EXPECT_EQ(after[i], before[i]) << "input array " << i << " changed";
        }
    }
    return result;
}

// A readable failure for vectors of doubles compared bit for bit.
inline std::string show(const std::vector<double>& v)
{
    std::ostringstream o;
    o.precision(17);
    o << "(";
    for (size_t i = 0; i < v.size(); i++) o << (i ? ", " : "") << v[i];
    return o.str() + ")";
}

// Bit-for-bit comparison for EXPECT_PRED_FORMAT2: each side evaluated once.
inline ::testing::AssertionResult bits_equal(const char* a_expr, const char* b_expr,
                                             const std::vector<double>& a, const std::vector<double>& b)
{
    if (harness::same_bits(a, b)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a_expr << " is " << show(a) << "\n" << b_expr << " is " << show(b);
}

#define EXPECT_BITS(actual, expected) EXPECT_PRED_FORMAT2(lagkit_test::bits_equal, actual, expected)

} // namespace lagkit_test

#endif
