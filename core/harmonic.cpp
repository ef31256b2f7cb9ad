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
    // A power of two of samples at or above lk_hwin (at most 4096), within
    // the decimated samples the coarse pass reads for a frame: half its
    // window and longest lag either side of the centre, less a block for
    // rounding; the transform the next power of two.
    int64_t want = 16;
    while (want < lk_hwin * rate && want < 4096) want *= 2;
    const int64_t avail = g->cwin + g->chi - g->bc - 2;
    int64_t nw = want < avail ? want : avail;
    if (nw < 16) nw = 0;
    int32_t n = 16;
    while (n < nw) n *= 2;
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
    hp->wk.resize(static_cast<size_t>(lk_hmax) + 1);
    for (int32_t k = 0; k <= lk_hmax; k++) hp->wk[k] = k == 0 ? 0.0 : 1 / sqrt(static_cast<double>(k));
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
#include <immintrin.h>

/* spectra's operations, in the same order, four lanes a vector. */
LAGKIT_AVX2 static void spectra_avx2(const lk_harmonic_plan* hp, const double* x, double* re, double* im, double* c)
{
    const int32_t m = hp->n / 2, nw = hp->nw;
    const int32_t* rev = hp->rev.data();
    const __m256d zero = _mm256_setzero_pd();
    for (int32_t i = 0; i < m; i++) {
        const int32_t r = rev[i];
        const __m256d xe = 2 * i < nw ? _mm256_loadu_pd(x + hm_lanes * (2 * i)) : zero;
        const __m256d xo = 2 * i + 1 < nw ? _mm256_loadu_pd(x + hm_lanes * (2 * i + 1)) : zero;
        _mm256_storeu_pd(re + hm_lanes * r, xe);
        _mm256_storeu_pd(im + hm_lanes * r, xo);
    }
    const double* tw = hp->tw.data();
    for (int32_t len = 2; len <= m; len *= 2) {
        const int32_t half = len / 2, step = m / len;
        for (int32_t k = 0; k < half; k++) {
            const __m256d wr = _mm256_set1_pd(tw[2 * (k * step)]), wi = _mm256_set1_pd(tw[2 * (k * step) + 1]);
            for (int32_t s = 0; s < m; s += len) {
                double* ap = re + hm_lanes * (s + k);
                double* aq = im + hm_lanes * (s + k);
                double* bp = re + hm_lanes * (s + k + half);
                double* bq = im + hm_lanes * (s + k + half);
                const __m256d ar = _mm256_loadu_pd(ap), ai = _mm256_loadu_pd(aq);
                const __m256d br = _mm256_loadu_pd(bp), bi = _mm256_loadu_pd(bq);
                const __m256d tr = _mm256_sub_pd(_mm256_mul_pd(br, wr), _mm256_mul_pd(bi, wi));
                const __m256d ti = _mm256_add_pd(_mm256_mul_pd(br, wi), _mm256_mul_pd(bi, wr));
                _mm256_storeu_pd(bp, _mm256_sub_pd(ar, tr));
                _mm256_storeu_pd(bq, _mm256_sub_pd(ai, ti));
                _mm256_storeu_pd(ap, _mm256_add_pd(ar, tr));
                _mm256_storeu_pd(aq, _mm256_add_pd(ai, ti));
            }
        }
    }
    const double* rt = hp->rt.data();
    const __m256d h = _mm256_set1_pd(0.5), mh = _mm256_set1_pd(-0.5);
    for (int32_t k = 0; k < hp->nbins; k++) {
        const int32_t kk = k == 0 ? 0 : m - k;
        const __m256d wr = _mm256_set1_pd(rt[2 * k]), wi = _mm256_set1_pd(rt[2 * k + 1]);
        const __m256d zr = _mm256_loadu_pd(re + hm_lanes * (k % m)), zi = _mm256_loadu_pd(im + hm_lanes * (k % m));
        const __m256d yr = _mm256_loadu_pd(re + hm_lanes * kk), yi = _mm256_loadu_pd(im + hm_lanes * kk);
        const __m256d er = _mm256_mul_pd(h, _mm256_add_pd(zr, yr)), ei = _mm256_mul_pd(h, _mm256_sub_pd(zi, yi));
        const __m256d orr = _mm256_mul_pd(h, _mm256_add_pd(zi, yi)), oi = _mm256_mul_pd(mh, _mm256_sub_pd(zr, yr));
        const __m256d xr = _mm256_add_pd(er, _mm256_sub_pd(_mm256_mul_pd(wr, orr), _mm256_mul_pd(wi, oi)));
        const __m256d xi = _mm256_add_pd(ei, _mm256_add_pd(_mm256_mul_pd(wr, oi), _mm256_mul_pd(wi, orr)));
        const __m256d p = _mm256_add_pd(_mm256_mul_pd(xr, xr), _mm256_mul_pd(xi, xi));
        _mm256_storeu_pd(c + hm_lanes * k, _mm256_sqrt_pd(_mm256_sqrt_pd(p)));
    }
}
#endif

