// A step of the difference kernels' AVX2 paths, shared by the plain and the
// weighted kernel.
#ifndef LAGKIT_TRANSPOSE_ADD_H
#define LAGKIT_TRANSPOSE_ADD_H

#include "sys.h"

#ifdef LAGKIT_X86_AVX2

#include <immintrin.h>

/* acc + r[0] + r[1] + r[2] + r[3] taken the other way round: r[t] holds four
   consecutive terms (k .. k+3) of lane t's sum, and each lane adds its own
   four in increasing k. */
LAGKIT_AVX2 static LAGKIT_INLINE __m256d add_transposed(__m256d acc, const __m256d* r)
{
    const __m256d t0 = _mm256_unpacklo_pd(r[0], r[1]);
    const __m256d t1 = _mm256_unpackhi_pd(r[0], r[1]);
    const __m256d t2 = _mm256_unpacklo_pd(r[2], r[3]);
    const __m256d t3 = _mm256_unpackhi_pd(r[2], r[3]);
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t0, t2, 0x20));
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t1, t3, 0x20));
    acc = _mm256_add_pd(acc, _mm256_permute2f128_pd(t0, t2, 0x31));
    return _mm256_add_pd(acc, _mm256_permute2f128_pd(t1, t3, 0x31));
}

#endif
#endif
