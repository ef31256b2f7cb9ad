// Level and voicing: frames far below the recording's loud parts lean to
// unvoiced; the voicing probability is a calibrated function of how much
// better the best voiced path through a frame scores than the best unvoiced
// one.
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

/* The voicing probability as a function of the path margin: the share of
   frames voiced in the truth among those of each margin on the calibration
   signals of make accuracy (every kind, rate and noise pooled), made
   monotone; linear between the points, constant beyond the ends. */
static const double pv_m[] = {-3.1723, -1.2573, -0.8747, -0.7616, -0.3289, -0.0626, 0.1538, 0.3579,
                              0.5908,  0.7563,  0.8769,  0.9540,  1.0189,  1.0689,  1.1149, 1.1665};
static const double pv_p[] = {0.0000, 0.0020, 0.0471, 0.2104, 0.3982, 0.5740, 0.6816, 0.7702,
                              0.8512, 0.9304, 0.9719, 0.9936, 0.9981, 0.9990, 0.9997, 1.0000};
enum { pv_n = sizeof pv_m / sizeof pv_m[0] };

static double calibrated(double m)
{
    if (!(m > pv_m[0])) return pv_p[0];
    for (int i = 1; i < pv_n; i++)
        if (m < pv_m[i]) return pv_p[i - 1] + (pv_p[i] - pv_p[i - 1]) * ((m - pv_m[i - 1]) / (pv_m[i] - pv_m[i - 1]));
    return pv_p[pv_n - 1];
}

void lk_voicing(const double* m, const double* b, int64_t nf, double* pv)
{
    for (int64_t j = 0; j < nf; j++) pv[j] = b[j] == 0 ? 0.0 : calibrated(m[j]);
}
