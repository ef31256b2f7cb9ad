/* The tracker's stages, shared by the files of core/ (not part of the
   library's interface). Each stage works on bare arrays of one channel and
   one chunk of frames; track.cpp runs them in order. Positions are 0-based
   sample indices of the full-rate signal; "coarse" samples are those of the
   decimated signal. */
#ifndef LAGKIT_CORE_STAGES_H
#define LAGKIT_CORE_STAGES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "lagkit.h"

/* Parameters of the candidates, the voicing and the path costs, calibrated
   on the calibration set of make accuracy (synthetic phrases, onsets,
   vibrato, glides, fast glides, strong second harmonics, and speech that
   follows recorded prompts; 8, 16 and 44.1 kHz; clean, white and babble
   noise from 20 to 0 dB). */
enum { lk_ncand = 8 };            /* candidates kept per frame */
static const double lk_octave = 0.02;   /* cost per octave of period above the shortest searched */
static const double lk_jump = 2.4;      /* cost per unit change of log-period between frames */
static const double lk_glide = 15;      /* octaves per second a contour moves at no cost */
static const double lk_near = 0.03;     /* a short-window dip this near (relative) a whole-window one is the same */
static const double lk_short = 0.1;     /* cost of a candidate from the short window */
static const double lk_clear = 0.3;     /* whole-window d/p below which a frame needs no short window */
static const double lk_vuc = 0.3;       /* cost of a change between voiced and unvoiced */
static const double lk_vthr = 0.4;      /* strength of the unvoiced state at full level */
static const double lk_lfloor = 12;     /* dB below the loud parts where level starts to count */
static const double lk_lslope = 0.05;   /* unvoiced strength added per dB below that */
static const double lk_cfloor = 6;      /* dB below the loudest short window nearby where that starts to count */
static const double lk_cslope = 0.05;   /* unvoiced strength added per dB below that */
static const double lk_cper = 0.3;      /* short-window d/p below which a centre counts as periodic */
static const double lk_context = 0.08;  /* s either side of a frame that count as nearby */
static const double lk_loud = 0.95;     /* quantile of frame levels taken as the loud parts */
static const double lk_rate = 6000;     /* lowest rate of the coarse pass, Hz */
static const int64_t lk_chunk = 128;     /* frames per chunk of the coarse pass */
static const int64_t lk_finechunk = 256;  /* frames per chunk of the fine pass */
enum { lk_fine_r = 2 };           /* the fine pass measures 2r+1 lags */

/* The harmonic evidence's transform (harmonic.cpp): n points (a power of
   two) of which the first nw are a Hann window of the decimated signal
   (nw = 0: no evidence), nbins bins of binhz Hz kept, harmonics up to fmax
   Hz; the window, twiddles and bit reversal of the transform, the
   harmonics' weights. */
struct lk_harmonic_plan {
    int32_t n, nw, nbins;
    double binhz, fmax;
    std::vector<double> win, tw, rt, wk;
    std::vector<int32_t> rev;
};
static const double lk_hwin = 0.03;     /* shortest transform, s (a power of two of samples at or above) */
static const double lk_hfmax = 2500;    /* highest harmonic counted, Hz */
enum { lk_hmax = 24 };            /* most harmonics counted */
static const double lk_hweight = 0.1;   /* strength lost per unit of harmonic evidence below the frame's best */
static const double lk_halo = 0.1;      /* best d/p of a frame from which the harmonic evidence counts */
static const double lk_hahi = 0.3;      /* best d/p from which it counts in full */
static const double lk_hamax = 0.6;     /* best d/p from which it no longer counts (nothing periodic) */
static const double lk_hspan = 0.3;     /* candidates within this of the frame's best strength compete */
static const double lk_hodd_lo = -0.1;  /* odd-harmonic evidence up to which a candidate loses in full */
static const double lk_hodd_hi = 0.1;   /* and from which it keeps its strength */

/* The design of the analysis for a rate and options: everything but the
   frame count. */
struct lk_geometry {
    double fs;
    int64_t hop, win;          /* samples */
    double lagmin, lagmax;     /* period range, full-rate samples */
    int32_t q;                 /* decimation factor */
    int32_t h;                 /* half length of the low-pass filter (0 for q = 1) */
    int32_t ntap_cols;         /* columns of bq */
    std::vector<double> bq;    /* filter taps, q by ntap_cols, column-major, zero-padded */
    double half[8];            /* half-lag interpolation weights */
    int32_t clo, chi;          /* coarse lags clo .. chi (and lag 0 for the level) */
    int32_t ncl;               /* coarse lags with lag 0: chi - clo + 2 */
    int64_t bc, nbc, cwin;     /* coarse block, blocks per window, window (coarse samples) */
    int64_t nbs;               /* blocks of the short window (the middle ones) */
    int64_t flo, fhi;          /* fine lag bounds */
    int64_t R;                 /* reach of a frame either side of its centre */
    int64_t c0;                /* centre of frame 0 */
    lk_harmonic_plan hp;       /* the harmonic evidence's transform */
};

