// Period evidence from the harmonics across the spectrum: per frame, the
// magnitude spectrum of a Hann window of the decimated signal, compressed
// (square root of the magnitude) so that no single loud region dominates;
// for a candidate of fundamental f0 the weighted mean, over its harmonics
// k*f0 up to lk_hfmax, of the compressed magnitude at k*f0 less that
// halfway between harmonics, relative to the frame's mean compressed
// magnitude. A candidate at twice the period meets the valleys between the
// true harmonics at every other k, one at half the period meets the odd
// harmonics where it looks for valleys: both score below the true period.
// Frames are transformed four at a time, one in each lane of the same
// plain loops, so that a frame's result does not depend on its neighbours.
#include "stages.h"
#include "sys.h"

#include <math.h>

#if defined(__GNUC__) || defined(__clang__)
#define LAGKIT_INLINE_ANY inline __attribute__((always_inline))
#else
#define LAGKIT_INLINE_ANY inline
#endif

static const double hm_pi = 3.14159265358979323846;
enum { hm_lanes = 4 };

void lk_harmonic_design(const lk_geometry* g, lk_harmonic_plan* hp)
{
    const double rate = g->fs / g->q;
    int32_t n = 16;
    while (n < lk_hwin * rate && n < 4096) n *= 2;
    // The window must lie within the decimated samples the coarse pass
    // reads for a frame: half its window and longest lag either side of the
    // centre, less a block for rounding.
    int64_t avail = g->cwin + g->chi - g->bc - 2;
    int64_t nw = n < avail ? n : avail;
    if (nw < 16) nw = 0;
    hp->n = n;
    hp->nw = static_cast<int32_t>(nw);
    hp->binhz = rate / n;
    const double fmax = lk_min(lk_hfmax, 0.4 * rate);
    hp->nbins = static_cast<int32_t>(floor(fmax / hp->binhz)) + 2;
    if (hp->nbins > n / 2 + 1) hp->nbins = n / 2 + 1;
    hp->fmax = fmax;
    hp->win.assign(static_cast<size_t>(nw > 0 ? nw : 1), 0.0);
    for (int64_t i = 0; i < nw; i++) hp->win[i] = 0.5 - 0.5 * cos(2 * hm_pi * (i + 0.5) / nw);
    // Twiddles of the complex transform of n/2 points, and of the step
    // from it to the real transform of n points.
    const int32_t m = n / 2;
    hp->tw.resize(static_cast<size_t>(m));
    for (int32_t k = 0; k < m / 2; k++) {
        hp->tw[2 * k] = cos(2 * hm_pi * k / m);
        hp->tw[2 * k + 1] = -sin(2 * hm_pi * k / m);
    }
    hp->rt.resize(static_cast<size_t>(2 * (m + 1)));
    for (int32_t k = 0; k <= m; k++) {
        hp->rt[2 * k] = cos(2 * hm_pi * k / n);
        hp->rt[2 * k + 1] = -sin(2 * hm_pi * k / n);
    }
    hp->rev.resize(static_cast<size_t>(m));
    int32_t bits = 0;
    while ((1 << bits) < m) bits++;
    for (int32_t i = 0; i < m; i++) {
        int32_t r = 0;
        for (int32_t b = 0; b < bits; b++)
            if (i & (1 << b)) r |= 1 << (bits - 1 - b);
        hp->rev[i] = r;
    }
}

/* The compressed magnitudes c[b*hm_lanes + l], b = 0 .. nbins-1, of the
   windowed frames in x[i*hm_lanes + l] (nw samples, l = lane): the real
   transform of n points as a complex one of n/2 (even samples real, odd
   imaginary), radix 2, then split into the real transform's bins. */
