/* The gateway frame linked into every lagkit module: the type test, the
   integer conversion of parameters and the entry points the host looks up. */
#ifndef LAGKIT_FRAME_H
#define LAGKIT_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include "mex.h"
#include "sys.h"

/* True exactly when a is numeric, not complex, not sparse and double. The
   predicates are asked in that order and asking stops at the first one that
   decides; an empty real double matrix passes. */
bool is_real_double(const mxArray* a);

/* v truncated toward zero to a 32-bit signed integer; NaN, infinities and
   values whose truncation lies outside the 32-bit range give INT32_MIN. */
int32_t trunc_to_int(double v);

/* True when a reports 2^31 or more rows or columns, more than the 32-bit
   counts the modules hold. */
bool too_large(const mxArray* a);

/* True when a reports 2^31 or more elements in all (rows times columns,
   counted in 64 bits). */
bool too_many(const mxArray* a);

/* True when a holds exactly k elements, by its full-width counts: no
   narrowing lets a huge matrix pass as a small one. */
bool holds(const mxArray* a, size_t k);

/* True when v is a whole number from lo to 2^31 - 1 (-0 counts as 0). */
bool whole_in_range(double v, double lo);

#ifdef __cplusplus
extern "C" {
#endif

/* Every module defines mexFunction (declared by the host's mex.h). Where the
   platform has a version text, the frame exports it through mexVersion: a
   constant text that lives as long as the module file is loaded. */
const char* mexVersion(void);

#ifdef __cplusplus
}
#endif

#endif
