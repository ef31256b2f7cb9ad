// Gateway frame: the type test, trunc_to_int, the memory limit and the
// version text.
#include "frame.h"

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

bool is_real_double(const mxArray* a)
{
    return mxIsNumeric(a) && !mxIsComplex(a) && !mxIsSparse(a) && mxIsDouble(a);
}

int32_t trunc_to_int(double v)
{
    // Every v strictly between these ends truncates into the 32-bit range;
    // NaN fails both comparisons.
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
    return INT32_MIN;
}

bool too_large(const mxArray* a)
{
    const size_t limit = static_cast<size_t>(INT32_MAX);
    return mxGetM(a) > limit || mxGetN(a) > limit;
}

static uint64_t lower(uint64_t a, uint64_t b) { return a < b ? a : b; }

uint64_t memory_limit(void)
{
    uint64_t limit = static_cast<uint64_t>(SIZE_MAX);
#if defined(_WIN32)
    // Physical memory and the user part of this process's address space.
    MEMORYSTATUSEX status;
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

#if defined(__APPLE__)
#if !defined(__x86_64__)
const char* mexVersion(void) { return "MATLAB R14 native"; }
#endif
#elif !defined(_WIN32)
const char* mexVersion(void) { return "MATLAB R12 native"; }
#endif