/* c at bin position pos (fractional), linearly between bins. */
static inline double at(const double* c, double pos)
{
    const int32_t i = static_cast<int32_t>(pos);
    const double fr = pos - i;
    return c[i] + fr * (c[i + 1] - c[i]);
}

double lk_harmonic_score(const lk_harmonic_plan* hp, const double* c, double f0, double* odd)
{
    if (odd) *odd = 0.0;
    if (!(f0 > 0)) return 0.0;
    // Harmonic k at position 2k*half, the valleys either side at (2k-1)*half
    // and (2k+1)*half, each valley shared by two harmonics.
    const double half = 0.5 * f0 / hp->binhz, lim = hp->fmax / hp->binhz;
    double num = 0.0, den = 0.0, onum = 0.0, oden = 0.0, lo = at(c, half);
    for (int32_t k = 1; k <= lk_hmax && (2 * k + 1) * half <= lim; k++) {
        const double peak = at(c, 2 * k * half), hi = at(c, (2 * k + 1) * half);
        const double t = hp->wk[k] * (peak - 0.5 * (lo + hi));
        num += t;
        den += hp->wk[k];
        if (k % 2) {
            onum += t;
            oden += hp->wk[k];
        }
        lo = hi;
    }
    if (odd) *odd = oden > 0 ? onum / oden : 0.0;
    return den > 0 ? num / den : 0.0;
}

void lk_harmonic_spectra(const lk_harmonic_plan* hp, const double* x, int64_t nf, int64_t stride, double* c,
                         lk_buf* work)
{
#ifdef LAGKIT_X86_AVX2
    lk_harmonic_spectra_path(hp, x, nf, stride, c, work, have_avx2());
#else
    lk_harmonic_spectra_path(hp, x, nf, stride, c, work, false);
#endif
}

void lk_harmonic_spectra_path(const lk_harmonic_plan* hp, const double* x, int64_t nf, int64_t stride, double* c,
                              lk_buf* work, bool avx2)
{
    (void)avx2;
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
        if (avx2) spectra_avx2(hp, xw, re, im, cl);
        else
#endif
            spectra_plain(hp, xw, re, im, cl);
        // Each frame relative to its mean over the band the harmonics use
        // (bins 1 .. nbins-2), so that the evidence does not scale with
        // the level.
        for (int l = 0; l < hm_lanes && f0 + l < nf; l++) {
            double mean = 0.0;
            for (int32_t b = 1; b < hp->nbins - 1; b++) mean += cl[hm_lanes * b + l];
            mean = mean / (hp->nbins - 2);
            const double r = mean > 0 ? 1 / mean : 0.0;
            for (int32_t b = 0; b < hp->nbins; b++) c[b + hp->nbins * (f0 + l)] = cl[hm_lanes * b + l] * r;
        }
    }
}

