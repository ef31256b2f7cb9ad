/* lagkit's file engine over the tracker (lagkit.h): recordings read with
   libsndfile, the output formats, the corpus run (listing, output names,
   resume records, the pool of threads, the summary) and Slurm job arrays.
   Plain functions and structs, the same for every face (the shell command,
   the Octave/MATLAB gateways, Python); nothing here throws, every failure
   comes back as an lk_error (an identifier and a text) or as a file's
   reason. Names of files are bytes, whatever their encoding. */
#ifndef LAGKIT_ENGINE_H
#define LAGKIT_ENGINE_H

#include "lagkit.h"

#include <stddef.h>
#include <stdint.h>

/* ---- Output formats ------------------------------------------------------ */

enum lk_format {
    lk_format_csv, lk_format_tsv, lk_format_pitchtier, lk_format_json, lk_format_praat_pitch,
    lk_format_auto /* lk_track_file only: the format out's extension names */
};

/* How a track is written. Numbers are rounded to what the analysis
   supports (time to the microsecond, f0 to 0.001 Hz, ap and pv to 6
   decimals) unless exact, which writes the shortest digits that read back
   as the same double. A missing value (unvoiced f0; ap and pv of a frame
   that reaches a non-finite sample) is an empty field in csv and tsv, or
   NaN with unvoiced_nan, and null in json. */
struct lk_write_options {
    lk_format format;
    bool exact;
    bool unvoiced_nan;
};

/* The format called name ("csv", "tsv", "pitchtier", "json",
   "praat-pitch", any case); false when there is none. */
bool lk_format_from_name(const char* name, lk_format* format);
const char* lk_format_name(lk_format format);
/* ".csv", ".tsv", ".PitchTier", ".json", ".Pitch" */
const char* lk_format_extension(lk_format format);
/* The format an output's extension names (any case); false for none. */
bool lk_format_from_path(const char* path, lk_format* format);
/* "csv, tsv, pitchtier, json, praat-pitch" for messages and help. */
const char* lk_format_names(void);

/* ---- One recording ---------------------------------------------------------- */

/* What was read and tracked. */
struct lk_file_info {
    double rate;
    int64_t channels;
    int64_t samples; /* per channel */
    int64_t frames;
    double seconds; /* samples / rate */
};

/* The names of the files written, owned by the struct. */
struct lk_names {
    char** names;
    int32_t count;
};
void lk_names_free(lk_names* names);

/* Reads the recording in, tracks every channel with opt (as given: NaN for
   the defaults) on up to `threads` threads (0: the machine's), and writes
   the result to out, or to standard output when out is "-". Messages
   spell the tracker's options as face does. A format with
   one file per channel (pitchtier, praat-pitch) writes out itself for one
   channel and out with _1, _2, ... before its extension for several. Each
   file is written to a temporary name, checked to the last byte and renamed
   when complete. false with err set when anything fails; then nothing is
   left under any output name. Ids: "in", "out", "read", "empty", "short",
   "write", and the tracker's own. */
bool lk_track_file(const char* in, const char* out, const lk_write_options* wopt, const lk_options* opt,
                   int32_t threads, lk_face face, lk_file_info* info, lk_names* written, lk_error* err);

/* ---- A corpus ------------------------------------------------------------------ */

/* A run over recordings: folders searched through their subfolders for
   recordings (by extension), files named on their own taken whatever their
   extension, each file once. The outputs mirror the tree below root under
   outdir. */
struct lk_run_options {
    const char* const* inputs; /* files and folders as given (may be NULL) */
    int64_t ninputs;
    const char* list;    /* a file of more paths, one a line, or NULL */
    const char* root;    /* NULL: the one folder given, else the deepest folder holding every input */
    const char* outdir;  /* created when missing */
    const char* summary; /* NULL: outdir/lagkit-summary.tsv */
    int32_t shard_k;     /* this run tracks recordings k, k+n, k+2n, ... (1-based) */
    int32_t shard_n;     /* of the whole list; 1/1 for all */
    int32_t jobs;        /* threads in all; 0: the machine's */
    int32_t progress;    /* 0: none; 1: lines on standard error */
    lk_write_options write;
    lk_options tracker; /* as given: NaN for a default */
    lk_face face;       /* how messages spell the tracker's options */
    /* Asked on the thread that called lk_run, between its stages and about
       ten times a second while the pool works (NULL: never): nonzero stops
       the run as lk_run_interrupt does. For a face whose host reports an
       interrupt by a flag (Octave's Ctrl-C, Python's signals). */
    int (*stop)(void* ctx);
    void* stop_ctx;
};

