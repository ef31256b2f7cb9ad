// The gateway frame: trunc_to_int, is_real_double and its order of asking,
// too_large and the version text of every built module.
#include "frame.h"
#include "testing.h"

using namespace harness;
using namespace lagkit_test;

namespace {

TEST(Frame, TruncToInt)
{
    struct { double v; int32_t want; } table[] = {
        {3.99, 3}, {-0.99, 0}, {2.7, 2}, {-2.7, -2}, {-0.5, 0}, {-0.0, 0}, {0.0, 0},
        {2147483647.0, INT32_MAX}, {2147483647.9, INT32_MAX}, {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN}, {2147483648.0, INT32_MIN}, {-2147483649.0, INT32_MIN},
        {1e10, INT32_MIN}, {-1e10, INT32_MIN}, {NaN, INT32_MIN}, {Inf, INT32_MIN}, {-Inf, INT32_MIN},
    };
    for (auto& t : table) EXPECT_EQ(trunc_to_int(t.v), t.want) << t.v;
}

TEST(Frame, IsRealDoubleAsksInOrderAndStopsAtTheFirstAnswer)
{
    struct {
        const char* what;
        Array a;
        bool want;
        lkh_predicate_counts asked; // numeric, complex, sparse, double
    } table[] = {
        {"real double", dbl(2, 2), true, {1, 1, 1, 1}},
        {"empty real double", dbl(0, 0), true, {1, 1, 1, 1}},
        {"char", of_class(lkh_char, 1, 3), false, {1, 0, 0, 0}},
        {"logical", of_class(lkh_logical, 1, 3), false, {1, 0, 0, 0}},
        {"complex double", complex_dbl(2, 1), false, {1, 1, 0, 0}},
        {"sparse double", sparse(3, 3, 1), false, {1, 1, 1, 0}},
        {"single", of_class(lkh_single, 2, 1), false, {1, 1, 1, 1}},
        {"int32", of_class(lkh_int32, 2, 1), false, {1, 1, 1, 1}},
        {"uint8", of_class(lkh_uint8, 2, 1), false, {1, 1, 1, 1}},
    };
    for (auto& t : table) {
        lkh_reset_predicate_counts();
        EXPECT_EQ(is_real_double(t.a.get()), t.want) << t.what;
        lkh_predicate_counts c;
        lkh_get_predicate_counts(&c);
        EXPECT_EQ(c.numeric, t.asked.numeric) << t.what;
        EXPECT_EQ(c.complex, t.asked.complex) << t.what;
        EXPECT_EQ(c.sparse, t.asked.sparse) << t.what;
        EXPECT_EQ(c.dbl, t.asked.dbl) << t.what;
    }
}

TEST(Frame, TooLarge)
{
    const size_t big = size_t(1) << 31;
    EXPECT_FALSE(too_large(reported(big - 1, big - 1).get()));
    EXPECT_TRUE(too_large(reported(big, 1).get()));
    EXPECT_TRUE(too_large(reported(1, big).get()));
    EXPECT_TRUE(too_large(reported(SIZE_MAX, 0).get()));
}

TEST(Frame, EveryModuleReportsItsVersionText)
{
    for (const std::string& name : module_names()) {
        const Module& m = module(name);
#ifdef _WIN32
        EXPECT_EQ(m.version, nullptr) << name << ": Windows module files have no version text";
#else
        ASSERT_NE(m.version, nullptr) << name;
        EXPECT_STREQ(m.version(), "MATLAB R12 native") << name;
#endif
    }
}

} // namespace