static LAGKIT_INLINE_ANY void spectra(const lk_harmonic_plan* hp, const double* x, double* re, double* im, double* c)
{
    const int32_t m = hp->n / 2, nw = hp->nw;
    const int32_t* rev = hp->rev.data();
    for (int32_t i = 0; i < m; i++) {
        const int32_t r = rev[i];
        double* __restrict pr = re + hm_lanes * r;
        double* __restrict pi = im + hm_lanes * r;
        const double* __restrict xe = x + hm_lanes * (2 * i);
        const double* __restrict xo = x + hm_lanes * (2 * i + 1);
        if (2 * i + 1 < nw) {
            for (int l = 0; l < hm_lanes; l++) {
                pr[l] = xe[l];
                pi[l] = xo[l];
            }
        } else if (2 * i < nw) {
            for (int l = 0; l < hm_lanes; l++) {
                pr[l] = xe[l];
                pi[l] = 0.0;
            }
        } else {
            for (int l = 0; l < hm_lanes; l++) {
                pr[l] = 0.0;
                pi[l] = 0.0;
            }
        }
    }
    const double* tw = hp->tw.data();
    for (int32_t len = 2; len <= m; len *= 2) {
        const int32_t half = len / 2, step = m / len;
        for (int32_t s = 0; s < m; s += len)
            for (int32_t k = 0; k < half; k++) {
                const double wr = tw[2 * (k * step)], wi = tw[2 * (k * step) + 1];
                double* __restrict ar = re + hm_lanes * (s + k);
                double* __restrict ai = im + hm_lanes * (s + k);
                double* __restrict br = re + hm_lanes * (s + k + half);
                double* __restrict bi = im + hm_lanes * (s + k + half);
                for (int l = 0; l < hm_lanes; l++) {
                    const double tr = br[l] * wr - bi[l] * wi;
                    const double ti = br[l] * wi + bi[l] * wr;
                    br[l] = ar[l] - tr;
                    bi[l] = ai[l] - ti;
                    ar[l] = ar[l] + tr;
                    ai[l] = ai[l] + ti;
                }
            }
    }
    // X(k) = (Z(k) + conj Z(m-k))/2 - i w^k (Z(k) - conj Z(m-k))/2, w the
    // n-th root of unity; only |X(k)| is kept, compressed.
    const double* rt = hp->rt.data();
    for (int32_t k = 0; k < hp->nbins; k++) {
        const int32_t kk = k == 0 ? 0 : m - k;
        const double wr = rt[2 * k], wi = rt[2 * k + 1];
        const double* __restrict zr = re + hm_lanes * (k % m);
        const double* __restrict zi = im + hm_lanes * (k % m);
        const double* __restrict yr = re + hm_lanes * kk;
        const double* __restrict yi = im + hm_lanes * kk;
        double* __restrict ck = c + hm_lanes * k;
        for (int l = 0; l < hm_lanes; l++) {
            const double er = 0.5 * (zr[l] + yr[l]), ei = 0.5 * (zi[l] - yi[l]);
            const double orr = 0.5 * (zi[l] + yi[l]), oi = -0.5 * (zr[l] - yr[l]);
            const double xr = er + (wr * orr - wi * oi);
            const double xi = ei + (wr * oi + wi * orr);
            ck[l] = sqrt(sqrt(xr * xr + xi * xi));
        }
    }
}

static void spectra_plain(const lk_harmonic_plan* hp, const double* x, double* re, double* im, double* c)
{
    spectra(hp, x, re, im, c);
}

#ifdef LAGKIT_X86_AVX2
LAGKIT_AVX2 static void spectra_avx2(const lk_harmonic_plan* hp, const double* x, double* re, double* im, double* c)
{
    spectra(hp, x, re, im, c);
}
#endif

/* c at frequency f (Hz) from the bins b*binhz, linearly between them. */
static inline double at(const double* c, int32_t stride, double pos)
{
    const int32_t i = static_cast<int32_t>(pos);
    const double fr = pos - i;
    return c[stride * i] + fr * (c[stride * (i + 1)] - c[stride * i]);
}

double lk_harmonic_score(const lk_harmonic_plan* hp, const double* c, int32_t stride, double f0)
{
    // The frame's mean compressed magnitude over the band the harmonics use.
    const int32_t nb = hp->nbins - 1;
    double mean = 0.0;
    for (int32_t b = 1; b < nb; b++) mean += c[stride * b];
    mean = mean / (nb - 1);
    if (!(mean > 0) || !(f0 > 0)) return 0.0;
    const double step = f0 / hp->binhz, lim = (hp->fmax - 0.5 * f0) / hp->binhz;
    double num = 0.0, den = 0.0;
    for (int32_t k = 1; k <= lk_hmax && k * step <= lim; k++) {
        const double pos = k * step;
        const double wk = 1 / sqrt(static_cast<double>(k));
        const double peak = at(c, stride, pos);
        const double valley = 0.5 * (at(c, stride, pos - 0.5 * step) + at(c, stride, pos + 0.5 * step));
        num += wk * (peak - valley);
        den += wk;
    }
    return den > 0 ? num / (den * mean) : 0.0;
}

