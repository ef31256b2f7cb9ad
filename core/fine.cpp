// The fine pass: at 2r+1 lags around each frame's chosen coarse period,
// the difference d of the window and its lagged copy at full rate, each
// term weighted by a sine window, over the weighted power p at the middle
// lag (the window and its lagged copy centred on the frame for that lag);
// the lowest of d/p refined by a parabola. Where the lowest is at either
// end, the lags move on to centre it, twice at most. One p for all lags
// costs a fifth of the d sums instead of as much again, and gives the same
// errors as a p of each lag on the calibration set.
//
// The sine window: a voice's period moves within a window of 1.5 periods
// of the lowest f0 searched, and the terms near the frame's centre say most
// about the period at its time. A plain window averages cycle-to-cycle
// jitter best on steady tones, a tapered one follows a moving contour
// better; the sine window is between the two. On the calibration set of
// make accuracy it lowers the median fine error on speech that follows
// recorded prosody from 7.8 to 6.9 cents and on the synthetic kinds from
// 3.34 to 3.29 (vibrato and glides gain, steady phrases lose 0.2-0.4).

#include "stages.h"

#include <math.h>

#include "wdiff.h"

static const double lk_pi = 3.14159265358979323846;

void lk_fine(const lk_geometry* g, const lk_channel* ch, int64_t j0, int64_t j1, const double* lagc, lk_work* w,
             double* lagf, double* ap)
{
    const int32_t r = lk_fine_r, nl = 2 * r + 1;
    const int64_t lo = g->flo + r, hi = g->fhi - r;
    // The frames with a period, and the middle lag of each.
    w->todo.clear();
    w->ctr.clear();
    for (int64_t j = j0; j < j1; j++) {
        if (lagc[j - j0] != lagc[j - j0]) continue;
        w->todo.push_back(j);
        w->ctr.push_back(static_cast<int64_t>(round(lagc[j - j0])));
    }
    const int64_t nt0 = static_cast<int64_t>(w->todo.size());
    if (nt0 == 0) return;
    // The weights sin(pi (k + 1/2) / win), k = 0 .. win-1: symmetric, each
    // pair from the same value. In the thread's work arrays, so that no
    // chunk allocates.
    const int64_t nw = g->win;
    lk_buf& wt = w->lagsf;
    wt.resize(static_cast<size_t>(nw));
    for (int64_t k = 0; k < (nw + 1) / 2; k++)
        wt[k] = wt[nw - 1 - k] = sin(lk_pi * (static_cast<double>(k) + 0.5) / static_cast<double>(nw));
    // Each pass works on the frames (indices into todo/ctr) still moving.
    std::vector<int64_t>& pos = w->pos;
    pos.resize(static_cast<size_t>(nt0));
    for (int64_t k = 0; k < nt0; k++) pos[k] = k;
    int64_t nt = nt0;
    for (int pass = 0; pass < 3 && nt > 0; pass++) {
        w->starts.resize(static_cast<size_t>(nt));
        w->lags.resize(static_cast<size_t>(nl) * nt);
        int64_t a = 0, b = 0;
        for (int64_t k = 0; k < nt; k++) {
            int64_t& c = w->ctr[pos[k]];
            if (c < lo) c = lo;
            if (c > hi) c = hi;
            const int64_t s = g->c0 + w->todo[pos[k]] * g->hop -
                              static_cast<int64_t>(round(static_cast<double>(g->win + c) / 2));
            const int64_t e = s + g->win + c + r + 1;
            if (k == 0 || s < a) a = s;
            if (k == 0 || e > b) b = e;
        }
        const double* seg = lk_view(ch, a, b);
        if (!seg) {
            w->seg.resize(static_cast<size_t>(b - a));
            lk_read(ch, a, b, w->seg.data());
            seg = w->seg.data();
        }
        for (int64_t k = 0; k < nt; k++) {
            const int64_t c = w->ctr[pos[k]];
            w->starts[k] = static_cast<double>(g->c0 + w->todo[pos[k]] * g->hop -
                                               static_cast<int64_t>(round(static_cast<double>(g->win + c) / 2)) - a);
            for (int32_t i = 0; i < nl; i++) w->lags[i + nl * k] = static_cast<double>(c - r + i);
        }
        w->d.resize(static_cast<size_t>(nl) * nt);
        w->p.resize(static_cast<size_t>(nt));
        lk_wdiff(seg, w->starts.data(), static_cast<int32_t>(nt), static_cast<int32_t>(nw), wt.data(),
                 w->lags.data(), nl, r, w->d.data(), w->p.data());
        int64_t moving = 0;
        for (int64_t k = 0; k < nt; k++) {
            double av[2 * lk_fine_r + 1];
            for (int32_t i = 0; i < nl; i++) {
                const double pp = w->p[k];
                av[i] = pp == 0 ? 1.0 : w->d[i + nl * k] / pp;
            }
            // The lowest (the first of equals, NaN last).
            int32_t i = 0;
            while (i < nl && av[i] != av[i]) i++;
            if (i == nl) i = 0;
            for (int32_t t = i + 1; t < nl; t++)
                if (av[t] < av[i]) i = t;
            const double m = av[i];
            double d = 0.0, val = m;
            const bool in = i > 0 && i < nl - 1;
            if (in) {
                const double lft = av[i - 1], rgt = av[i + 1];
                // A lag where the window repeats exactly (d/p 0, nothing can
                // be lower) is the period itself: the tapered window weighs
                // the two neighbours a little unequally, and the parabola
                // would move it.
                const double den = lft - 2 * m + rgt;
                d = den > 0 && m > 0 ? (lft - rgt) / (2 * den) : 0.0;
                val = m - (lft - rgt) * d / 4;
            }
            const int64_t c = w->ctr[pos[k]];
            const int64_t j = w->todo[pos[k]];
            lagf[j - j0] = w->lags[i + nl * k] + d;
            ap[j - j0] = lk_max(0, val);
            // Lowest at an end that the period bounds leave room to move past.
            if (!in && ((i == 0 && c > lo) || (i == nl - 1 && c < hi))) {
                w->ctr[pos[k]] = static_cast<int64_t>(w->lags[i + nl * k]);
                pos[moving++] = pos[k];
            }
        }
        nt = moving;
    }
}
