// The design of the analysis for a rate and options: decimation factor and
// low-pass filter, lag ranges in both passes, the coarse blocks and the
// reach of a frame; and what one chunk's work costs in memory.
#include "stages.h"

#include <math.h>

static const double lk_pi = 3.14159265358979323846;

static double sinc(double x) { return x == 0 ? 1.0 : sin(lk_pi * x) / (lk_pi * x); }

void lk_size_design(double fs, const lk_options* opt, double hop, double win, lk_sizes* s)
{
    s->hop = hop;
    s->win = win;
    s->lagmin = fs / opt->highest;
    s->lagmax = fs / opt->lowest;
    const double rate = lk_rate > 6 * opt->highest ? lk_rate : 6 * opt->highest;
    s->q = floor(fs / rate);
    if (s->q < 1) s->q = 1;
    s->h = s->q > 1 ? 4 * s->q : 0;
    s->clo = floor(s->lagmin / s->q) - 1;
    if (s->clo < 1) s->clo = 1;
    s->chi = ceil(s->lagmax / s->q) + 1;
    // The coarse window is made of nbc blocks of bc coarse samples.
    s->bc = round(hop / s->q);
    if (s->bc < 1) s->bc = 1;
    s->nbc = round(win / s->q / s->bc);
    if (s->nbc < 1) s->nbc = 1;
    s->cwin = s->nbc * s->bc;
    s->flo = floor(s->lagmin) - 1;
    if (s->flo < 1) s->flo = 1;
    s->fhi = ceil(s->lagmax) + 1;
    // Frame j is centred on sample c0 + j*hop. The fine pass puts the window
    // and its lagged copy symmetrically about the centre for the lag it
    // measures, the coarse pass for its longest lag to the nearest block:
    // both stay within R samples of the centre.
    const double rf = ceil((win + s->fhi) / 2) + 1;
    const double rc = ceil((s->cwin + s->chi + s->bc) * s->q / 2) + s->q + s->h + 1;
    s->R = rf > rc ? rf : rc;
}

double lk_frame_bytes(void)
{
    // v, ll, the path's forward scores, and about a dozen more per frame.
    return 8.0 * (3 * lk_ncand + 16);
}

double lk_chunk_bytes(const lk_sizes* s, double nf)
{
    const double ncl = s->chi - s->clo + 2;
    double nfc = nf < lk_chunk ? nf : lk_chunk;
    if (nfc < 1) nfc = 1;
    // Coarse pass: blocks spanning the chunk's windows at every lag, the
    // decimated and full-rate samples they cover, block sums, d/p and dips.
    const double nb = (nfc - 1) * s->hop / s->q / s->bc + s->chi / (2 * s->bc) + s->nbc + 3;
    const double nc = nb * s->bc + s->chi;
    const double coarse = (nc + 9) * s->q + 2 * s->h + 1 + 10 * nc + 2 * ncl * nb + 6 * ncl * nfc;
    // Fine pass: the samples its windows and lags reach, and 2r+1 lags each.
    double nff = nf < lk_finechunk ? nf : lk_finechunk;
    if (nff < 1) nff = 1;
    // (and the window's weights: a second win)
    const double fine = (nff - 1) * s->hop + 2 * s->win + s->fhi + 4 * lk_fine_r + 4 + 8 * (2 * lk_fine_r + 1) * nff;
    // Non-finite places of a chunk's reach (at most one per sample).
    const double reach = (nfc - 1) * s->hop + 2 * s->R + 1;
    // Harmonic evidence: a window and a spectrum per frame, and a transform
    // of at most twice the window for four frames.
    const double harm = (1.5 * (s->cwin + s->chi) + 2) * nfc + 16 * (s->cwin + s->chi + 2);
    return 8.0 * (coarse + fine + reach + harm + s->q * 9.0);
}

void lk_make_design(double fs, const lk_options* opt, lk_geometry* g)
{
    const double hop = round(opt->hop * fs), win = round(opt->window * fs);
    lk_sizes s;
    lk_size_design(fs, opt, hop, win, &s);
    g->fs = fs;
    g->hop = static_cast<int64_t>(hop);
    g->win = static_cast<int64_t>(win);
    g->lagmin = s.lagmin;
    g->lagmax = s.lagmax;
    g->q = static_cast<int32_t>(s.q);
    g->h = static_cast<int32_t>(s.h);
    const int32_t q = g->q, h = g->h;
    if (q > 1) {
        // Low-pass filter: a Hamming-windowed sinc of cut-off 0.4/q cycles
        // per sample, 2h+1 taps summing to 1, laid out q taps a column.
        const int32_t nt = 2 * h + 1;
        std::vector<double> b(static_cast<size_t>(nt));
        const double fc = 0.4 / q;
        for (int32_t i = 0; i < nt; i++) {
            const double k = i - h;
            b[i] = 2 * fc * sinc(2 * fc * k) * (0.54 + 0.46 * cos(lk_pi * k / (h + 1)));
        }
        double sum = 0.0;
        for (int32_t i = 0; i < nt; i++) sum += b[i];
        g->ntap_cols = (nt + q - 1) / q;
        g->bq.assign(static_cast<size_t>(q) * g->ntap_cols, 0.0);
        for (int32_t i = 0; i < nt; i++) g->bq[i] = b[i] / sum;
    } else {
        g->ntap_cols = 1;
        g->bq.assign(1, 1.0);
    }
    // Weights of the half-lag interpolation: a Hann-windowed sinc over 8 lags.
    double sum = 0.0;
    for (int i = 0; i < 8; i++) {
        const double k = (i - 3) - 0.5;
        g->half[i] = sinc(k) * (0.5 + 0.5 * cos(lk_pi * k / 4.5));
        sum += g->half[i];
    }
    for (int i = 0; i < 8; i++) g->half[i] = g->half[i] / sum;
    g->clo = static_cast<int32_t>(s.clo);
    g->chi = static_cast<int32_t>(s.chi);
    g->ncl = g->chi - g->clo + 2;
    g->bc = static_cast<int64_t>(s.bc);
    g->nbc = static_cast<int64_t>(s.nbc);
    g->cwin = static_cast<int64_t>(s.cwin);
    // The short window: a third of the blocks (at least one, fewer than all
    // where there are two or more), which sees one period where f0 moves
    // too fast for the whole window.
    g->nbs = static_cast<int64_t>(round(s.nbc / 3));
    if (g->nbs >= g->nbc) g->nbs = g->nbc - 1;
    if (g->nbs < 1) g->nbs = 1;
    g->flo = static_cast<int64_t>(s.flo);
    g->fhi = static_cast<int64_t>(s.fhi);
    g->R = static_cast<int64_t>(s.R);
    g->c0 = g->R;
    lk_harmonic_design(g, &g->hp);
}
