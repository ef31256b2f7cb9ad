// The output formats: csv, tsv, Praat's PitchTier, json and Praat's Pitch
// object, written from a tracked recording into texts.
#include "engine_util.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <charconv>

static const char* const format_names[] = {"csv", "tsv", "pitchtier", "json", "praat-pitch"};
static const char* const format_exts[] = {".csv", ".tsv", ".PitchTier", ".json", ".Pitch"};

bool lk_format_from_name(const char* name, lk_format* format)
{
    for (int i = 0; i < 5; i++) {
        if (strcasecmp(name, format_names[i]) == 0) {
            *format = static_cast<lk_format>(i);
            return true;
        }
    }
    return false;
}

const char* lk_format_name(lk_format format) { return format >= 0 && format < 5 ? format_names[format] : ""; }
const char* lk_format_extension(lk_format format) { return format >= 0 && format < 5 ? format_exts[format] : ""; }
const char* lk_format_names(void) { return "csv, tsv, pitchtier, json, praat-pitch"; }

bool lk_format_from_path(const char* path, lk_format* format)
{
    const char* slash = strrchr(path, '/');
    const char* dot = strrchr(path, '.');
    if (!dot || (slash && dot < slash)) return false;
    for (int i = 0; i < 5; i++) {
        if (strcasecmp(dot, format_exts[i]) == 0) {
            *format = static_cast<lk_format>(i);
            return true;
        }
    }
    return false;
}

static bool per_channel_files(lk_format f) { return f == lk_format_pitchtier || f == lk_format_praat_pitch; }

void eng_output_names(const std::string& out, lk_format format, int64_t nch, std::vector<std::string>* names)
{
    names->clear();
    if (!per_channel_files(format) || nch <= 1) {
        names->push_back(out);
        return;
    }
    // The suffix goes before the extension: the part from the last dot of
    // the last name, if any.
    const size_t slash = out.rfind('/');
    size_t dot = out.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = out.size();
    for (int64_t c = 1; c <= nch; c++)
        names->push_back(out.substr(0, dot) + "_" + std::to_string(c) + out.substr(dot));
}

// ---- numbers