void lk_harmonic_spectra(const lk_harmonic_plan* hp, const double* x, int64_t nf, int64_t stride, double* c,
                         lk_buf* work)
{
    const int32_t nw = hp->nw, m = hp->n / 2;
    work->resize(static_cast<size_t>(hm_lanes) * (nw + 2 * m + hp->nbins));
    double* xw = work->data();
    double* re = xw + hm_lanes * nw;
    double* im = re + hm_lanes * m;
    double* cl = im + hm_lanes * m;
    for (int64_t f0 = 0; f0 < nf; f0 += hm_lanes) {
        for (int l = 0; l < hm_lanes; l++) {
            const double* xf = f0 + l < nf ? x + stride * (f0 + l) : 0;
            for (int32_t i = 0; i < nw; i++) xw[hm_lanes * i + l] = xf ? xf[i] * hp->win[i] : 0.0;
        }
#ifdef LAGKIT_X86_AVX2
        if (have_avx2()) spectra_avx2(hp, xw, re, im, cl);
        else
#endif
            spectra_plain(hp, xw, re, im, cl);
        for (int l = 0; l < hm_lanes && f0 + l < nf; l++)
            for (int32_t b = 0; b < hp->nbins; b++) c[b + hp->nbins * (f0 + l)] = cl[hm_lanes * b + l];
    }
}

void lk_harmonic_weigh(const lk_geometry* g, int64_t j0, int64_t nfc, const double* xc, int64_t xm0, int64_t xnc,
                       lk_work* w, double* v, const double* ll)
{
    const lk_harmonic_plan* hp = &g->hp;
    if (hp->nw == 0) return;
    const int32_t nw = hp->nw, nb = hp->nbins;
    // Frames whose best candidate is clearly periodic keep their lag-domain
    // ranking: the evidence weighs in from d/p lk_halo to lk_hahi.
    w->hsel.resize(static_cast<size_t>(nfc));
    int64_t ns = 0;
    for (int64_t i = 0; i < nfc; i++) {
        double vmax = -HUGE_VAL;
        for (int k = 0; k < lk_ncand; k++) vmax = lk_max(vmax, v[k + lk_ncand * i]);
        const double a = 1 - vmax;
        if (vmax > -HUGE_VAL && a > lk_halo) w->hsel[ns++] = i;
    }
    if (ns == 0) return;
    // Each frame's window of decimated samples, zero outside what was read.
    w->hx.resize(static_cast<size_t>(nw) * ns);
    w->hc.resize(static_cast<size_t>(nb) * ns);
    for (int64_t n = 0; n < ns; n++) {
        const int64_t i = w->hsel[n];
        const double ctr = static_cast<double>(g->c0 + (j0 + i) * g->hop) / g->q;
        const int64_t s0 = static_cast<int64_t>(floor(ctr - 0.5 * nw + 0.5)) - xm0;
        double* xf = w->hx.data() + static_cast<ptrdiff_t>(nw) * n;
        for (int32_t t = 0; t < nw; t++) xf[t] = s0 + t >= 0 && s0 + t < xnc ? xc[s0 + t] : 0.0;
    }
    lk_harmonic_spectra(hp, w->hx.data(), ns, nw, w->hc.data(), &w->hs);
    // Each candidate loses the weight times how far its evidence falls
    // short of the frame's best candidate's.
    for (int64_t n = 0; n < ns; n++) {
        const int64_t i = w->hsel[n];
        const double* c = w->hc.data() + static_cast<ptrdiff_t>(nb) * n;
        double s[lk_ncand], best = -HUGE_VAL, vmax = -HUGE_VAL;
        for (int k = 0; k < lk_ncand; k++) {
            const ptrdiff_t e = k + lk_ncand * i;
            vmax = lk_max(vmax, v[e]);
            s[k] = v[e] == -HUGE_VAL ? -HUGE_VAL : lk_harmonic_score(hp, c, 1, g->fs / exp(ll[e]));
            if (s[k] > best) best = s[k];
        }
        // The frame's strongest candidate keeps its strength, so that the
        // evidence moves the choice between candidates, not the voicing.
        const double wt = lk_hweight * lk_min(1, (1 - vmax - lk_halo) / (lk_hahi - lk_halo));
        double vmax2 = -HUGE_VAL;
        for (int k = 0; k < lk_ncand; k++) {
            const ptrdiff_t e = k + lk_ncand * i;
            if (v[e] != -HUGE_VAL) v[e] = v[e] - wt * (best - s[k]);
            vmax2 = lk_max(vmax2, v[e]);
        }
        for (int k = 0; k < lk_ncand; k++) {
            const ptrdiff_t e = k + lk_ncand * i;
            if (v[e] != -HUGE_VAL) v[e] = v[e] + (vmax - vmax2);
        }
    }
}
