// The gateway frame: trunc_to_int, is_real_double and its order of asking,
// too_large, memory_limit and the version text of every built module.
#include "frame.h"
#include "testing.h"

#ifdef __linux__
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

#ifdef __linux__
// memory_limit in a child process whose address-space limit is set to
// `cur` first (the parent keeps its own); 0 when the limit could not be set
// or does not hold (qemu's user-mode emulator, which runs the 32-bit tests
// on some machines, accepts the call and applies nothing).
uint64_t memory_limit_under(rlim_t cur)
{
    int fd[2];
    if (pipe(fd) != 0) return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        struct rlimit as;
        getrlimit(RLIMIT_AS, &as);
        as.rlim_cur = cur;
        uint64_t got = 0;
        struct rlimit now;
        if (setrlimit(RLIMIT_AS, &as) == 0 && getrlimit(RLIMIT_AS, &now) == 0 && now.rlim_cur == cur)
            got = memory_limit();
        ssize_t w = write(fd[1], &got, sizeof got);
        _exit(w == sizeof got ? 0 : 1);
    }
    close(fd[1]);
    uint64_t got = 0;
    if (read(fd[0], &got, sizeof got) != sizeof got) got = 0;
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got;
}

// MemTotal of /proc/meminfo, in bytes: the physical memory by another road.
uint64_t mem_total()
{
    std::ifstream f("/proc/meminfo");
    std::string key;
    uint64_t kb = 0;
    while (f >> key >> kb) {
        if (key == "MemTotal:") return kb * 1024;
        f.ignore(1 << 10, '\n');
    }
    return 0;
}

TEST(Frame, MemoryLimitIsThePhysicalMemoryOrTheAddressSpaceLimit)
{
    struct rlimit as;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &as), 0);
    const uint64_t physical = mem_total();
    ASSERT_GT(physical, 0u);
    const uint64_t addressable = static_cast<uint64_t>(SIZE_MAX);
    const uint64_t machine = physical < addressable ? physical : addressable;
    // With no limit: the physical memory (MemTotal is in whole kB), or on a
    // 32-bit build at most what a pointer addresses (its system may report
    // less memory than the machine has).
    if (as.rlim_cur == RLIM_INFINITY) {
        const uint64_t got = memory_limit();
        if (machine == addressable) {
            EXPECT_GT(got, 0u);
            EXPECT_LE(got, addressable);
        } else {
            EXPECT_GE(got, physical);
            EXPECT_LE(got, physical + 1023);
        }
    }
    // A limit below the machine's memory is the answer, whatever it is; one
    // above changes nothing (limits a 32-bit rlim_t cannot hold are left out).
    const uint64_t most = static_cast<uint64_t>(RLIM_INFINITY);
    for (uint64_t cur : {uint64_t(1) << 26, uint64_t(1) << 30, physical / 2 + 12345, physical * 2}) {
        if (cur >= most || (as.rlim_max != RLIM_INFINITY && cur > as.rlim_max)) continue;
        const uint64_t got = memory_limit_under(static_cast<rlim_t>(cur));
        if (got == 0) GTEST_SKIP() << "an address-space limit does not hold here";
        if (cur < machine) {
            EXPECT_EQ(got, cur);
        } else if (machine == addressable) {
            EXPECT_LE(got, addressable) << cur;
        } else {
            EXPECT_GE(got, physical) << cur;
            EXPECT_LE(got, physical + 1023) << cur;
        }
    }
}
#endif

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
