/* The gateway frame linked into every lagkit module: the type test, the
   integer conversion of parameters and the entry points the host looks up. */
#ifndef LAGKIT_FRAME_H
#define LAGKIT_FRAME_H

#include <stddef.h>
#include <stdint.h>

#include "mex.h"

/* The modules' vector paths, chosen at run time (have_avx2), are built with
   GCC or Clang on x86: LAGKIT_X86_SIMD where any vector path is built,
   LAGKIT_X86_AVX2 where the AVX2 paths are. The tests also build every
   module with LAGKIT_NO_SIMD (plain loops only) and LAGKIT_NO_AVX2 (no AVX2
   path) to check each path on one machine. */
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(LAGKIT_NO_SIMD)
#define LAGKIT_X86_SIMD 1
#ifndef LAGKIT_NO_AVX2
#define LAGKIT_X86_AVX2 1
#endif
#endif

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

/* The most bytes a call can hope to have at once: the machine's physical
   memory, or the process's address-space limit where that is lower, and
   never more than a pointer of this build can address. UINT64_MAX when the
   system says neither. Asked afresh at every call (nothing is kept). */
uint64_t memory_limit(void);

/* True when this processor and its operating system run AVX2 code, and the
   module was built with its AVX2 paths (the tests also build modules with
   LAGKIT_NO_AVX2 or LAGKIT_NO_SIMD, for which this is false). */
bool have_avx2(void);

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