void lk_harmonic_weigh(const lk_geometry* g, int64_t j0, int64_t nfc, const double* xc, int64_t xm0, int64_t xnc,
                       lk_work* w, double* v, const double* ll)
{
    const lk_harmonic_plan* hp = &g->hp;
    if (hp->nw == 0) return;
    const int32_t nw = hp->nw, nb = hp->nbins;
    // The evidence decides between the candidates within lk_hspan of a
    // frame's best, where there are two or more, in frames whose best is
    // neither clearly periodic (d/p below lk_halo: the lag domain ranks
    // those well) nor clearly not (above lk_hamax). It weighs in from d/p
    // lk_halo to lk_hahi.
    w->hsel.resize(static_cast<size_t>(nfc));
    int64_t ns = 0;
    for (int64_t i = 0; i < nfc; i++) {
        const double* vi = v + lk_ncand * i;
        double vmax = -HUGE_VAL;
        for (int k = 0; k < lk_ncand; k++) vmax = lk_max(vmax, vi[k]);
        int near = 0;
        for (int k = 0; k < lk_ncand; k++) near += vi[k] >= vmax - lk_hspan;
        const double a = 1 - vmax;
        if (vmax > -HUGE_VAL && a > lk_halo && a < lk_hamax && near > 1) w->hsel[ns++] = i;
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
        if (s0 >= 0 && s0 + nw <= xnc)
            for (int32_t t = 0; t < nw; t++) xf[t] = xc[s0 + t];
        else
            for (int32_t t = 0; t < nw; t++) xf[t] = s0 + t >= 0 && s0 + t < xnc ? xc[s0 + t] : 0.0;
    }
    lk_harmonic_spectra(hp, w->hx.data(), ns, nw, w->hc.data(), &w->hs);
    // Each candidate loses the weight times how far its evidence falls
    // short of the frame's best candidate's (those not scored count as the
    // lowest scored), the less the more its odd harmonics stand above
    // their valleys: then it is no multiple of a shorter period, however
    // strong that one's evidence (a tone with weak odd harmonics keeps its
    // period).
    // Then all regain what the strongest lost, so that the evidence moves
    // the choice between candidates, not the voicing.
    for (int64_t n = 0; n < ns; n++) {
        const int64_t i = w->hsel[n];
        double* vi = v + lk_ncand * i;
        const double* c = w->hc.data() + static_cast<ptrdiff_t>(nb) * n;
        double s[lk_ncand], o[lk_ncand], best = -HUGE_VAL, worst = HUGE_VAL, vmax = -HUGE_VAL;
        for (int k = 0; k < lk_ncand; k++) vmax = lk_max(vmax, vi[k]);
        for (int k = 0; k < lk_ncand; k++) {
            s[k] = NAN;
            if (!(vi[k] >= vmax - lk_hspan)) continue;
            s[k] = lk_harmonic_score(hp, c, g->fs / exp(ll[k + lk_ncand * i]), &o[k]);
            best = lk_max(best, s[k]);
            worst = lk_min(worst, s[k]);
        }
        const double wt = lk_hweight * lk_min(1, (1 - vmax - lk_halo) / (lk_hahi - lk_halo));
        double vmax2 = -HUGE_VAL;
        for (int k = 0; k < lk_ncand; k++) {
            // Full weight where the odd harmonics fall to lk_hodd_lo, none
            // from lk_hodd_hi.
            const double gk = s[k] == s[k] ? lk_max(0, lk_min(1, (lk_hodd_hi - o[k]) / (lk_hodd_hi - lk_hodd_lo))) : 1.0;
            if (vi[k] != -HUGE_VAL) vi[k] = vi[k] - gk * wt * (best - (s[k] == s[k] ? s[k] : worst));
            vmax2 = lk_max(vmax2, vi[k]);
        }
        for (int k = 0; k < lk_ncand; k++)
            if (vi[k] != -HUGE_VAL) vi[k] = vi[k] + (vmax - vmax2);
    }
}
