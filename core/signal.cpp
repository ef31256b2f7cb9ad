// One channel of a signal in any sample type and layout, read as doubles:
// the scan for non-finite samples and scale, segments, and the frames that
// reach a non-finite sample.
#include "stages.h"

#include <float.h>
#include <math.h>

#include <algorithm>

template <typename T> static double sample(const void* data, int64_t e)
{
    return static_cast<double>(static_cast<const T*>(data)[e]);
}

/* Calls f(k, value) for samples a .. b-1 (all inside the signal) of
   channel c, one loop per sample type. */
template <typename F> static void each_sample(const lk_signal* x, int64_t c, int64_t a, int64_t b, F f)
{
    const int64_t ss = x->sample_stride;
    const int64_t base = c * x->channel_stride;
#define LK_EACH(T)                                                                            \
    for (int64_t k = a; k < b; k++) f(k, sample<T>(x->data, base + k * ss));                  \
    break
    switch (x->type) {
    case lk_double: LK_EACH(double);
    case lk_single: LK_EACH(float);
    case lk_int8: LK_EACH(int8_t);
    case lk_uint8: LK_EACH(uint8_t);
    case lk_int16: LK_EACH(int16_t);
    case lk_uint16: LK_EACH(uint16_t);
    case lk_int32: LK_EACH(int32_t);
    case lk_uint32: LK_EACH(uint32_t);
    case lk_int64: LK_EACH(int64_t);
    case lk_uint64: LK_EACH(uint64_t);
    }
#undef LK_EACH
}

void lk_scan_channel(const lk_signal* x, int64_t c, lk_channel* ch)
{
    ch->x = x;
    ch->c = c;
    ch->scale = 1.0;
    ch->all_finite = true;
    if (x->type != lk_double && x->type != lk_single) return; // integers: finite and below 2^64
    bool finite = true;
    double big = 0.0;
    each_sample(x, c, 0, x->n, [&](int64_t, double v) {
        const double m = fabs(v);
        if (!(m <= DBL_MAX)) finite = false;
        else if (m > big) big = m;
    });
    ch->all_finite = finite;
    // Squares and sums of squares of samples within [2^-256, 2^256) neither
    // overflow nor reach subnormal numbers; other signals are brought to a
    // largest magnitude in [0.5, 1) by an exact power of two, which changes
    // no ratio the tracker takes.
    if (big != 0.0 && (big < ldexp(1.0, -256) || big >= ldexp(1.0, 256))) {
        int e = 0;
        frexp(big, &e);
        ch->scale = ldexp(1.0, -e);
    }
}

void lk_read(const lk_channel* ch, int64_t a, int64_t b, double* out)
{
    const int64_t n = ch->x->n;
    const int64_t ia = a > 0 ? a : 0, ib = b < n ? b : n;
    for (int64_t k = a; k < ia && k < b; k++) out[k - a] = 0.0;
    if (ib > ia) {
        double* o = out - a;
        const double s = ch->scale;
        if (ch->all_finite && s == 1.0)
            each_sample(ch->x, ch->c, ia, ib, [&](int64_t k, double v) { o[k] = v; });
        else
            each_sample(ch->x, ch->c, ia, ib, [&](int64_t k, double v) { o[k] = fabs(v) <= DBL_MAX ? v * s : 0.0; });
    }
    for (int64_t k = ib > a ? ib : a; k < b; k++) out[k - a] = 0.0;
}

const double* lk_view(const lk_channel* ch, int64_t a, int64_t b)
{
    const lk_signal* x = ch->x;
    if (x->type != lk_double || x->sample_stride != 1 || !ch->all_finite || ch->scale != 1.0 || a < 0 || b > x->n)
        return NULL;
    return static_cast<const double*>(x->data) + ch->c * x->channel_stride + a;
}

const double* lk_view_all(const lk_channel* ch)
{
    const lk_signal* x = ch->x;
    if (x->type != lk_double || x->sample_stride != 1 || !ch->all_finite || ch->scale != 1.0) return NULL;
    return static_cast<const double*>(x->data) + ch->c * x->channel_stride;
}

void lk_mark_bad(const lk_channel* ch, int64_t c0, int64_t hop, int64_t R, int64_t j0, int64_t j1,
                 unsigned char* bad, std::vector<int64_t>* pos)
{
    for (int64_t j = j0; j < j1; j++) bad[j - j0] = 0;
    if (ch->all_finite || j1 <= j0) return;
    // Places of the non-finite samples within the chunk's reach, ascending.
    const int64_t n = ch->x->n;
    int64_t a = c0 + j0 * hop - R, b = c0 + (j1 - 1) * hop + R + 1;
    if (a < 0) a = 0;
    if (b > n) b = n;
    pos->clear();
    if (b > a)
        each_sample(ch->x, ch->c, a, b, [&](int64_t k, double v) {
            if (!(fabs(v) <= DBL_MAX)) pos->push_back(k);
        });
    for (int64_t j = j0; j < j1; j++) {
        const int64_t ctr = c0 + j * hop;
        const std::vector<int64_t>::const_iterator it = std::lower_bound(pos->begin(), pos->end(), ctr - R);
        bad[j - j0] = it != pos->end() && *it <= ctr + R;
    }
}
