// The stand-in host itself: arrays, release at the end of a call, the error
// jump, out-of-memory, and what mxGetPr gives.
#include "testing.h"

#include <cstdint>
#include <cstring>

using namespace harness;
using namespace lagkit_test;

namespace {

const Module& probe() { return module("host_probe"); }

TEST(Host, ReleasesWhatACallCreatedButDidNotHandBack)
{
    // The probe fills one slot whatever nlhs is, so its second matrix is released by the host in
    // all three rounds.
    for (int nlhs : {0, 1, 3}) {
        // The temporary scalar lives until the end of the statement, so its raw handle stays valid
        // during the call.
        Result r = call(probe(), nlhs, {scalar(0).get()});
        ASSERT_FALSE(r.failed) << r.error;
        EXPECT_EQ(r.out.size(), size_t(nlhs > 0 ? nlhs : 1));
        ASSERT_TRUE(r.out[0]);
        EXPECT_EQ(r.out[0].m(), 2u);
        EXPECT_EQ(r.out[0].n(), 3u);
        // The final 1 is a[4], which mxCalloc has zeroed, plus 1 because the block of zero
        // elements isn't null.
        EXPECT_EQ(r.printed, "probe " + std::to_string(nlhs) + " ok 1\n");
        EXPECT_EQ(r.report.matrices_created, 2);
        EXPECT_EQ(r.report.matrices_returned, 1);
        EXPECT_EQ(r.report.matrices_released, 1);
        // The request for zero elements counts as a block too.
        EXPECT_EQ(r.report.blocks_allocated, 2);
        EXPECT_EQ(r.report.blocks_released, 2);
    }
}

TEST(Host, AnErrorEndsTheCallAndReleasesEverything)
{
    Array mode = scalar(1);
    Result r = call(probe(), 1, {mode.get()});
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "PROBE: failed on purpose");
    EXPECT_EQ(r.printed, "probe 1 ok 1\n"); // printed before the error, still shown
    // The probe had stored a matrix in this slot before the error; it is released and not handed
    // back.
    EXPECT_FALSE(r.out[0]);
    EXPECT_EQ(r.report.matrices_created, 2);
    EXPECT_EQ(r.report.matrices_released, 2);
    EXPECT_EQ(r.report.blocks_released, 2);

    // The host is usable again after an error.
    Result again = call(probe(), 1, {scalar(0).get()});
    EXPECT_FALSE(again.failed);
    EXPECT_EQ(again.error, "");
}

TEST(Host, ImpossibleRequestsEndTheCallWithOutOfMemory)
{
    // In mode 3 the element count, (2^63 - 1) squared, wraps to 1 in a 64-bit size_t, so an
    // unchecked product would pass for a tiny request.
    for (double mode : {2.0, 3.0}) {
        Result r = call(probe(), 1, {scalar(mode).get()});
        EXPECT_TRUE(r.failed);
        // This compares the start of the text alone, as the rest depends on the request.
        EXPECT_EQ(r.error.rfind("Out of memory", 0), 0u) << r.error;
        // Any text here would mean the module went on after the failed request.
        EXPECT_EQ(r.printed, "");
        EXPECT_FALSE(r.out[0]);
    }
    size_t old = lkh_get_alloc_limit();
    // The limit is the host's, so the old one is restored before any check.
    lkh_set_alloc_limit(47); // the 2-by-3 matrix, 48 bytes, is the first request
    Result r = call(probe(), 1, {scalar(0).get()});
    lkh_set_alloc_limit(old);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "Out of memory: cannot allocate 48 bytes");
}

TEST(Host, SlotsHoldingInputsAreNotHandedBack)
{
    Array mode = scalar(4);
    Result r = call(probe(), 1, {mode.get()});
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.report.foreign_slots, 1);
    // The slot comes back empty, so the input doesn't end up with two owners.
    EXPECT_FALSE(r.out[0]);
    EXPECT_EQ(mode.values(), std::vector<double>{4}); // still the test's own
}

TEST(Host, DataIsExactlyTheSizeOfTheClass)
{
    struct { lkh_class cls; size_t size; } table[] = {
        {lkh_double, 8}, {lkh_single, 4}, {lkh_int8, 1}, {lkh_uint8, 1}, {lkh_int16, 2},
        {lkh_uint16, 2}, {lkh_int32, 4}, {lkh_uint32, 4}, {lkh_int64, 8}, {lkh_uint64, 8},
        {lkh_logical, 1}, {lkh_char, 2},
    };
    for (auto& t : table) {
        Array a = of_class(t.cls, 3, 2);
        // Each array has 3 * 2 = 6 elements, so int16 takes 12 bytes and char, at two bytes each,
        // also 12.
        EXPECT_EQ(lkh_data_bytes(a.get()), 6 * t.size) << t.cls;
        // mxGetPr gives the data pointer for every class in the table without converting anything,
        // so a module must check the class before reading doubles.
        EXPECT_EQ(mxGetPr(a.get()), lkh_real(a.get()));
    }
}

