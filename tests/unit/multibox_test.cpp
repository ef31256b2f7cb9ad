// multibox on the stand-in host: every check in order with its message, the
// full and the trimmed form, the scratch blocks the host releases, requests
// beyond the machine's memory, and the running sum's carry of rounding, NaN
// and infinity.
#include "frame.h"
#include "testing.h"

#include <cstring>
#include <random>

#ifdef __linux__
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// The sanitizer runtime reserves far more address space than any machine
// has memory, so an address-space limit cannot be tried under it.
#if defined(__SANITIZE_ADDRESS__)
#define LAGKIT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Some compilers announce the sanitizer with a macro and others through __has_feature. The inner
// #if stands on its own because a compiler without __has_feature could not parse its use in the
// same condition as the defined() test.
#define LAGKIT_TEST_ASAN 1
#endif
#endif

using namespace harness;
using namespace lagkit_test;

namespace {

const std::string mod = "multibox";
const std::vector<double> four = {1, 2, 3, 4};
// The first count that does not fit in a signed 32-bit int. The cast precedes the shift so that
// the shift is done in size_t.
const size_t big = size_t(1) << 31;

// Builds the shortest accepted call, X and SMOOTH. passes() and trimmed() each add one input to
// the form before, so the positions stay X, SMOOTH, NPASSES, fourth input.
Args valid(Array x = col(four), Array smooth = scalar(2))
{
    Args a;
    a.add(std::move(x)).add(std::move(smooth));
    return a;
}

Args passes(Array x, Array smooth, Array npasses)
{
    Args a = valid(std::move(x), std::move(smooth));
    a.add(std::move(npasses));
    return a;
}

// It is the presence of a fourth input that asks for the trimmed form, so an empty matrix serves
// as the default.
Args trimmed(Array x, Array smooth, Array npasses, Array fourth = dbl(0, 0))
{
    Args a = passes(std::move(x), std::move(smooth), std::move(npasses));
    a.add(std::move(fourth));
    return a;
}

// Sets the number of requested outputs on a case that expects no printed text, which saves writing
// the empty text in the table. It works on its own copy of the case.
CheckCase with_nlhs(CheckCase c, int nlhs)
{
    c.nlhs = nlhs;
    return c;
}

// The table's entries run from the input count to the result size, and those with two faults pin
// which test comes first. X 0-by-0 with SMOOTH 0 must report X, and SMOOTH -1 with NPASSES 0 must
// report SMOOTH.
std::vector<CheckCase> checks()
{
    const std::string count = "MULTIBOX takes at least 2 and most 4 input arguments";
    const std::string outputs = "MULTIBOX allows at most 1 output argument";
    const std::string bad_x = "MULTIBOX: X should be a column vector or matrix of doubles";
    const std::string too_large = "MULTIBOX: matrix too large";
    const std::string bad_smooth = "MULTIBOX: SMOOTH should be a positive scalar";
    const std::string bad_npasses = "MULTIBOX: NPASSES should be a positive scalar";
    // Reported when a length does not fit in 32 bits. A pass lengthens the column by SMOOTH - 1
    // rows, so 4 rows with SMOOTH 2^31 - 1 become 4 + 2147483646 = 2147483650, above the limit of
    // 2147483647.
    const std::string result = "MULTIBOX: result too large";
    // Scalar arguments are tested in full before any result size is computed: NPASSES 0 with
    // SMOOTH 2^30 must report NPASSES. With no columns the element count is 0, yet the column
    // length alone still has to be refused. A count of 2^32 + 1 rows narrows to 1 and would pass
    // for a scalar, so it expects the size message.
    return {
        {"no inputs", [] { return Args{}; }, count},
        {"one input", [] { Args a = valid(); a.in.pop_back(); return a; }, count},
        with_nlhs({"five inputs, two outputs", [] { Args a = trimmed(col(four), scalar(2), scalar(1)); a.add(scalar(1)); return a; }, count}, 2),
        with_nlhs({"two outputs", [] { return valid(); }, outputs}, 2),
        with_nlhs({"three outputs, X int8", [] { return valid(of_class(lkh_int8, 4, 1)); }, outputs}, 3),
        {"X int32, SMOOTH char", [] { return valid(of_class(lkh_int32, 4, 1), of_class(lkh_char, 1, 1)); }, bad_x},
        {"X complex", [] { return valid(complex_dbl(4, 1, four)); }, bad_x},
        {"X sparse", [] { return valid(sparse(4, 1, 4)); }, bad_x},
        {"X logical", [] { return valid(of_class(lkh_logical, 4, 1)); }, bad_x},
        {"X complex reporting 2^31 rows", [] { Args a; a.add(Array(lkh_create_reported(lkh_double, big, 1, 1))).add(scalar(2)); return a; }, bad_x},
        {"X reports 2^31 rows", [] { return valid(reported(big, 1)); }, too_large},
        {"X reports 2^31 columns", [] { return valid(reported(4, big)); }, too_large},
        {"X reports 1-by-2^32", [] { return valid(reported(1, past32())); }, too_large},
        {"X a 1-by-5 row", [] { return valid(row({1, 2, 3, 4, 5})); }, bad_x},
        {"X 1-by-1", [] { return valid(scalar(3)); }, bad_x},
        {"X 0-by-3", [] { return valid(dbl(0, 3)); }, bad_x},
        {"X 0-by-0, SMOOTH 0", [] { return valid(dbl(0, 0), scalar(0)); }, bad_x},
        {"SMOOTH 0.5", [] { return valid(col(four), scalar(0.5)); }, bad_smooth},
        {"SMOOTH 0.999", [] { return valid(col(four), scalar(0.999)); }, bad_smooth},
        {"SMOOTH -1, NPASSES 0", [] { return passes(col(four), scalar(-1), scalar(0)); }, bad_smooth},
        {"SMOOTH -Inf", [] { return valid(col(four), scalar(-Inf)); }, bad_smooth},
        {"SMOOTH [2 3]", [] { return valid(col(four), row({2, 3})); }, bad_smooth},
        {"SMOOTH 0-by-0", [] { return valid(col(four), dbl(0, 0)); }, bad_smooth},
        {"SMOOTH 1-by-0", [] { return valid(col(four), dbl(1, 0)); }, bad_smooth},
        {"SMOOTH NaN", [] { return valid(col(four), scalar(NaN)); }, bad_smooth},
        {"SMOOTH +Inf", [] { return valid(col(four), scalar(Inf)); }, bad_smooth},
        {"SMOOTH 2^31", [] { return valid(col(four), scalar(2147483648.0)); }, bad_smooth},
        {"SMOOTH int32", [] { return valid(col(four), of_class(lkh_int32, 1, 1)); }, bad_smooth},
        {"SMOOTH int8 (one byte of data)", [] { return valid(col(four), of_class(lkh_int8, 1, 1)); }, bad_smooth},
        {"SMOOTH char", [] { return valid(col(four), of_class(lkh_char, 1, 1)); }, bad_smooth},
        {"SMOOTH single", [] { return valid(col(four), of_class(lkh_single, 1, 1)); }, bad_smooth},
        {"SMOOTH logical", [] { return valid(col(four), of_class(lkh_logical, 1, 1)); }, bad_smooth},
        {"SMOOTH complex", [] { return valid(col(four), complex_dbl(1, 1, {2})); }, bad_smooth},
        {"SMOOTH sparse", [] { return valid(col(four), sparse(1, 1, 1)); }, bad_smooth},
        {"SMOOTH reports 2^32 + 1 rows (1 when narrowed)", [] { return valid(col(four), reported(past32(1), 1)); }, too_large},
        {"NPASSES 0", [] { return passes(col(four), scalar(2), scalar(0)); }, bad_npasses},
        {"NPASSES 0.5", [] { return passes(col(four), scalar(2), scalar(0.5)); }, bad_npasses},
        {"NPASSES -1", [] { return passes(col(four), scalar(2), scalar(-1)); }, bad_npasses},
        {"NPASSES NaN", [] { return passes(col(four), scalar(2), scalar(NaN)); }, bad_npasses},
        {"NPASSES +Inf", [] { return passes(col(four), scalar(2), scalar(Inf)); }, bad_npasses},
        {"NPASSES 2^31", [] { return passes(col(four), scalar(2), scalar(2147483648.0)); }, bad_npasses},
        {"NPASSES [1 2]", [] { return passes(col(four), scalar(2), row({1, 2})); }, bad_npasses},
        {"NPASSES empty, with a fourth input", [] { return trimmed(col(four), scalar(2), dbl(0, 0)); }, bad_npasses},
        {"NPASSES int8", [] { return passes(col(four), scalar(2), of_class(lkh_int8, 1, 1)); }, bad_npasses},
        {"NPASSES char", [] { return passes(col(four), scalar(2), of_class(lkh_char, 1, 1)); }, bad_npasses},
        {"NPASSES complex", [] { return passes(col(four), scalar(2), complex_dbl(1, 1, {2})); }, bad_npasses},
        {"NPASSES sparse", [] { return passes(col(four), scalar(2), sparse(1, 1, 1)); }, bad_npasses},
        {"NPASSES reports 1-by-2^32 + 1", [] { return passes(col(four), scalar(2), reported(1, past32(1))); }, too_large},
        {"NPASSES 0 with a too large result", [] { return passes(col(four), scalar(1 << 30), scalar(0)); }, bad_npasses},
        {"SMOOTH 2^31 - 1: the column length passes 32 bits", [] { return valid(col(four), scalar(2147483647.0)); }, result},
        {"SMOOTH 2^30, 2 passes", [] { return passes(col(four), scalar(1 << 30), scalar(2)); }, result},
        {"SMOOTH 2, 2^31 - 1 passes", [] { return passes(col(four), scalar(2), scalar(2147483647.0)); }, result},
        {"SMOOTH 2^30, 4 passes, no columns", [] { return trimmed(dbl(2, 0), scalar(1 << 30), scalar(4)); }, result},
        // Each column 2^21 + 1 doubles fits, and so does the output's
        // (2^20 + 1) * 1024 elements, but the scratch's 1024 columns do not.
        {"scratch of 2^31 + 1024 elements", [] { return valid(dbl(2, 1024), scalar(1 << 20)); }, result},
    };
}

TEST(Multibox, ChecksInOrderWithTheirMessages)
{
    for (const CheckCase& c : checks()) expect_failure(mod, c);
}

// Runs a call that must succeed: X unchanged, one matrix handed back in slot
// 0 with every element written, two scratch blocks released by the host.
Array run(Args a, int nlhs = 1)
{
    // The inputs are recorded before the call and compared after it, since this module must leave
    // X as it was.
    auto before = a.snapshot();
    // Makes the host fill new outputs with a marker, which the loop below looks for. It is
    // switched off straight after the call so that later calls do not inherit it.
    lkh_set_output_sentinel(1);
    Result r = call(mod, nlhs, a.in);
    lkh_set_output_sentinel(0);
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(a.snapshot(), before) << "X or another input changed";
    EXPECT_EQ(r.report.matrices_created, 1);
    EXPECT_EQ(r.report.matrices_returned, 1);
    // Two blocks are expected for any number of passes, and also when X has no columns, since
    // ZeroColumns comes through here too.
    EXPECT_EQ(r.report.blocks_allocated, 2);
    EXPECT_EQ(r.report.blocks_released, 2);
    // One output slot exists even when no output is requested, so nlhs 0 still expects a size of
    // 1.
    EXPECT_EQ(r.out.size(), size_t(nlhs > 0 ? nlhs : 1));
    // A fatal assertion can be used only in a function that returns void, so this records the
    // failure and returns an empty Array. Callers test for that before they read values.
    if (r.out.empty() || !r.out[0]) {
        ADD_FAILURE() << "no output in slot 0";
        return Array();
    }
    for (double v : r.out[0].values()) {
        // The bits are compared, not the doubles, because a NaN is unequal even to itself. memcpy
        // gets at them without reading a double through a pointer of another type.
        unsigned long long bits;
        std::memcpy(&bits, &v, sizeof bits);
        EXPECT_NE(bits, lkh_sentinel_bits) << "an output element was not written";
    }
    // The explicit move is needed because an element of a vector member is not moved by a plain
    // return.
    return std::move(r.out[0]);
}

// One input column with the expected result in both forms. full has the input's rows plus passes *
// (SMOOTH - 1), while trim has as many rows as x and starts half that growth further down, rounded
// down.
struct Case {
    const char* what;
    std::vector<double> x;
    double smooth, npasses;
    std::vector<double> full, trim;
};

// Runs the same input twice, without and with the fourth argument. The ASSERT leaves just this
// function, so the rest of a table still runs after a failure.
void expect_both_forms(const Case& t)
{
    Array f = run(passes(col(t.x), scalar(t.smooth), scalar(t.npasses)));
    Array h = run(trimmed(col(t.x), scalar(t.smooth), scalar(t.npasses)));
    ASSERT_TRUE(f && h) << t.what;
    EXPECT_EQ(f.m(), t.full.size()) << t.what;
    EXPECT_EQ(f.n(), 1u) << t.what;
    EXPECT_EQ(h.m(), t.x.size()) << t.what;
    EXPECT_BITS(f.values(), t.full) << t.what << " (full)";
    EXPECT_BITS(h.values(), t.trim) << t.what << " (trimmed)";
}

TEST(Multibox, WorkedExamplesFullAndTrimmed)
{
    // With SMOOTH 2 the sums 1, 3, 5, 7, 4 are halved to 0.5, 1.5, 2.5, 3.5, 2. A second pass over
    // those gives 0.25, 1, 2, 3, 2.75, 1. The growth is 2 rows, so the trimmed form skips one and
    // keeps 1, 2, 3, 2.75. In the odd case three passes grow by 3 and 3 / 2 is cut to 1, so {1, 3,
    // 3, 1, 0} is trimmed to {3, 3}.
    const Case table[] = {
        {"SMOOTH 2", four, 2, 1, {0.5, 1.5, 2.5, 3.5, 2}, {0.5, 1.5, 2.5, 3.5}},
        {"SMOOTH 2, 2 passes", four, 2, 2, {0.25, 1, 2, 3, 2.75, 1}, {1, 2, 3, 2.75}},
        {"SMOOTH 3", {3, 6, 9}, 3, 1, {1, 3, 6, 5, 3}, {3, 6, 5}},
        {"SMOOTH 1 leaves X", four, 1, 1, four, four},
        {"SMOOTH 1.9 acts as 1", four, 1.9, 3, four, four},
        {"SMOOTH 2.9 acts as 2, also as the divisor", four, 2.9, 1, {0.5, 1.5, 2.5, 3.5, 2}, {0.5, 1.5, 2.5, 3.5}},
        {"NPASSES 2.9 is 2", four, 2, 2.9, {0.25, 1, 2, 3, 2.75, 1}, {1, 2, 3, 2.75}},
        {"odd growth: SMOOTH 2, 3 passes, h = 1",
         {8, 0}, 2, 3, {1, 3, 3, 1, 0}, {3, 3}},
        {"two rows", {2, 4}, 3, 1, {2.0 / 3, 2, 2, 4.0 / 3}, {2, 2}},
    };
    for (const Case& t : table) expect_both_forms(t);
}

TEST(Multibox, DefaultsToOnePass)
{
    Array y = run(valid(col({3, 6, 9}), scalar(3)));
    ASSERT_TRUE(y);
    EXPECT_BITS(y.values(), (std::vector<double>{1, 3, 6, 5, 3}));
}

TEST(Multibox, AFourthInputOfAnyKindSelectsTheTrimmedForm)
{
    // The kinds differ in class, shape and reported size, but the result must be the same for all
    // of them: the input is counted and its contents play no part.
    std::vector<std::function<Array()>> fourth = {
        [] { return dbl(0, 0); },
        [] { return of_class(lkh_char, 1, 5); },
        [] { return complex_dbl(2, 2); },
        [] { return sparse(3, 3); },
        [] { return reported(big, big); }, // its size is never read either
        [] { return scalar(0); },
    };
    for (size_t i = 0; i < fourth.size(); i++) {
        Array y = run(trimmed(col(four), scalar(2), scalar(2), fourth[i]()));
        ASSERT_TRUE(y) << i;
        EXPECT_BITS(y.values(), (std::vector<double>{1, 2, 3, 2.75})) << "fourth input " << i;
    }
}

TEST(Multibox, RunningSumCarriesRoundingNaNAndInfinity)
{
    // A step adds the entering value minus the leaving one to the running sum, so an error is
    // carried on. In the last row the sums are 1e16, 1e16, 0 and -1, and halving them gives 5e15,
    // 5e15, 0, -0.5. Code that sums each window afresh would fail these rows.
    const Case table[] = {
        {"NaN: every later value is NaN", {1, NaN, 3, 4}, 2, 1, {0.5, NaN, NaN, NaN, NaN}, {0.5, NaN, NaN, NaN}},
        // Infinite while in the window; when it leaves, 4 - Inf is added to
        // the infinite sum and gives NaN from then on.
        {"Inf leaves NaN behind", {1, Inf, 3, 4}, 2, 1, {0.5, Inf, Inf, NaN, NaN}, {0.5, Inf, Inf, NaN}},
        // 1e16 + 1 rounds to 1e16 and the lost 1 stays lost: the tail holds
        // -0.5 where the exact mean is 0.5 and a recomputed sum gives 1, 0.5.
        {"rounding residue in the tail", {1e16, 1, 1}, 2, 1, {5e15, 5e15, 0, -0.5}, {5e15, 5e15, 0}},
    };
    for (const Case& t : table) expect_both_forms(t);
}

TEST(Multibox, ColumnsAreIndependent)
{
    // The NaN of column 0 does not reach column 1: the sum restarts at 0.
    Array y = run(passes(dbl(4, 2, {NaN, 1, 1, 1, 1, 2, 3, 4}), scalar(2), scalar(2)));
    ASSERT_TRUE(y);
    // Two passes of SMOOTH 2 add one row each to the 4 of X.
    EXPECT_EQ(y.m(), 6u);
    EXPECT_EQ(y.n(), 2u);
    // Column 1 holds the same values as the two-pass example and must give the same six results,
    // as if column 0 were not there.
    EXPECT_BITS(y.values(), (std::vector<double>{NaN, NaN, NaN, NaN, NaN, NaN, 0.25, 1, 2, 3, 2.75, 1}));
}

TEST(Multibox, ZeroColumns)
{
    // The output still has its proper row count, 3 + 2 = 5 in full and 3 trimmed, although it
    // holds no elements.
    Array f = run(passes(dbl(3, 0), scalar(2), scalar(2)));
    Array h = run(trimmed(dbl(3, 0), scalar(2), scalar(2)));
    ASSERT_TRUE(f && h);
    EXPECT_EQ(f.m(), 5u);
    EXPECT_EQ(f.n(), 0u);
    EXPECT_EQ(h.m(), 3u);
    EXPECT_EQ(h.n(), 0u);
}

TEST(Multibox, OutputGoesToSlotZeroAlsoWhenNoneIsRequested)
{
    Array y = run(valid(), 0);
    ASSERT_TRUE(y);
    EXPECT_BITS(y.values(), (std::vector<double>{0.5, 1.5, 2.5, 3.5, 2}));
}

TEST(Multibox, TwoScratchBlocksOfOneColumnLengthEachWhateverThePasses)
{
    // X 4-by-3, SMOOTH 3, 5 passes: G = 10, L = 17, so each block is 51 doubles.
    const size_t block = 17 * 3 * sizeof(double);
    // The old limit is kept and put back before the last two checks, so a failure there cannot
    // leave it in force for other tests.
    const size_t limit = lkh_get_alloc_limit();
    // Both blocks are allocated under a limit of one block's size, so the limit applies to a
    // single request and not to their total. Success shows that neither block is larger than 51
    // doubles.
    lkh_set_alloc_limit(block);
    Array y = run(passes(dbl(4, 3), scalar(3), scalar(5)));
    EXPECT_EQ(y.m(), 14u);
    // One byte less must make the first request fail, so no block at all is counted. Together the
    // two calls pin the exact block size.
    lkh_set_alloc_limit(block - 1);
    Result r = call(mod, 1, passes(dbl(4, 3), scalar(3), scalar(5)).in);
    lkh_set_alloc_limit(limit);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.report.blocks_allocated, 0);
}

