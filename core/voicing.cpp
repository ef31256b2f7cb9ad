// Level and voicing: frames far below the recording's loud parts lean to
// unvoiced; the voicing probability follows from how much better the best
// voiced path through a frame scores than the best unvoiced one.
#include "stages.h"

#include <float.h>
#include <math.h>

#include <algorithm>

void lk_unvoiced_strength(const double* e, const unsigned char* bad, int64_t nf, double* u, std::vector<double>* tmp)
{
    // The reference: the level exceeded by 5 % of the frames (those that
    // reach non-finite samples, and silent ones, left out).
    tmp->clear();
    for (int64_t j = 0; j < nf; j++)
        if (!bad[j] && e[j] > 0) tmp->push_back(e[j]);
    double ref = 0.0;
    if (!tmp->empty()) {
        const int64_t n = static_cast<int64_t>(tmp->size());
        int64_t k = static_cast<int64_t>(ceil(lk_loud * static_cast<double>(n)));
        if (k < 1) k = 1;
        std::nth_element(tmp->begin(), tmp->begin() + (k - 1), tmp->end());
        ref = (*tmp)[k - 1];
    }
    const double rd = lk_max(ref, DBL_MIN);
    for (int64_t j = 0; j < nf; j++) {
        const double rel = 10 * log10(lk_max(e[j], DBL_MIN) / rd);
        u[j] = lk_vthr + lk_lslope * lk_max(0, -rel - lk_lfloor);
    }
}

void lk_voicing(const double* m, const double* b, int64_t nf, double* pv)
{
    for (int64_t j = 0; j < nf; j++) pv[j] = b[j] == 0 ? 0.0 : 1 / (1 + exp(-m[j] / lk_temp));
}
