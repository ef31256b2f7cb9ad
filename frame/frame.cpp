// Gateway frame: the type test, trunc_to_int and the version text.
#include "frame.h"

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