/* Every option at its default: csv, rounded, every thread, progress off,
   shard 1/1, the tracker's defaults. */
void lk_default_run_options(lk_run_options* opt);

enum lk_status { lk_status_done, lk_status_skipped, lk_status_failed };

/* One recording's outcome. output is its output's name (for one file per
   channel, the name the channel files are made from), "" when none could
   be made; reason is "" unless failed. */
struct lk_file_result {
    lk_status status;
    const char* input;
    const char* output;
    const char* reason;
    double seconds; /* of audio */
};

/* The outcome of a run, owned by the struct (lk_run_free). files holds
   this run's recordings (its shard) in the order of the list. */
struct lk_run_result {
    lk_file_result* files;
    int64_t nfiles;
    int64_t done, skipped, failed;
    double seconds; /* audio tracked in this run */
    double wall;    /* this run's time */
    const char* summary;
    void* store;
};

/* Runs the corpus. Before anything is tracked: the arguments, the list,
   every output name (a collision, with each other, with an input, with the
   summary or the run's own folder, is an error naming both), the output
   folders (created, and checked writable), and the temporaries of killed
   runs into outdir (removed). Returns false with err set when the run
   could not start (nothing tracked; res empty), when it was interrupted
   (id "interrupted"; res filled, no summary written) or when the summary
   could not be written (res filled); true otherwise, whatever became of
   each file. Failed files carry their reason. */
bool lk_run(const lk_run_options* opt, lk_run_result* res, lk_error* err);
void lk_run_free(lk_run_result* res);

/* Called by a signal handler (or another thread) to stop the runs in
   progress: files not yet started, and those being tracked, are failed
   ("interrupted") with nothing left under their names; a file whose
   output is being written completes with its record. lk_run then returns
   false with the id "interrupted". A call before a run starts does not
   stop that run. Async-signal-safe. */
void lk_run_interrupt(void);

/* Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the
   temporaries being written and end the process as the signal would. For
   programs that run lk_run and have nothing else to clean up. */
void lk_install_signal_cleanup(void);

/* ---- Slurm ---------------------------------------------------------------------- */

/* A corpus run as one Slurm job array: see docs/slurm.md. */
struct lk_slurm_options {
    const lk_run_options* run; /* shard and summary are the run's own */
    int32_t shards;            /* 0: the number of files, at most 32 */
    bool wait;                 /* wait for the array and report */
    const char* partition;     /* NULL for Slurm's default */
    const char* time;
    const char* mem;
    int32_t cpus_per_task;                 /* 0: Slurm's default */
    const char* const* sbatch_args;        /* further sbatch options */
    int32_t nsbatch_args;
    const char* program;                   /* the lagkit-track the tasks run (absolute) */
    const char* task_script;               /* the fixed script that runs its arguments */
    const char* const* task_args;          /* the program's options for every task */
    int32_t ntask_args;
};

/* Submits (or resubmits the shards that did not finish) and, with wait,
   waits and reports each shard on standard output and each failure on
   standard error. Returns the exit status: 0 when nothing is left to do,
   1 when a file failed or a shard did not finish, 2 with err set when
   nothing could be submitted. */
int lk_slurm_submit(const lk_slurm_options* opt, lk_error* err);

/* The task side, in an array task that Slurm started: runs shard
   SLURM_ARRAY_TASK_ID of the run folder with the options the task was
   given (its list, root, shard and summary come from the run folder).
   Returns the exit status, as lk_run's caller would; 2 with err set when
   the run folder does not hold that shard. */
int lk_slurm_task(const char* run_folder, const lk_run_options* opt, lk_error* err);

#endif
