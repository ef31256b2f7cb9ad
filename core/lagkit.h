/* lagkit's period tracker as a library with no host in it: the options it
   takes (one table, from which every face derives its parsing, its error
   texts and its help lines), the checks of a signal and its options, and
   the tracker itself. Plain functions and structs; nothing here throws, and
   every failure comes back as an lk_error. */
#ifndef LAGKIT_CORE_H
#define LAGKIT_CORE_H

#include <stddef.h>
#include <stdint.h>

/* The face a text is written for: option names are spelled as that face
   spells them ('Lowest' for MATLAB and Octave name-value pairs, --lowest on
   the command line, lowest as a Python keyword). */
enum lk_face { lk_face_matlab, lk_face_shell, lk_face_python };

/* A failure: id is what follows "lagkit:<function>:" in the MATLAB
   identifier ("hop", "signal", "memory", ...); text is the message without
   the function's name in front ("Hop should be above 0 s, got -1"). The
   faces put "lagkit_track: " (or their own form) before it. */
struct lk_error {
    char id[32];
    char text[480];
};

/* The tracker's options. highest and window hold NaN for "the default",
   which lk_check resolves (highest: min(1000, fs/2); window: 1.5/lowest). */
struct lk_options {
    double lowest;   /* Hz */
    double highest;  /* Hz */
    double hop;      /* s */
    double window;   /* s */
    double voicing;  /* probability */
};

/* One option: its name as MATLAB spells it (lower case for flags and
   keywords), its type, its default (as a number where it has one, and as a
   text for help lines), its range and unit as texts for help lines, one line
   of help, whether an empty value (MATLAB's []) stands for the default, and
   where it lives in lk_options. */
struct lk_option_info {
    const char* name;        /* "Lowest" */
    const char* type;        /* "real" */
    double def;              /* NaN where the default depends on others */
    const char* def_text;    /* "50", "min(1000, fs/2)" */
    const char* range;       /* "> 0", "Lowest < . <= fs/2" */
    const char* unit;        /* "Hz", "s", "" */
    const char* help;        /* one line */
    bool empty_is_default;
    double lk_options::*field;
};

extern const lk_option_info lk_option_table[];
extern const int32_t lk_option_count;

/* Every option at its default (highest and window NaN). */
void lk_default_options(lk_options* opt);

/* The table index of the option called name, compared without regard to
   case, with or without a leading "--" on the shell face; -1 for none. */
int32_t lk_find_option(const char* name, lk_face face);

/* name as face spells option i ("Lowest", "--lowest", "lowest") into buf
   (at least 32 bytes). */
void lk_option_name(int32_t i, lk_face face, char* buf, size_t size);

/* Sets option i to value; fails (returning false, err set, opt unchanged)
   when value is not a finite real number. empty (MATLAB's [], an omitted
   value) sets the default where the table says an empty value stands for
   it, and fails elsewhere; a NaN value always fails. */
bool lk_set_option(lk_options* opt, int32_t i, double value, bool empty, lk_face face, lk_error* err);

/* The option names as face spells them, joined by ", " ("Lowest, Highest,
   Hop, Window, Voicing"). */
void lk_option_list(lk_face face, char* buf, size_t size);

/* One line of help for option i as face spells it: "Lowest: lowest
   fundamental searched for, in Hz (> 0); default 50". */
void lk_option_help(int32_t i, lk_face face, char* buf, size_t size);

/* The failures a face meets while reading options, worded once:
   lk_fault_pairs     a name without a value;
   lk_fault_not_name  option number `index` (from 1) is not a name;
   lk_fault_unknown   `text` names no option;
   lk_fault_value     option `index` (table index) has a value that is not a
                      finite real number, described by the face in `text`
                      ("an empty value", "a [1 2] array", "'0.01'", "NaN"). */
enum lk_option_fault { lk_fault_pairs, lk_fault_not_name, lk_fault_unknown, lk_fault_value };
void lk_option_error(lk_option_fault fault, int32_t index, const char* text, lk_face face, lk_error* err);

/* Checks the sampling rate alone (the first of lk_check's checks), for a
   face that reads the rate before the options. */
bool lk_check_rate(double fs, lk_face face, lk_error* err);

/* Sample types a signal may come in. */
enum lk_type {
    lk_double, lk_single,
    lk_int8, lk_uint8, lk_int16, lk_uint16, lk_int32, lk_uint32, lk_int64, lk_uint64
};

/* A signal: n samples of each of nch channels, sample k of channel c at
   element k*sample_stride + c*channel_stride of data (column-major
   MATLAB arrays: 1 and n; interleaved audio: nch and 1). Never written. */
struct lk_signal {
    const void* data;
    lk_type type;
    int64_t n;
    int64_t nch;
    int64_t sample_stride;
    int64_t channel_stride;
};

/* Checks fs and the options for a signal of n samples per channel, in the
   order the messages are documented, resolves the defaults in opt, and
   checks that the analysis fits in this machine's memory (naming the option
   that makes it too large); nothing is computed. false with err set on the
   first failure. */
bool lk_check(int64_t n, double fs, lk_options* opt, lk_face face, lk_error* err);

/* The number of frames of a signal of n samples per channel, for options
   that lk_check has resolved. */
int64_t lk_frame_count(int64_t n, double fs, const lk_options* opt);

/* Tracks every channel of x with options resolved by lk_check. The caller
   provides f0, ap, pv (nf rows, one column per channel, column-major: frame
   j of channel c at j + c*nf) and t (nf), with nf = lk_frame_count(...).
   f0 is NaN where unvoiced; ap is NaN for frames reaching a non-finite
   sample. Up to `threads` threads (thread_count() for the machine's), with
   the same results for any count. false with err set when memory runs out
   (nothing else can fail after lk_check). */
bool lk_track(const lk_signal* x, double fs, const lk_options* opt, int32_t threads, double* f0, double* ap,
              double* t, double* pv, lk_error* err);

/* lagkit's version text, as lagkit_version gives it. */
const char* lk_version(void);

#endif