// Bytes of the output and the two scratch blocks of one column of m rows
// smoothed by s over p passes.
uint64_t bytes_needed(uint64_t m, uint64_t s, uint64_t p, bool trim)
{
    // g is the growth over all passes and l the length of a scratch column: s rows ahead of the
    // data, the m rows and the growth. For m = 100, s = 2, p = 2147483448 the full form needs
    // (2147483548 + 2 * 2147483550) * 8 bytes, about 51.5 GB. uint64_t keeps this from wrapping in
    // a 32-bit build.
    const uint64_t g = p * (s - 1), l = s + m + g;
    return ((trim ? m : m + g) + 2 * l) * sizeof(double);
}

// multibox (rand (100, 1), 2, 2^31 - 200): every size fits in 32 bits, but
// output and scratch need 3 x 17 GB. Refused before anything is created or
// allocated, on a machine (or 32-bit build) that has less than that.
TEST(Multibox, RefusesMoreThanTheMachineHas)
{
    const double p = 2147483448.0;
    for (bool trim : {false, true}) {
        const uint64_t need = bytes_needed(100, 2, uint64_t(p), trim);
        // With enough memory the call would really run, so the test is skipped. The full form
        // needs more than the trimmed one and comes first, so a skip there covers both.
        if (memory_limit() >= need) GTEST_SKIP() << "this machine has room for " << need << " bytes";
        Args a = trim ? trimmed(dbl(100, 1), scalar(2), scalar(p)) : passes(dbl(100, 1), scalar(2), scalar(p));
        Result r = call(mod, 1, a.in);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.error, "MULTIBOX: not enough memory");
        EXPECT_EQ(r.report.matrices_created, 0);
        EXPECT_EQ(r.report.blocks_allocated, 0);
    }
}

