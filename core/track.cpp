// The tracker: per channel, the coarse pass and its candidates chunk by
// chunk (chunks shared among threads), the level reference and the path
// over the whole channel, then the fine pass chunk by chunk.
#include "lagkit.h"
#include "stages.h"
#include "sys.h"
#include "text.h"

#include <math.h>

#include <atomic>
#include <memory>
#include <new>
#include <vector>

/* Work arrays for up to `count` threads at once: a thread takes a free set
   for one chunk and gives it back. */
struct work_pool {
    std::vector<lk_work> works;
    std::unique_ptr<std::atomic<int>[]> busy;
    explicit work_pool(int32_t count) : works(static_cast<size_t>(count)), busy(new std::atomic<int>[count])
    {
        for (int32_t i = 0; i < count; i++) busy[i] = 0;
    }
    int32_t take()
    {
        for (;;)
            for (size_t i = 0; i < works.size(); i++) {
                int expected = 0;
                if (busy[i].compare_exchange_strong(expected, 1)) return static_cast<int32_t>(i);
            }
    }
    void give(int32_t i) { busy[i] = 0; }
};

/* What the chunk workers of one channel share. */
struct channel_job {
    const lk_geometry* g;
    const lk_channel* ch;
    int64_t nf;
    work_pool* pool;
    std::atomic<int> failed;
    double *v, *ll, *e, *es, *sp;
    unsigned char* bad;
    const double* lagc;
    double *lagf, *ap;
};

static void coarse_chunks(void* ctx, int64_t c0, int64_t c1)
{
    channel_job* job = static_cast<channel_job*>(ctx);
    const int32_t slot = job->pool->take();
    lk_work* w = &job->pool->works[slot];
    try {
        for (int64_t c = c0; c < c1; c++) {
            const int64_t j0 = c * lk_chunk, j1 = j0 + lk_chunk < job->nf ? j0 + lk_chunk : job->nf;
            lk_coarse(job->g, job->ch, j0, j1, w, job->e + j0, job->es + j0, job->sp + j0, job->bad + j0);
            double* v = job->v + lk_ncand * j0;
            lk_dips(job->g, j1 - j0, w, v, job->ll + lk_ncand * j0);
            lk_harmonic_weigh(job->g, j0, j1 - j0, w->xcp, w->xm0, w->xnc, w, v, job->ll + lk_ncand * j0);
            for (int64_t j = j0; j < j1; j++)
                if (job->bad[j])
                    for (int k = 0; k < lk_ncand; k++) v[k + lk_ncand * (j - j0)] = -HUGE_VAL;
        }
    } catch (...) {
        job->failed = 1;
    }
    job->pool->give(slot);
}

static void fine_chunks(void* ctx, int64_t c0, int64_t c1)
{
    channel_job* job = static_cast<channel_job*>(ctx);
    const int32_t slot = job->pool->take();
    lk_work* w = &job->pool->works[slot];
    try {
        for (int64_t c = c0; c < c1; c++) {
            const int64_t j0 = c * lk_finechunk, j1 = j0 + lk_finechunk < job->nf ? j0 + lk_finechunk : job->nf;
            lk_fine(job->g, job->ch, j0, j1, job->lagc + j0, w, job->lagf + j0, job->ap + j0);
        }
    } catch (...) {
        job->failed = 1;
    }
    job->pool->give(slot);
}

/* One channel into f0, ap, pv (nf each). */
static bool track_channel(const lk_geometry* g, const lk_channel* ch, int64_t nf, const lk_options* opt,
                          int32_t threads, work_pool* pool, double* f0, double* ap, double* pv)
{
    const size_t n = static_cast<size_t>(nf);
    // Every element of these is written before it is read: grown unset.
    lk_buf v(n * lk_ncand), ll(n * lk_ncand), e(n), es(n), sp(n), u(n), b(n), m(n), lagc(n);
    std::vector<double> tmp;
    std::vector<unsigned char> bad(n);
    channel_job job;
    job.g = g;
    job.ch = ch;
    job.nf = nf;
    job.pool = pool;
    job.failed = 0;
    job.v = v.data();
    job.ll = ll.data();
    job.e = e.data();
    job.es = es.data();
    job.sp = sp.data();
    job.sp = sp.data();
    job.bad = bad.data();
    share_work((nf + lk_chunk - 1) / lk_chunk, 1, threads, coarse_chunks, &job);
    if (job.failed) return false;

    // Level relative to the loud parts and to the frames nearby, pushing
    // quiet frames to unvoiced; then the path over all frames.
    lk_unvoiced_strength(e.data(), es.data(), sp.data(), bad.data(), nf,
                         static_cast<int64_t>(round(lk_context * g->fs / g->hop)),
                         u.data(), &tmp);
    {
        lk_buf a(n * (lk_ncand + 1));
        std::vector<double> bk(6 * (lk_ncand + 1));
        // A glide of up to lk_glide octaves per second costs nothing.
        const double free = lk_glide * log(2.0) * static_cast<double>(g->hop) / g->fs;
        lk_path_free(v.data(), ll.data(), u.data(), lk_ncand, nf, lk_jump, free, lk_vuc, a.data(), bk.data(),
                     b.data(), m.data());
    }
    lk_voicing(m.data(), b.data(), nf, pv);

    // The fine pass at the chosen candidates: lagf in f0 until the end.
    for (int64_t j = 0; j < nf; j++) {
        lagc[j] = b[j] > 0 ? exp(ll[static_cast<int32_t>(b[j]) - 1 + lk_ncand * j]) : NAN;
        f0[j] = NAN;
        ap[j] = 1.0;
    }
    job.lagc = lagc.data();
    job.lagf = f0;
    job.ap = ap;
    share_work((nf + lk_finechunk - 1) / lk_finechunk, 1, threads, fine_chunks, &job);
    if (job.failed) return false;
    for (int64_t j = 0; j < nf; j++) {
        if (bad[j]) ap[j] = NAN;
        // A refined period that left the range falls back on the chosen
        // candidate's (within the range), so no frame is pinned at a bound.
        const double lagf = f0[j] >= g->lagmin && f0[j] <= g->lagmax ? f0[j] : lagc[j];
        f0[j] = pv[j] >= opt->voicing && b[j] > 0 ? g->fs / lagf : NAN;
    }
    return true;
}

bool lk_track(const lk_signal* x, double fs, const lk_options* opt, int32_t threads, double* f0, double* ap,
              double* t, double* pv, lk_error* err)
{
    try {
        lk_geometry g;
        lk_make_design(fs, opt, &g);
        const int64_t nf = lk_frame_count(x->n, fs, opt);
        for (int64_t j = 0; t && j < nf; j++) t[j] = static_cast<double>(j * g.hop + g.c0) / fs;
        if (nf == 0) return true;
        if (threads < 1) threads = 1;
        work_pool pool(threads);
        std::vector<double> f0c, apc, pvc;
        for (int64_t c = 0; c < x->nch; c++) {
            lk_channel ch;
            lk_scan_channel(x, c, &ch);
            double* cf = f0 ? f0 + c * nf : (f0c.resize(static_cast<size_t>(nf)), f0c.data());
            double* ca = ap ? ap + c * nf : (apc.resize(static_cast<size_t>(nf)), apc.data());
            double* cp = pv ? pv + c * nf : (pvc.resize(static_cast<size_t>(nf)), pvc.data());
            if (!track_channel(&g, &ch, nf, opt, threads, &pool, cf, ca, cp)) throw std::bad_alloc();
        }
        return true;
    } catch (...) {
        lk_fail(err, "memory", "out of memory: the analysis needs more than this process could allocate");
        return false;
    }
}