static const double pow10[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

void eng_put_number(std::string* s, double v, int decimals, bool exact)
{
    char buf[48];
    // Rounded: v * 10^d to the nearest integer, its digits with a point
    // placed d from the right and the trailing zeros of the fraction
    // dropped. Beyond 2^53 / 10^d the product holds no fraction to round,
    // and the shortest digits are written instead.
    if (!exact && fabs(v) < 9.007199254740992e15 / pow10[decimals]) {
        const long long r = llround(v * pow10[decimals]);
        unsigned long long u = r < 0 ? static_cast<unsigned long long>(-r) : static_cast<unsigned long long>(r);
        char* end = buf + sizeof buf;
        char* p = end;
        int d = 0;
        bool frac = false; // whether a fraction digit has been written
        for (; d < decimals; d++) {
            const char c = static_cast<char>('0' + u % 10);
            u /= 10;
            if (c != '0' || frac) {
                *--p = c;
                frac = true;
            }
        }
        if (frac) *--p = '.';
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (r < 0) *--p = '-';
        s->append(p, static_cast<size_t>(end - p));
        return;
    }
    const std::to_chars_result res = std::to_chars(buf, buf + sizeof buf, v);
    s->append(buf, static_cast<size_t>(res.ptr - buf));
}

// The decimals of each column: time to the microsecond, f0 to 0.001 Hz,
// ap and pv to 6 decimals.
enum { dec_time = 6, dec_f0 = 3, dec_ap = 6, dec_pv = 6 };

// ---- csv and tsv

static void put_value(std::string* s, double v, int decimals, const lk_write_options* w)
{
    if (isfinite(v)) {
        eng_put_number(s, v, decimals, w->exact);
    } else if (isnan(v)) {
        if (w->unvoiced_nan) s->append("NaN");
    } else {
        s->append(v > 0 ? "Inf" : "-Inf");
    }
}

static void table_text(const eng_track_data* d, const lk_write_options* w, char sep, std::string* s)
{
    const char* names[3] = {"f0", "ap", "pv"};
    s->append("time");
    for (int64_t c = 0; c < d->nch; c++) {
        for (int v = 0; v < 3; v++) {
            s->push_back(sep);
            s->append(names[v]);
            if (d->nch > 1) {
                s->push_back('_');
                s->append(std::to_string(c + 1));
            }
        }
    }
    s->push_back('\n');
    s->reserve(s->size() + static_cast<size_t>(d->nf) * static_cast<size_t>(10 + 26 * d->nch));
    for (int64_t j = 0; j < d->nf; j++) {
        put_value(s, d->t[j], dec_time, w);
        for (int64_t c = 0; c < d->nch; c++) {
            const int64_t k = j + c * d->nf;
            s->push_back(sep);
            put_value(s, d->f0[k], dec_f0, w);
            s->push_back(sep);
            put_value(s, d->ap[k], dec_ap, w);
            s->push_back(sep);
            put_value(s, d->pv[k], dec_pv, w);
        }
        s->push_back('\n');
    }
}

// ---- Praat's PitchTier (short text): xmin, xmax, the number of points,
// then time and frequency of each voiced frame.

static void pitchtier_text(const eng_track_data* d, int64_t c, const lk_write_options* w, std::string* s)
{
    int64_t voiced = 0;
    for (int64_t j = 0; j < d->nf; j++) voiced += isfinite(d->f0[j + c * d->nf]) ? 1 : 0;
    s->append("File type = \"ooTextFile\"\nObject class = \"PitchTier\"\n\n0\n");
    eng_put_number(s, d->seconds, dec_time, w->exact);
    s->append("\n" + std::to_string(voiced) + "\n");
    for (int64_t j = 0; j < d->nf; j++) {
        const double f = d->f0[j + c * d->nf];
        if (!isfinite(f)) continue;
        eng_put_number(s, d->t[j], dec_time, w->exact);
        s->push_back('\n');
        eng_put_number(s, f, dec_f0, w->exact);
        s->push_back('\n');
    }
}

// ---- Praat's Pitch object (long text, as Praat writes it): one frame per
// tracker frame with its candidates, the chosen one first. A voiced frame
// has its f0 with strength pv and the unvoiced candidate (frequency 0) with
// strength 1 - pv; an unvoiced frame the unvoiced candidate alone, with
// strength 1 - pv. Praat takes the first candidate as the frame's pitch, so
// lagkit's voicing is Praat's. intensity is not measured (0).

static void put_strength(std::string* s, double v, const lk_write_options* w)
{
    eng_put_number(s, isfinite(v) ? v : 0.0, dec_pv, w->exact);
}

static void praat_pitch_text(const eng_track_data* d, int64_t c, const lk_write_options* w, std::string* s)
{
    const double hop = d->opt->hop;
    bool any_voiced = false;
    for (int64_t j = 0; j < d->nf; j++) any_voiced = any_voiced || isfinite(d->f0[j + c * d->nf]);
    s->append("File type = \"ooTextFile\"\nObject class = \"Pitch 1\"\n\nxmin = 0 \nxmax = ");
    eng_put_number(s, d->seconds, dec_time, true);
    s->append(" \nnx = " + std::to_string(d->nf) + " \ndx = ");
    eng_put_number(s, hop, 0, true);
    s->append(" \nx1 = ");
    eng_put_number(s, d->nf > 0 ? d->t[0] : 0.0, 0, true);
    s->append(" \nceiling = ");
    eng_put_number(s, d->opt->highest, 0, true);
    s->append(any_voiced ? " \nmaxnCandidates = 2 \nframes []: \n" : " \nmaxnCandidates = 1 \nframes []: \n");
    for (int64_t j = 0; j < d->nf; j++) {
        const int64_t k = j + c * d->nf;
        const double f = d->f0[k], pv = d->pv[k];
        const bool voiced = isfinite(f);
        s->append("    frames [" + std::to_string(j + 1) + "]:\n        intensity = 0 \n        nCandidates = ");
        s->append(voiced ? "2 \n" : "1 \n");
        s->append("        candidates []: \n            candidates [1]:\n                frequency = ");
        if (voiced) {
            eng_put_number(s, f, dec_f0, w->exact);
            s->append(" \n                strength = ");
            put_strength(s, pv, w);
            s->append(" \n            candidates [2]:\n                frequency = 0 \n                strength = ");
            put_strength(s, 1 - pv, w);
        } else {
            s->append("0 \n                strength = ");
            put_strength(s, 1 - pv, w);
        }
        s->append(" \n");
    }
}

// ---- json

// A name as a JSON string: quote, backslash and control characters
// escaped, valid UTF-8 as it is, any other byte as the character of that
// code (as Latin-1 would read it), so that the text is always valid JSON.
static void json_string(std::string* s, const char* p)
{
    s->push_back('"');
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    while (*u) {
        const unsigned char c = *u;
        if (c == '"' || c == '\\') {
            s->push_back('\\');
            s->push_back(static_cast<char>(c));
            u++;
        } else if (c < 0x20) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            s->append(buf);
            u++;
        } else if (c < 0x80) {
            s->push_back(static_cast<char>(c));
            u++;
        } else {
            int len = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c <= 0xdf ? 2 : 0;
            if (c >= 0xf5) len = 0;
            bool ok = len > 0;
            for (int i = 1; ok && i < len; i++) ok = (u[i] & 0xc0) == 0x80;
            // No overlong or surrogate forms.
            if (ok && len == 3) ok = !(c == 0xe0 && u[1] < 0xa0) && !(c == 0xed && u[1] >= 0xa0);
            if (ok && len == 4) ok = !(c == 0xf0 && u[1] < 0x90) && !(c == 0xf4 && u[1] >= 0x90);
            if (ok) {
                s->append(reinterpret_cast<const char*>(u), static_cast<size_t>(len));
                u += len;
            } else {
                char buf[8];
                snprintf(buf, sizeof buf, "\\u%04x", c);
                s->append(buf);
                u++;
            }
        }
    }
    s->push_back('"');
}

