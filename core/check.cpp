// The checks of a rate and options, in the order their messages are
// documented, and of the memory their analysis needs on this machine.
#include "lagkit.h"
#include "stages.h"
#include "sys.h"
#include "text.h"

#include <ctype.h>
#include <float.h>
#include <math.h>
#include <string.h>

void lk_fail(lk_error* err, const char* id, const char* fmt, ...)
{
    if (!err) return;
    snprintf(err->id, sizeof err->id, "%s", id);
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(err->text, sizeof err->text, fmt, ap);
    va_end(ap);
}

void lk_append(char* buf, size_t size, const char* fmt, ...)
{
    const size_t len = strlen(buf);
    if (len + 1 >= size) return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf + len, size - len, fmt, ap);
    va_end(ap);
}

const char* lk_option_id(int32_t i)
{
    static const char* const ids[] = {"lowest", "highest", "hop", "window", "voicing"};
    return i >= 0 && i < static_cast<int32_t>(sizeof ids / sizeof ids[0]) ? ids[i] : "options";
}

static void name_of(int32_t i, lk_face face, char* buf) { lk_option_name(i, face, buf, 32); }

/* v as %g writes it, with NaN, Inf and -Inf spelled as MATLAB spells them. */
struct num {
    char s[32];
    explicit num(double v)
    {
        if (v != v) snprintf(s, sizeof s, "NaN");
        else if (v > DBL_MAX || v < -DBL_MAX) snprintf(s, sizeof s, v > 0 ? "Inf" : "-Inf");
        else snprintf(s, sizeof s, "%g", v);
    }
};

bool lk_check_rate(double fs, lk_face face, lk_error* err)
{
    if (fs > 0 && fs <= DBL_MAX) return true;
    lk_fail(err, "fs", "%s should be a finite positive number (the sampling rate in Hz)",
            face == lk_face_matlab ? "FS" : "fs");
    return false;
}

/* Frames of a signal of n samples for a design's reach and hop. */
static double frames_of(double n, double R, double hop)
{
    const double nf = floor((n - 2 * R - 1) / hop) + 1;
    return nf > 0 ? nf : 0;
}

/* Bytes the analysis of n samples needs with resolved options (HUGE_VAL
   when a size is beyond what the kernels count in 32 bits). */
static double bytes_needed(double n, double fs, const lk_options* opt)
{
    lk_sizes s;
    const double hop = round(opt->hop * fs), win = round(opt->window * fs);
    lk_size_design(fs, opt, hop, win, &s);
    const double big = 1073741824.0; // 2^30: windows, lags and blocks stay far inside 32 bits
    if (!(hop < big && win + s.fhi < big && s.chi < big && s.q < big && s.R < big)) return HUGE_VAL;
    const double nf = frames_of(n, s.R, hop);
    return lk_chunk_bytes(&s, nf) + lk_frame_bytes() * nf;
}

/* opt with option i at its default (the dependent defaults following). */
static void reset_option(const lk_options* given, int32_t i, double fs, lk_options* out)
{
    *out = *given;
    out->*lk_option_table[i].field = lk_option_table[i].def;
    if (out->highest != out->highest) out->highest = 1000 < fs / 2 ? 1000 : fs / 2;
    if (out->window != out->window) out->window = 1.5 / out->lowest;
}

static bool valid(const lk_options* o, double fs)
{
    return o->lowest > 0 && o->highest > o->lowest && o->highest <= fs / 2 && round(o->hop * fs) >= 1 &&
           round(o->window * fs) >= 1;
}

/* Fails when the analysis needs more memory than this machine has, naming
   the option that makes it so: the one whose default alone would make it
   fit, or the rate when the defaults do not fit either. */
