/* What the gateways over the file engine (lagkit_track_file,
   lagkit_track_corpus) share: reading texts and scalars from their
   arguments. */
#ifndef LAGKIT_ENGINE_ARGS_H
#define LAGKIT_ENGINE_ARGS_H

#include <string>
#include <vector>

#include "frame.h"

/* A row of text (char row or empty char) into s; false otherwise. */
static inline bool text_of(const mxArray* a, std::string* s)
{
    if (!mxIsChar(a) || (mxGetM(a) > 1 && mxGetNumberOfElements(a) > 0)) return false;
    const size_t n = mxGetNumberOfElements(a) + 1;
    std::vector<char> buf(n * 4 + 1);
    if (mxGetString(a, buf.data(), buf.size()) != 0) return false;
    *s = buf.data();
    return true;
}

/* A real scalar, numeric or logical, into v; false otherwise. */
static inline bool scalar_of(const mxArray* a, double* v)
{
    if (mxGetNumberOfElements(a) != 1 || mxIsComplex(a) || mxIsSparse(a)) return false;
    if (mxIsLogical(a)) {
        *v = mxGetLogicals(a)[0] ? 1 : 0;
        return true;
    }
    if (!mxIsNumeric(a)) return false;
    *v = mxGetScalar(a);
    return true;
}

#endif