/* The sizes of a design in doubles, before any is made into an integer:
   what lk_check measures the memory of. */
struct lk_sizes {
    double hop, win, lagmin, lagmax, q, h, clo, chi, bc, nbc, cwin, flo, fhi, R;
};

/* geometry.cpp: the sizes for a rate and resolved options (hop and win in
   samples, already rounded), and the whole design from them. */
void lk_size_design(double fs, const lk_options* opt, double hop, double win, lk_sizes* s);
void lk_make_design(double fs, const lk_options* opt, lk_geometry* g);
/* Bytes one thread's work on a chunk needs for the coarse and fine passes,
   with nf frames in all; and what the channel-wide arrays need per frame. */
double lk_chunk_bytes(const lk_sizes* s, double nf);
double lk_frame_bytes(void);

/* signal.cpp: one channel of a signal, read as doubles times scale. */
struct lk_channel {
    const lk_signal* x;
    int64_t c;
    double scale;        /* a power of two: 1 for signals of ordinary level */
    bool all_finite;
};
/* Scans channel c: whether every sample is finite, and the power of two
   that brings the largest finite magnitude near 1 when it lies outside
   [2^-256, 2^256) (1 otherwise, so ordinary signals are read unchanged). */
void lk_scan_channel(const lk_signal* x, int64_t c, lk_channel* ch);
/* Samples a .. b-1 of the channel into out: zero outside the signal and in
   place of non-finite samples, every other sample times scale. */
void lk_read(const lk_channel* ch, int64_t a, int64_t b, double* out);
/* Samples a .. b-1 in place when reading them would only copy them (doubles
   one after another, all finite, scale 1, a .. b-1 inside the signal): a
   pointer to sample a; null otherwise. lk_view_all: sample 0 of such a
   channel whatever its length, or null. */
const double* lk_view(const lk_channel* ch, int64_t a, int64_t b);
const double* lk_view_all(const lk_channel* ch);
/* Marks bad[i] for frames centred at c0 + j*hop, j = j0 .. j1-1 (i = j - j0),
   that reach a non-finite sample: one within R of the centre. pos is
   scratch. */
void lk_mark_bad(const lk_channel* ch, int64_t c0, int64_t hop, int64_t R, int64_t j0, int64_t j1,
                 unsigned char* bad, std::vector<int64_t>* pos);

/* diff.cpp: the difference kernel (framediff's). */
void lk_diff(const double* x, const double* starts, int32_t nf, int32_t w, const double* lags, ptrdiff_t lag_step,
             int32_t nl, double* d, double* p, int32_t threads);
/* The same on one thread, on the AVX2 path or the plain loops (tests). */
void lk_diff_path(const double* x, const double* starts, int32_t nf, int32_t w, const double* lags,
                  ptrdiff_t lag_step, int32_t nl, double* d, double* p, bool avx2);

/* An allocator that leaves new doubles unset: a work array is always
   written before it is read, so growing it need not clear it first (the
   clearing was a pass over fresh memory at every call). */
template <typename T> struct lk_uninit : std::allocator<T> {
    template <typename U> struct rebind {
        typedef lk_uninit<U> other;
    };
    lk_uninit() noexcept {}
    template <typename U> lk_uninit(const lk_uninit<U>&) noexcept {}
    template <typename U> void construct(U*) noexcept {}
    template <typename U, typename A> void construct(U* p, A&& a) { ::new (static_cast<void*>(p)) U(static_cast<A&&>(a)); }
};
typedef std::vector<double, lk_uninit<double> > lk_buf;

/* decimate.cpp: xc(m) for m = 0 .. nc-1 from the full-rate samples
   m0*q - h .. (m0 + nc - 1)*q + h: sample o of that segment (o from 0) is
   src[off + o] for lo <= o < hi and 0 elsewhere (q > 1; the taps past the
   segment meet zeros too). scratch holds a block's transposed samples. */
void lk_decimate(const lk_geometry* g, const double* src, int64_t off, int64_t lo, int64_t hi, int64_t nc,
                 double* xc, lk_buf* scratch);

/* Work arrays of one thread, grown as needed and reused across chunks. */
struct lk_work {
    lk_buf seg, xc, dec, db, pb, starts, lags, a, as, dips, lagsf, d, p;
    lk_buf hx, hc, hs;           /* harmonic evidence: windows, spectra, transform */
    const double* xcp;           /* the coarse pass's decimated samples xm0 .. xm0+xnc-1 */
    int64_t xm0, xnc;
    std::vector<int64_t> pos, todo, ctr, fb, hsel;
    std::vector<int32_t> order;
    std::vector<unsigned char> bad, useshort;
};

