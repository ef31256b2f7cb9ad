// The host-free part of the frame: processor and memory questions, the
// thread count and the shared-work helper.
#include "sys.h"

#include <stdlib.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/sysctl.h>
#include <sys/types.h>
#endif
#endif
#ifdef __linux__
#include <sched.h>
#endif

#include <atomic>
#include <thread>
#include <vector>

static uint64_t lower(uint64_t a, uint64_t b) { return a < b ? a : b; }

// Starts from the largest size a pointer can hold and only lowers it, so a question the system
// fails to answer, or answers with 0, leaves the bound found so far.
uint64_t memory_limit(void)
{
    uint64_t limit = static_cast<uint64_t>(SIZE_MAX);
#if defined(_WIN32)
    // Physical memory and the user part of this process's address space.
    MEMORYSTATUSEX status;
    // GlobalMemoryStatusEx fails unless the structure's own size is filled in before the call.
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) {
        if (status.ullTotalPhys != 0) limit = lower(limit, status.ullTotalPhys);
        if (status.ullTotalVirtual != 0) limit = lower(limit, status.ullTotalVirtual);
    }
#else
#if defined(__APPLE__)
    uint64_t bytes = 0;
    size_t len = sizeof bytes;
    if (sysctlbyname("hw.memsize", &bytes, &len, NULL, 0) == 0 && bytes != 0) limit = lower(limit, bytes);
#else
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) {
        const uint64_t p = static_cast<uint64_t>(pages), s = static_cast<uint64_t>(page);
        // The division finds out whether the product would pass 64 bits before it is formed;
        // 4194304 pages of 4096 bytes give 16 GiB.
        limit = lower(limit, p > UINT64_MAX / s ? UINT64_MAX : p * s);
    }
#endif
    struct rlimit as;
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
        limit = lower(limit, static_cast<uint64_t>(as.rlim_cur));
#endif
    return limit;
}

bool have_avx2(void)
{
#ifdef LAGKIT_X86_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

int32_t thread_count(void)
{
    const char* v = getenv("LAGKIT_THREADS");
    if (v && *v) {
        char* end = NULL;
        const long n = strtol(v, &end, 10);
        // The whole text must be a number: "8" is taken, while "8x", "0" and "300" are ignored and
        // the processor count below decides.
        if (*end == '\0' && n >= 1 && n <= 256) return static_cast<int32_t>(n);
    }
    long h = static_cast<long>(std::thread::hardware_concurrency());
#ifdef __linux__
    cpu_set_t set;
    // If the mask cannot be read, the count from hardware_concurrency stands; that may be 0, which
    // the last line raises to 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) h = CPU_COUNT(&set);
#endif
    return h < 1 ? 1 : h > 256 ? 256 : static_cast<int32_t>(h);
}

/* Takes blocks from *next until none is left (the count runs past n by a
   block per thread, far inside 64 bits). */
static void take_blocks(std::atomic<int64_t>* next, int64_t n, int64_t block,
                        void (*work)(void* ctx, int64_t i0, int64_t i1), void* ctx)
{
    for (;;) {
        // The atomic add hands each thread a different start, so no block is worked twice and no
        // lock is needed.
        const int64_t i0 = next->fetch_add(block);
        if (i0 >= n) return;
        work(ctx, i0, n - i0 < block ? n : i0 + block);
    }
}

void share_work(int64_t n, int64_t block, int32_t threads, void (*work)(void* ctx, int64_t i0, int64_t i1),
                void* ctx)
{
    if (n <= 0) return;
    if (block < 1) block = 1;
    // Rounded up so that a short last block counts: 10 items in blocks of 4 make 3 blocks, [0, 4),
    // [4, 8) and [8, 10), and 8 requested threads shrink to 3, two of them started here.
    const int64_t blocks = (n + block - 1) / block;
    int64_t t = threads < 1 ? 1 : threads;
    if (t > blocks) t = blocks;
    std::atomic<int64_t> next(0);
    if (t <= 1) {
        take_blocks(&next, n, block, work, ctx);
        return;
    }
    std::vector<std::thread> pool;
    try {
        pool.reserve(static_cast<size_t>(t - 1));
        for (int64_t q = 1; q < t; q++) pool.emplace_back(take_blocks, &next, n, block, work, ctx);
    } catch (...) {
        // Fewer threads: the ones running and the caller's share the blocks.
    }
    take_blocks(&next, n, block, work, ctx);
    // The threads hold the address of the local counter next, so they must all end before this
    // function returns.
    for (std::thread& th : pool) th.join();
}
