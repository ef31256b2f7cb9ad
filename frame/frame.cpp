// Gateway frame: the type test, trunc_to_int, the argument predicates and
// the version text.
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

bool too_many(const mxArray* a)
{
    return static_cast<uint64_t>(mxGetM(a)) * static_cast<uint64_t>(mxGetN(a)) > static_cast<uint64_t>(INT32_MAX);
}

bool holds(const mxArray* a, size_t k)
{
    // No product is formed, so no count can wrap into a small one.
    const size_t rows = mxGetM(a), cols = mxGetN(a);
    return rows != 0 && k % rows == 0 && cols == k / rows;
}

bool whole_in_range(double v, double lo)
{
    return v >= lo && v <= 2147483647.0 && v == static_cast<double>(static_cast<int32_t>(v));
}

#if defined(__APPLE__)
#if !defined(__x86_64__)
const char* mexVersion(void) { return "MATLAB R14 native"; }
#endif
#elif !defined(_WIN32)
const char* mexVersion(void) { return "MATLAB R12 native"; }
#endif
