// Level and voicing: frames far below the recording's loud parts, and
// frames whose centre is well below the loudest centre nearby (or, where
// the centre is periodic, below its own frame's window), lean to
// unvoiced; the voicing probability is a calibrated function of how much
// better the best voiced path through a frame scores than the best unvoiced
// one.
#include "stages.h"

#include <float.h>
#include <math.h>

#include <algorithm>

void lk_unvoiced_strength(const double* e, const double* es, const double* sp, const unsigned char* bad, int64_t nf,
                          int64_t K, double* u, std::vector<double>* tmp)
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
        // The level at the frame's centre (its short window) against the
        // loudest centre within K frames: a frame whose window only
        // reaches the voicing next to it (d/p, normalised by the power of
        // both, does not see that the centre is quiet) leans unvoiced; a
        // slow fade does not.
        double top = es[j];
        for (int64_t i = j - K < 0 ? 0 : j - K; i <= j + K && i < nf; i++)
            if (!bad[i]) top = lk_max(top, es[i]);
        double loc = 10 * log10(lk_max(es[j], DBL_MIN) / lk_max(top, DBL_MIN));
        // A centre that is periodic itself (a quiet voiced syllable next to
        // a louder one) is measured against its own frame's window only: it
        // leans unvoiced where the window's power lies outside the centre.
        if (sp[j] < lk_cper) loc = lk_max(loc, 10 * log10(lk_max(es[j], DBL_MIN) / lk_max(e[j], DBL_MIN)));
        u[j] = lk_vthr + lk_lslope * lk_max(0, -rel - lk_lfloor) + lk_cslope * lk_max(0, -loc - lk_cfloor);
    }
}

/* The voicing probability as a function of the path margin: the share of
   frames voiced in the truth among those of each margin on the calibration
   signals of make accuracy (every kind, rate and noise pooled), made
   monotone; linear between the points, constant beyond the ends. */
static const double pv_m[] = {-4.8500, -1.6486, -1.0360, -0.7908, -0.4008, -0.0324, 0.2124, 0.5400,
                              0.7376,  0.9061,  1.0017,  1.0627,  1.0988,  1.1188,  1.1384, 1.1661};
static const double pv_p[] = {0.0000, 0.0351, 0.0939, 0.2088, 0.4854, 0.6849, 0.8142, 0.8922,
                              0.9494, 0.9859, 0.9997, 1.0000, 1.0000, 1.0000, 1.0000, 1.0000};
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