#if defined(__linux__) && !defined(LAGKIT_TEST_ASAN)
// Under an address-space limit 256 MB above what the process already maps
// (set in a child process): a call that needs 64 MB more than the limit is
// refused before anything is created or allocated, one that needs 64 MB runs.
TEST(Multibox, RefusesMoreThanTheAddressSpaceLimit)
{
    // The limit would hold for the whole test process, so it is set in a child. A failed EXPECT in
    // the child would not reach the parent's results, so the child sends its findings as text
    // through the pipe and the parent does the checking.
    int fd[2];
    ASSERT_EQ(pipe(fd), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string report;
        uint64_t pages = 0;
        // The first field of statm is the total mapped size in pages, which sysconf converts to
        // bytes.
        std::ifstream("/proc/self/statm") >> pages;
        const uint64_t mapped = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        const uint64_t limit = mapped + (uint64_t(256) << 20);
        // One column of 2 rows and one pass of s: (5s + 3) * 8 bytes.
        const double over = double((limit + (uint64_t(64) << 20)) / 40), fits = double((uint64_t(64) << 20) / 40);
        // Both sets of inputs are built before the limit is lowered, so building them does not
        // depend on it.
        Args refused = passes(dbl(2, 1), scalar(over), scalar(1));
        Args runs = passes(dbl(2, 1), scalar(fits), scalar(1));
        struct rlimit as, now;
        // Reading the present limits first keeps the hard limit as it is; just the soft one is
        // changed.
        getrlimit(RLIMIT_AS, &as);
        as.rlim_cur = static_cast<rlim_t>(limit);
        // The limit is read back as well as set, so a value that was not taken over is reported as
        // "no limit".
        if (setrlimit(RLIMIT_AS, &as) != 0 || getrlimit(RLIMIT_AS, &now) != 0 || now.rlim_cur != as.rlim_cur) {
            // qemu's user-mode emulator (the 32-bit tests on some machines)
            // accepts the limit and applies nothing.
            report = "no limit";
        } else {
            // The oversized call goes first. The small one after it shows that the refusal left
            // the module able to work under the same limit.
            Result r = call(mod, 1, refused.in);
            report = r.error + ", created " + std::to_string(r.report.matrices_created) + ", allocated " +
                     std::to_string(r.report.blocks_allocated);
            Result ok = call(mod, 1, runs.in);
            report += ok.failed ? "; then " + ok.error : "; then ran";
        }
        ssize_t w = write(fd[1], report.data(), report.size());
        // _exit ends the child without running exit handlers or flushing output buffers copied
        // from the parent, which could print the parent's text twice.
        _exit(w == ssize_t(report.size()) ? 0 : 1);
    }
    // The parent must close its own write end, or the read loop below would wait for an end of
    // data that does not come.
    close(fd[1]);
    std::string got;
    char buf[256];
    // The pipe is read to its end before waitpid, so the child cannot be stuck writing to a full
    // pipe while the parent waits for it.
    for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    close(fd[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (got == "no limit") GTEST_SKIP() << "an address-space limit does not hold here";
    EXPECT_EQ(got, "MULTIBOX: not enough memory, created 0, allocated 0; then ran");
}
#endif

// The stated passes, written out plainly with a fresh vector per pass.
std::vector<double> reference(const std::vector<double>& x, int m, int q, int s, int p, bool trim)
{
    // first is the row where the output begins: after the s zero rows and, when trimmed, half the
    // growth. For m = 4, s = 2, p = 2 this gives g = 2, l = 8 and first = 3.
    const int g = p * (s - 1), l = s + m + g, rows = trim ? m : m + g, first = s + (trim ? g / 2 : 0);
    std::vector<double> out;
    for (int c = 0; c < q; c++) {
        // The s zeros in front let a[t - s] be read from t = s on without a special case for the
        // first window, and the zeros behind the data feed the tail.
        std::vector<double> a(l, 0.0);
        for (int j = 0; j < m; j++) a[s + j] = x[c * m + j];
        for (int n = 0; n < p; n++) {
            std::vector<double> b(l, 0.0);
            // The sum starts again at 0 for each pass and column, so rounding residue reaches the
            // next pass through the stored values, not through the sum.
            double sum = 0;
            for (int t = s; t < l; t++) {
                // The brackets matter: the difference is rounded first and then added. Adding a[t]
                // and then subtracting a[t - s] can give other bits, and the comparison is exact.
                sum = sum + (a[t] - a[t - s]);
                b[t] = sum / s;
            }
            a = b;
        }
        out.insert(out.end(), a.begin() + first, a.begin() + first + rows);
    }
    return out;
}

TEST(Multibox, MatchesThePassesOnRandomInput)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1e3, 1e3);
    // With 30 rows the window of 31 is longer than the column, so that case has all the data
    // inside one window before any of it leaves.
    const int m = 30, q = 3;
    for (int s : {1, 2, 5, 31})
        for (int p : {1, 2, 3}) {
            std::vector<double> x(m * q);
            for (double& v : x) v = u(rng) / 7;
            EXPECT_BITS(run(passes(dbl(m, q, x), scalar(s), scalar(p))).values(), reference(x, m, q, s, p, false))
                << "s " << s << ", p " << p;
            EXPECT_BITS(run(trimmed(dbl(m, q, x), scalar(s), scalar(p))).values(), reference(x, m, q, s, p, true))
                << "s " << s << ", p " << p << ", trimmed";
        }
}

} // namespace
