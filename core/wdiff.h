/* The weighted difference kernel of the fine pass (wdiff.cpp). */
#ifndef LAGKIT_CORE_WDIFF_H
#define LAGKIT_CORE_WDIFF_H

#include <stdint.h>

/* d(i, j) = sum over k = 0..w-1 of wt[k] (x[s + k] - x[s + k + L(i, j)])^2
   for i = 0 .. nl-1, and p(j) = sum over k of wt[k] (x[s + k]^2 +
   x[s + k + L(pl, j)]^2) at one lag only, with s = starts[j] and
   L(i, j) = lags[i + nl*j]; each sum from 0 in increasing k; d an nl-by-nf
   matrix (frames as columns). Every start and lag a whole number with
   start + lag + w inside x. lk_wdiff runs the best path this machine has,
   lk_wdiff_path the one asked for (the tests run both). */
void lk_wdiff(const double* x, const double* starts, int32_t nf, int32_t w, const double* wt, const double* lags,
              int32_t nl, int32_t pl, double* d, double* p);
void lk_wdiff_path(const double* x, const double* starts, int32_t nf, int32_t w, const double* wt,
                   const double* lags, int32_t nl, int32_t pl, double* d, double* p, bool avx2);

#endif
