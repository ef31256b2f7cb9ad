/* What the engine's files share: errors, paths as bytes, file identities
   and digests, atomic writes, the audio reader and the formats. Internal to
   the engine (the faces include engine.h). */
#ifndef LAGKIT_ENGINE_UTIL_H
#define LAGKIT_ENGINE_UTIL_H

#include "engine.h"

#include <stdarg.h>
#include <stdint.h>

#include <string>
#include <vector>

/* ---- errors (util.cpp) */

/* Sets err to id and the formatted text (cut to fit). Returns false. */
bool eng_fail(lk_error* err, const char* id, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
/* The formatted text as a string. */
std::string eng_format_text(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
/* strerror(e) as a string, thread-safe. */
std::string eng_errno_text(int e);

/* ---- paths, as bytes (util.cpp) */

/* path made absolute against the current folder, with "." and ".." and
   repeated slashes resolved by name (links kept), no trailing slash. */
std::string eng_absolute(const std::string& path);
std::string eng_dirname(const std::string& path);  /* "/a/b" -> "/a"; "/a" -> "/" */
std::string eng_basename(const std::string& path); /* "/a/b.wav" -> "b.wav" */
std::string eng_join(const std::string& folder, const std::string& name);
/* A field of the engine's tab-separated files (records, summaries) with
   backslash, tab, newline and carriage return escaped, and back. */
std::string eng_escape(const std::string& v);
std::string eng_unescape(const std::string& v);
/* path below root as a relative path; false when it does not lie below. */
bool eng_relative(const std::string& path, const std::string& root, std::string* rel);
/* Creates folder and its parents (mode 0777 before umask). false with the
   reason set when one cannot be made or is not a folder. */
bool eng_make_folders(const std::string& folder, std::string* reason);

/* ---- identities and digests (util.cpp) */

/* What tells a file's content changed without reading it: a change of
   content moves the modification or change time (nanoseconds) or the size;
   the change time cannot be set back. */
struct eng_file_id {
    int64_t size;
    int64_t mtime_ns;
    int64_t ctime_ns;
    uint64_t ino;
};
bool eng_stat_id(const std::string& path, eng_file_id* id, bool* is_folder, int* err_no);
void eng_fstat_id(int fd, eng_file_id* id);
bool eng_same_id(const eng_file_id& a, const eng_file_id& b);

/* A 64-bit digest of bytes (not cryptographic: it tells an edit, not a
   forgery). Chained: pass the previous digest as seed, 0 to start. */
uint64_t eng_digest(const void* data, size_t n, uint64_t seed);
/* The digest of n bytes taken in blocks of eng_digest_block, as a file's. */
const size_t eng_digest_block = 1 << 20;
uint64_t eng_digest_all(const void* data, size_t n);
/* The digest of a whole file's bytes; false when it cannot be read. */
bool eng_digest_file(const std::string& path, uint64_t* digest);
bool eng_digest_fd(int fd, uint64_t* digest);

/* Monotonic seconds. */
double eng_now(void);

/* ---- numbers as text (formats.cpp) */

/* v with `decimals` decimals rounded, trailing zeros dropped, or (exact)
   the shortest digits that read back as v. Finite values only. */
void eng_put_number(std::string* s, double v, int decimals, bool exact);

/* ---- writing (write.cpp) */

/* One file to write: its final name and its text. */
struct eng_out_file {
    std::string name;
    std::string text;
    eng_file_id id;   /* set when written */
    uint64_t digest; /* of text */
};

/* Writes every file to a temporary name beside it (a hidden
   .NAME.lagkit-TAG.part), checks every write and the close, then renames
   them all; on any failure removes every temporary and returns false with
   the reason ("<name>: No space left on device"), leaving no file under
   its final name that was not there before. Each file's id is taken from
   its own descriptor before the rename. */
bool eng_write_files(std::vector<eng_out_file>* files, std::string* reason);
/* Whether a file can be made in folder (one is made and removed). */
bool eng_probe_folder(const std::string& folder, std::string* reason);
/* Writes text to the descriptor fd (standard output), every byte checked. */
bool eng_write_fd(int fd, const std::string& text, std::string* reason);

/* The run's tag in temporary names, and the registry that lets a later run
   remove what a killed run left: eng_temp_begin(outdir) registers this run
   in outdir/.lagkit/runs/ (a file locked while the run lives) and removes
   the temporaries listed by every run there that is no longer alive;
   eng_temp_end removes this run's entry. Without a registry (one file, or
   an output on standard output) temporaries are still removed on failure
   and on a signal, only not after a hard kill. */
bool eng_temp_begin(const std::string& outdir, std::string* reason);
void eng_temp_end(void);

/* ---- audio (audio.cpp) */

/* A recording read whole: interleaved samples of its own type, as
   lk_signal describes them. */
struct eng_audio {
    void* data;
    lk_type type;
    int64_t n;
    int64_t nch;
    double rate;
    eng_file_id id;
    uint64_t digest; /* of the file's bytes, when asked */
};
/* The header only: rate, channels, samples (n may be -1: unknown). */
bool eng_audio_probe(const std::string& path, eng_audio* a, std::string* reason);
/* Reads every sample; with digest, also the digest of the file's bytes.
   false with the reason ("cannot read: ...", "no samples"). */
bool eng_audio_read(const std::string& path, bool digest, eng_audio* a, std::string* reason);
void eng_audio_free(eng_audio* a);
lk_signal eng_audio_signal(const eng_audio* a);

/* ---- formats (formats.cpp) */

/* A tracked recording, as the formats take it: nf frames of nch channels,
   column-major (frame j of channel c at j + c*nf). */
struct eng_track_data {
    const double* t;
    const double* f0;
    const double* ap;
    const double* pv;
    int64_t nf;
    int64_t nch;
    double rate;
    int64_t samples;
    double seconds;
    const lk_options* opt; /* resolved */
    const char* name;      /* the recording's name, for json */
};

/* The output file names of a recording with nch channels: out itself, or
   out with _1 .. _nch before its extension for formats with one file per
   channel. */
void eng_output_names(const std::string& out, lk_format format, int64_t nch, std::vector<std::string>* names);
/* The texts, one per name of eng_output_names. */
void eng_format_texts(const eng_track_data* d, const lk_write_options* w, std::vector<std::string>* texts);

/* The options that make an output, as one line of text (format, rounding,
   the tracker's options as given, the version): part of each record. */
std::string eng_options_key(const lk_write_options* w, const lk_options* opt);

#endif