TEST(Host, WhatGetPrGives)
{
    Array c = complex_dbl(2, 1, {1.5, 2.5});
    EXPECT_EQ(mxGetPr(c.get())[1], 2.5); // the real part
    EXPECT_NE(lkh_imag(c.get()), nullptr);

    Array s = sparse(4, 3, 2);
    // That is 16 bytes where a full 4-by-3 array has 96, so reading m * n doubles would run past
    // the end.
    EXPECT_EQ(lkh_data_bytes(s.get()), 2 * sizeof(double)); // the stored values only
    EXPECT_EQ(mxGetM(s.get()), 4u);

    for (auto& empty : {dbl(0, 3), dbl(3, 0), dbl(0, 0)}) EXPECT_EQ(mxGetPr(empty.get()), nullptr);

    Array huge = reported(size_t(1) << 31, 1);
    EXPECT_EQ(mxGetM(huge.get()), size_t(1) << 31);
    // A reported size has no storage behind it, which lets size checks be tested without 16 GB of
    // memory.
    EXPECT_EQ(mxGetPr(huge.get()), nullptr);

    Array a = col({1, 2, 3});
    Array b = shared(a);
    EXPECT_EQ(mxGetPr(a.get()), mxGetPr(b.get()));
    mxGetPr(b.get())[0] = 9;
    EXPECT_EQ(a.values()[0], 9);
}

TEST(Host, SentinelModeFillsCreatedMatrices)
{
    lkh_set_output_sentinel(1);
    Result r = call(probe(), 1, {scalar(0).get()});
    lkh_set_output_sentinel(0);
    ASSERT_TRUE(r.out[0]);
    for (double v : r.out[0].values()) {
        unsigned long long bits;
        // The bits are compared because == on doubles fails for a NaN and can't tell -0 from 0.
        std::memcpy(&bits, &v, sizeof bits);
        EXPECT_EQ(bits, lkh_sentinel_bits);
    }
    Result plain = call(probe(), 1, {scalar(0).get()});
    for (double v : plain.out[0].values()) EXPECT_EQ(v, 0.0);
}

TEST(Host, ViewsShareStorageAtAnOffset)
{
    Array base = col({0, 1, 2, 3, 4, 5});
    // The arguments are the offset in elements, then rows and columns. Element 4 of the base is
    // the last of left and the first of right.
    Array left = view(base, 1, 2, 2);   // elements 1..4
    Array right = view(base, 4, 1, 2);  // elements 4..5, ending with the buffer
    EXPECT_EQ(mxGetM(left.get()), 2u);
    EXPECT_EQ(mxGetN(left.get()), 2u);
    EXPECT_EQ(mxGetPr(left.get()), mxGetPr(base.get()) + 1);
    EXPECT_EQ(lkh_data_bytes(left.get()), 4 * sizeof(double));
    EXPECT_EQ(lkh_data_bytes(right.get()), 2 * sizeof(double));
    EXPECT_TRUE(same_bits(right.values(), {4, 5}));

    // The element both views hold is one element of the base.
    mxGetPr(right.get())[0] = 40;
    EXPECT_EQ(left.values()[3], 40);
    EXPECT_EQ(base.values()[4], 40);

    // A view of a view is placed from the first one's data on.
    Array inner = view(left, 2, 1, 1);
    // The offsets add up: 1 for left plus 2 for inner gives element 3 of the base.
    EXPECT_EQ(mxGetPr(inner.get()), mxGetPr(base.get()) + 3);

    // A view keeps the storage alive after its base is gone.
    base = Array();
    EXPECT_TRUE(same_bits(right.values(), {40, 5}));
}

TEST(Host, ViewsOutsideTheDataOrOfOtherKindsAreRefused)
{
    Array base = col({1, 2, 3});
    // An offset of 3, just past the data, is allowed for an empty view but not for one element.
    // The last two rows overflow when turned into bytes, so the bounds must be checked without
    // wrapping.
    struct { size_t offset, m, n; bool made; } table[] = {
        {0, 3, 1, true},  {2, 1, 1, true},  {3, 0, 1, true},  {3, 1, 1, false},
        {1, 3, 1, false}, {0, 2, 2, false}, {SIZE_MAX / 4, 1, 1, false},
        {0, SIZE_MAX / 2, 4, false},
    };
    for (auto& t : table) {
        mxArray* v = lkh_view(base.get(), t.offset, t.m, t.n);
        EXPECT_EQ(v != nullptr, t.made) << t.offset << " " << t.m << "x" << t.n;
        // For refused rows v is null, so lkh_destroy is given null here as well.
        lkh_destroy(v);
    }
    Array empty = view(base, 1, 0, 2);
    EXPECT_EQ(mxGetPr(empty.get()), nullptr);
    EXPECT_EQ(mxGetN(empty.get()), 2u);

    // One element at offset 0 lies within each array's reported size, so it is the kind that is
    // refused.
    for (auto& other : {complex_dbl(3, 1), sparse(3, 1, 2), reported(size_t(1) << 31, 1)})
        EXPECT_EQ(lkh_view(other.get(), 0, 1, 1), nullptr);
}

TEST(Host, NdArraysReportTheTrailingDimensionsAsColumns)
{
    // Columns are the product of all dimensions after the first: {2, 3, 4} gives 3 * 4 = 12, {3,
    // 4, 0} gives 0, and {7} gives 1.
    struct { std::vector<size_t> dims; size_t m, n; } table[] = {
        {{2, 3, 4}, 2, 12}, {{5, 1, 1, 2}, 5, 2}, {{3, 4, 0}, 3, 0}, {{0, 2, 3}, 0, 6}, {{7}, 7, 1},
    };
    for (auto& t : table) {
        Array a = nd(t.dims, {1, 2, 3});
        EXPECT_EQ(mxGetM(a.get()), t.m);
        EXPECT_EQ(mxGetN(a.get()), t.n);
        EXPECT_EQ(lkh_data_bytes(a.get()), t.m * t.n * sizeof(double));
    }
    // The product of these dimensions doesn't fit in size_t, so creation must give null and not a
    // small wrapped size.
    const size_t huge[] = {2, SIZE_MAX / 2, 4};
    EXPECT_EQ(lkh_create_nd(lkh_double, 3, huge, 0), nullptr);
}

} // namespace