static bool check_memory(int64_t n, double fs, const lk_options* given, const lk_options* opt, lk_face face,
                         lk_error* err)
{
    const double limit = static_cast<double>(memory_limit());
    const double need = bytes_needed(static_cast<double>(n), fs, opt);
    if (need <= limit) return true;
    // The given options whose default alone would lower the need; the one
    // whose default makes it fit (the least need among them) is named alone.
    int32_t blame = -1, lower[8], nlower = 0;
    double best = HUGE_VAL;
    for (int32_t i = 0; i < lk_option_count; i++) {
        const double def = lk_option_table[i].def;
        const double v = given->*lk_option_table[i].field;
        if (v != v || v == def || lk_option_table[i].field == &lk_options::voicing) continue;
        lk_options o;
        reset_option(given, i, fs, &o);
        if (!valid(&o, fs)) continue;
        const double b = bytes_needed(static_cast<double>(n), fs, &o);
        if (b < need && nlower < 8) lower[nlower++] = i;
        if (b <= limit && b < best) {
            best = b;
            blame = i;
        }
    }
    if (blame >= 0) {
        lower[0] = blame;
        nlower = 1;
    }
    char what[240] = "";
    const char* verb = "makes";
    lk_sizes s;
    const double hop = round(opt->hop * fs);
    lk_size_design(fs, opt, hop, round(opt->window * fs), &s);
    if (nlower > 0) {
        for (int32_t k = 0; k < nlower; k++) {
            char name[32];
            name_of(lower[k], face, name);
            lk_append(what, sizeof what, "%s%s (%s %s)", k == 0 ? "" : k + 1 < nlower ? ", " : " and ", name,
                      num(opt->*lk_option_table[lower[k]].field).s, lk_option_table[lower[k]].unit);
        }
        if (nlower > 1) verb = "together make";
    } else if (s.R < HUGE_VAL && lk_frame_bytes() * frames_of(static_cast<double>(n), s.R, hop) > limit) {
        snprintf(what, sizeof what, "a signal of %.0f samples", static_cast<double>(n));
    } else {
        snprintf(what, sizeof what, "%s (%g Hz)", face == lk_face_matlab ? "FS" : "fs", fs);
    }
    if (need < HUGE_VAL)
        lk_fail(err, "memory", "%s %s the analysis need about %.3g GB of memory, more than the %.3g GB this machine has",
                what, verb, need / 1e9, limit / 1e9);
    else
        lk_fail(err, "memory", "%s %s the analysis too large for this machine", what, verb);
    return false;
}

bool lk_check(int64_t n, double fs, lk_options* opt, lk_face face, lk_error* err)
{
    char lo[32], hi[32], hopn[32], winn[32], voin[32];
    name_of(0, face, lo);
    name_of(1, face, hi);
    name_of(2, face, hopn);
    name_of(3, face, winn);
    name_of(4, face, voin);
    if (!lk_check_rate(fs, face, err)) return false;
    const lk_options given = *opt;
    if (opt->highest != opt->highest) opt->highest = 1000 < fs / 2 ? 1000 : fs / 2;
    if (!(opt->lowest > 0)) {
        lk_fail(err, "lowest", "%s should be above 0 Hz, got %s", lo, num(opt->lowest).s);
        return false;
    }
    if (!(opt->highest > opt->lowest)) {
        lk_fail(err, "highest", "%s should be above %s (%s Hz), got %s", hi, lo, num(opt->lowest).s, num(opt->highest).s);
        return false;
    }
    if (opt->highest > fs / 2) {
        lk_fail(err, "highest", "%s should be at most fs/2 (%g Hz), got %s", hi, fs / 2, num(opt->highest).s);
        return false;
    }
    if (!(opt->hop > 0)) {
        lk_fail(err, "hop", "%s should be above 0 s, got %s", hopn, num(opt->hop).s);
        return false;
    }
    if (opt->window != opt->window) {
        opt->window = 1.5 / opt->lowest;
    } else if (!(opt->window > 0)) {
        lk_fail(err, "window", "%s should be above 0 s, got %s", winn, num(opt->window).s);
        return false;
    }
    if (!(opt->voicing >= 0 && opt->voicing <= 1)) {
        lk_fail(err, "voicing", "%s should be a probability from 0 to 1, got %s", voin, num(opt->voicing).s);
        return false;
    }
    if (!(round(opt->hop * fs) >= 1)) {
        lk_fail(err, "hop", "%s should be at least one sample (%g s at this fs), got %g", hopn, 1 / fs, opt->hop);
        return false;
    }
    if (!(round(opt->window * fs) >= 1)) {
        lk_fail(err, "window", "%s should be at least one sample (%g s at this fs), got %g", winn, 1 / fs,
                opt->window);
        return false;
    }
    if (n < 0) n = 0;
    return check_memory(n, fs, &given, opt, face, err);
}

int64_t lk_frame_count(int64_t n, double fs, const lk_options* opt)
{
    lk_sizes s;
    const double hop = round(opt->hop * fs), win = round(opt->window * fs);
    lk_size_design(fs, opt, hop, win, &s);
    return static_cast<int64_t>(frames_of(static_cast<double>(n), s.R, hop));
}

#define LK_STR2(x) #x
#define LK_STR(x) LK_STR2(x)
const char* lk_version(void)
{
#ifdef LAGKIT_VERSION
    return LK_STR(LAGKIT_VERSION);
#else
    return "unknown";
#endif
}
