// The stand-in host's extension library: the error and print calls, both
// handed to the call bookkeeping in libmx.
#include "lkhost.h"
#include "mex.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

extern "C" {

// Does not return to the module: lkh_raise jumps back into lkh_invoke.
void mexErrMsgTxt(const char* msg)
{
    lkh_raise(msg);
}

void mexErrMsgIdAndTxt(const char* id, const char* fmt, ...)
{
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    // Must come before the raise, which leaves this frame for good; lkh_raise_id copies the text,
    // cut to 1023 characters, before it jumps.
    va_end(ap);
    lkh_raise_id(id, text);
}

int mexPrintf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    char small[256];
    va_list copy;
    va_copy(copy, ap);
    // Formats from a copy of the arguments, because a text of 256 characters or more has to be
    // formatted again from ap.
    int len = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (len < 0) {
        va_end(ap);
        return len;
    }
    if (static_cast<size_t>(len) < sizeof small) {
        lkh_append_printed(small, static_cast<size_t>(len));
    } else {
        std::vector<char> big(static_cast<size_t>(len) + 1);
        std::vsnprintf(big.data(), big.size(), fmt, ap);
        lkh_append_printed(big.data(), static_cast<size_t>(len));
    }
    va_end(ap);
    return len;
}

} // extern "C"