/* coarse.cpp: the coarse pass over frames j0 .. j1-1: for each frame its
   d/p at lags clo .. chi (a, (chi - clo + 1) per frame), the same over the
   short window (as) where the whole window has no clear dip (useshort),
   its level e, the short window's level es, the short window's lowest d/p
   sp where the whole window has a clear dip (1 elsewhere), and whether it
   reaches a non-finite sample. */
void lk_coarse(const lk_geometry* g, const lk_channel* ch, int64_t j0, int64_t j1, lk_work* w, double* e,
               double* es, double* sp, unsigned char* bad);

/* dips.cpp: the candidates of frames j0 .. j1-1 from their coarse d/p in
   w->a: strengths v and log-periods ll (lk_ncand per frame; -Inf and 0
   where a frame has fewer dips). */
void lk_dips(const lk_geometry* g, int64_t nfc, lk_work* w, double* v, double* ll);

/* harmonic.cpp: the transform for a design (called by lk_make_design). */
void lk_harmonic_design(const lk_geometry* g, lk_harmonic_plan* hp);
/* The compressed magnitude spectra (square root of the magnitude, relative
   to its mean over the band, nbins per frame, into c) of nf frames of nw
   samples, frame i at x + i*stride. */
void lk_harmonic_spectra(const lk_harmonic_plan* hp, const double* x, int64_t nf, int64_t stride, double* c,
                         lk_buf* work);
/* The same on the AVX2 path or the plain loops (tests). */
void lk_harmonic_spectra_path(const lk_harmonic_plan* hp, const double* x, int64_t nf, int64_t stride, double* c,
                              lk_buf* work, bool avx2);
/* The harmonic evidence of fundamental f0 (Hz) in one frame's spectrum c:
   about 0 for noise, larger the more of the harmonics stand above the
   valleys between them; odd (if not null) the same over the odd harmonics
   only (below 0 where f0 is half the true fundamental). */
double lk_harmonic_score(const lk_harmonic_plan* hp, const double* c, double f0, double* odd);
/* Lowers the strengths v of frames j0 .. j0+nfc-1's candidates (log-periods
   ll, lk_ncand per frame) by lk_hweight times how far their harmonic
   evidence falls below the frame's best candidate's; xc holds decimated
   samples xm0 .. xm0+xnc-1. */
void lk_harmonic_weigh(const lk_geometry* g, int64_t j0, int64_t nfc, const double* xc, int64_t xm0, int64_t xnc,
                       lk_work* w, double* v, const double* ll);

/* path.cpp: framepath's kernel. b[j] is the 1-based voiced state with the
   best whole-path score at frame j (0 when none is finite), m[j] that score
   minus the unvoiced state's (m may be null). a is scratch of (k+1)*nf
   doubles, bk of 6*(k+1). */
void lk_path(const double* v, const double* ll, const double* u, int32_t k, int64_t nf, double jump, double vuc,
             double* a, double* bk, double* b, double* m);
/* The same with a change of log-period of up to free between frames at no
   cost (jump charges only what exceeds it); free = 0 is lk_path. */
void lk_path_free(const double* v, const double* ll, const double* u, int32_t k, int64_t nf, double jump,
                  double free, double vuc, double* a, double* bk, double* b, double* m);

/* voicing.cpp: the unvoiced strengths u from the frame levels e (frames
   marked bad left out of the reference level) and the levels es of the
   frames' centres (against the loudest within K frames, or against the
   frame's own window where sp shows the centre periodic); the voicing probability pv
   from the path's margins m and states b. */
void lk_unvoiced_strength(const double* e, const double* es, const double* sp, const unsigned char* bad, int64_t nf,
                          int64_t K, double* u, std::vector<double>* tmp);
void lk_voicing(const double* m, const double* b, int64_t nf, double* pv);

/* fine.cpp: the fine pass over the frames j0 .. j1-1 with a chosen coarse
   period lagc[i] (NaN for none, i = j - j0): the refined period lagf and
   the aperiodicity ap. */
void lk_fine(const lk_geometry* g, const lk_channel* ch, int64_t j0, int64_t j1, const double* lagc, lk_work* w,
             double* lagf, double* ap);

/* Octave's min and max of two values: a NaN gives the other one. */
static inline double lk_min(double a, double b) { return a != a ? b : b != b ? a : (b < a ? b : a); }
static inline double lk_max(double a, double b) { return a != a ? b : b != b ? a : (b > a ? b : a); }

#endif