static void json_array(std::string* s, const double* v, int64_t n, int decimals, bool exact)
{
    s->push_back('[');
    for (int64_t j = 0; j < n; j++) {
        if (j) s->push_back(',');
        if (isfinite(v[j]))
            eng_put_number(s, v[j], decimals, exact);
        else
            s->append("null");
    }
    s->push_back(']');
}

static void json_text(const eng_track_data* d, const lk_write_options* w, std::string* s)
{
    s->append("{\n  \"file\": ");
    json_string(s, d->name);
    s->append(",\n  \"rate\": ");
    eng_put_number(s, d->rate, 0, true);
    s->append(",\n  \"channels\": " + std::to_string(d->nch));
    s->append(",\n  \"samples\": " + std::to_string(d->samples));
    s->append(",\n  \"options\": {");
    for (int32_t i = 0; i < lk_option_count; i++) {
        char name[64];
        lk_option_name(i, lk_face_python, name, sizeof name);
        s->append(i ? ", " : "");
        json_string(s, name);
        s->append(": ");
        const double v = d->opt->*(lk_option_table[i].field);
        if (isfinite(v))
            eng_put_number(s, v, 0, true);
        else
            s->append("null");
    }
    s->append("},\n  \"lagkit_version\": ");
    json_string(s, lk_version());
    s->append(",\n  \"time\": ");
    json_array(s, d->t, d->nf, dec_time, w->exact);
    const char* names[3] = {"f0", "ap", "pv"};
    const double* vals[3] = {d->f0, d->ap, d->pv};
    const int decs[3] = {dec_f0, dec_ap, dec_pv};
    for (int v = 0; v < 3; v++) {
        s->append(",\n  \"");
        s->append(names[v]);
        s->append("\": [");
        for (int64_t c = 0; c < d->nch; c++) {
            if (c) s->append(", ");
            json_array(s, vals[v] + c * d->nf, d->nf, decs[v], w->exact);
        }
        s->push_back(']');
    }
    s->append("\n}\n");
}

void eng_format_texts(const eng_track_data* d, const lk_write_options* w, std::vector<std::string>* texts)
{
    texts->clear();
    switch (w->format) {
    case lk_format_csv:
    case lk_format_tsv:
        texts->emplace_back();
        table_text(d, w, w->format == lk_format_csv ? ',' : '\t', &texts->back());
        break;
    case lk_format_json:
        texts->emplace_back();
        json_text(d, w, &texts->back());
        break;
    case lk_format_pitchtier:
    case lk_format_praat_pitch:
        for (int64_t c = 0; c < d->nch; c++) {
            texts->emplace_back();
            if (w->format == lk_format_pitchtier)
                pitchtier_text(d, c, w, &texts->back());
            else
                praat_pitch_text(d, c, w, &texts->back());
        }
        break;
    case lk_format_auto:
        break;
    }
}

std::string eng_options_key(const lk_write_options* w, const lk_options* opt)
{
    std::string s = std::string("format=") + lk_format_name(w->format) + (w->exact ? " exact" : " rounded") +
                    (w->unvoiced_nan ? " nan" : " empty");
    for (int32_t i = 0; i < lk_option_count; i++) {
        char name[64];
        lk_option_name(i, lk_face_python, name, sizeof name);
        s += std::string(" ") + name + "=";
        const double v = opt->*(lk_option_table[i].field);
        if (isnan(v))
            s += "default";
        else
            eng_put_number(&s, v, 0, true);
    }
    s += std::string(" version=") + lk_version();
    return s;
}
