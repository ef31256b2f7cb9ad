// One recording tracked to its files, and a corpus run: the listing and
// every check first, then a pool of threads over the recordings, biggest
// first, a long recording given several of the pool's threads (the
// tracker splits it, with the same results), progress on standard error,
// the records and the summary.
#include "records.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "sys.h"

// Accepts a null struct, and resets the fields so that a second call finds nothing left to free.
void lk_names_free(lk_names* names)
{
    if (!names) return;
    for (int32_t i = 0; i < names->count; i++) free(names->names[i]);
    free(names->names);
    names->names = NULL;
    names->count = 0;
}

// Copies the names into an array that lk_names_free releases. A null out means the caller wants no
// names and counts as success. When an allocation fails, count holds just the strings copied so
// far, so lk_names_free still releases exactly those.
static bool set_names(lk_names* out, const std::vector<std::string>& names)
{
    if (!out) return true;
    out->count = 0;
    // Asks for at least one element, because calloc of zero elements may return NULL and that
    // would read as out of memory.
    out->names = static_cast<char**>(calloc(names.size() ? names.size() : 1, sizeof(char*)));
    if (!out->names) return false;
    for (const std::string& n : names) {
        out->names[out->count] = strdup(n.c_str());
        if (!out->names[out->count]) return false;
        out->count++;
    }
    return true;
}

// The tracked recording: its samples' analysis, as the formats take it.
struct tracked {
    // t has one value per frame; the other three have one per frame and channel. Once filled, d
    // points into these vectors and at opt, so the struct must stay where it is, neither copied
    // nor moved, while d is in use.
    std::vector<double> t, f0, ap, pv;
    lk_options opt;
    eng_track_data d;
};

// Reads nothing: tracks audio a with options opt (as given) on `threads`
// threads. The reason of a failure is the tracker's text.
static bool track_audio(const eng_audio* a, const lk_options* given, int32_t threads, lk_face face,
                        const std::string& name, tracked* out, lk_error* err)
{
    // lk_check takes the options through a pointer it may write to, so it gets a copy. The frame
    // count and the tracker below use that same checked copy, which keeps the array sizes and the
    // tracking in step.
    out->opt = *given;
    if (!lk_check(a->n, a->rate, &out->opt, face, err)) return false;
    const int64_t nf = lk_frame_count(a->n, a->rate, &out->opt);
    if (nf <= 0)
        return eng_fail(err, "short", "too short: no frame fits in its %g s", static_cast<double>(a->n) / a->rate);
    const size_t n = static_cast<size_t>(nf), nc = static_cast<size_t>(a->nch);
    out->t.resize(n);
    // With 1000 frames and 2 channels, f0, ap and pv get 2000 elements each, while the 1000 times
    // in t serve both channels.
    out->f0.resize(n * nc);
    out->ap.resize(n * nc);
    out->pv.resize(n * nc);
    const lk_signal s = eng_audio_signal(a);
    if (!lk_track(&s, a->rate, &out->opt, threads, out->f0.data(), out->ap.data(), out->t.data(), out->pv.data(),
                  err))
        return false;
    // Only plain numbers are taken from the audio, so track_one can free it before formatting. The
    // name is kept as a pointer: the caller's string must outlive every use of d.
    eng_track_data& d = out->d;
    d.t = out->t.data();
    d.f0 = out->f0.data();
    d.ap = out->ap.data();
    d.pv = out->pv.data();
    d.nf = nf;
    d.nch = a->nch;
    d.rate = a->rate;
    d.samples = a->n;
    d.seconds = static_cast<double>(a->n) / a->rate;
    d.opt = &out->opt;
    d.name = name.c_str();
    return true;
}

/* The least of a recording's samples (all channels) that pays for one
   more thread on it: about 1 MB of 16-bit audio. */
static const int64_t samples_per_thread = int64_t(1) << 19;

// Paths and format are checked before the audio is read, so a mistyped output fails without the
// cost of tracking. Nothing is written until the recording is tracked and formatted. The list in
// written is emptied first, so the caller can hand it to lk_names_free whatever the outcome.
bool lk_track_file(const char* in, const char* out, const lk_write_options* wopt, const lk_options* opt,
                   int32_t threads, lk_face face, lk_file_info* info, lk_names* written, lk_error* err)
{
    if (written) {
        written->names = NULL;
        written->count = 0;
    }
    if (!in || !*in) return eng_fail(err, "in", "no recording named");
    // Kept to the end of the function, where its device and inode numbers identify the recording
    // among the outputs.
    struct stat si;
    if (stat(in, &si) != 0) return eng_fail(err, "in", "%s: %s", in, eng_errno_text(errno).c_str());
    if (S_ISDIR(si.st_mode)) return eng_fail(err, "in", "%s: a folder", in);
    if (!out || !*out) return eng_fail(err, "out", "no output named");
    const bool to_stdout = strcmp(out, "-") == 0;
    const std::string outname = to_stdout ? std::string() : std::string(out);
    if (!to_stdout) {
        struct stat so;
        const std::string folder = eng_dirname(outname);
        if (stat(folder.c_str(), &so) != 0 || !S_ISDIR(so.st_mode))
            return eng_fail(err, "out", "%s: no such folder", folder.c_str());
        if (stat(outname.c_str(), &so) == 0 && S_ISDIR(so.st_mode))
            return eng_fail(err, "out", "%s is a folder", out);
    }
    // The caller's options are const, so the format is settled in a copy and wopt is pointed at
    // it; everything below then sees the real format. Standard output has no extension to go by,
    // so there an automatic format is an error.
    lk_write_options w = *wopt;
    if (w.format == lk_format_auto && (to_stdout || !lk_format_from_path(out, &w.format)))
        return eng_fail(err, "format", "no format for the output's extension: name one (%s)", lk_format_names());
    wopt = &w;
    if (threads <= 0) threads = thread_count();

    eng_audio a;
    std::string why;
    // The reason is compared with the reader's exact words: if "no samples" is reworded there, the
    // error id changes from "empty" to "read".
    if (!eng_audio_read(in, false, &a, &why))
        return eng_fail(err, why == "no samples" ? "empty" : "read", "%s: %s", in, why.c_str());
    tracked tr;
    const std::string name = eng_basename(eng_absolute(in));
    // A separate error, so that a "short" failure can be given the recording's path in front;
    // other failures are passed on unchanged.
    lk_error terr;
    // Threads only as many as the recording is worth: for a few seconds,
    // starting them costs more than they save.
    threads = static_cast<int32_t>(std::min<int64_t>(threads, std::max<int64_t>(1, a.n * a.nch / samples_per_thread)));
    if (!track_audio(&a, opt, threads, face, name, &tr, &terr)) {
        eng_audio_free(&a);
        if (strcmp(terr.id, "short") == 0) return eng_fail(err, "short", "%s: %s", in, terr.text);
        *err = terr;
        return false;
    }
    std::vector<std::string> texts;
    eng_format_texts(&tr.d, wopt, &texts);
    if (info) {
        info->rate = a.rate;
        info->channels = a.nch;
        info->samples = a.n;
        info->frames = tr.d.nf;
        info->seconds = tr.d.seconds;
    }
    const int64_t nch = a.nch;
    eng_audio_free(&a);

    // Standard output can carry only one file, so a result of several texts is refused before the
    // first byte goes out.
    if (to_stdout) {
        if (texts.size() > 1)
            return eng_fail(err, "out", "%s has %lld channels and %s writes one file per channel: name an output folder",
                           in, static_cast<long long>(nch), lk_format_name(wopt->format));
        for (const std::string& t : texts)
            if (!eng_write_fd(1, t, &why)) return eng_fail(err, "write", "standard output: %s", why.c_str());
        return set_names(written, std::vector<std::string>(1, "-")) || eng_fail(err, "memory", "out of memory");
    }
    std::vector<std::string> names;
    eng_output_names(outname, wopt->format, nch, &names);
    // No output replaces the recording it comes from.
    for (const std::string& n : names) {
        // Compares device and inode rather than paths, so that a symbolic link, a hard link or
        // another spelling of the path is recognised too. A name that does not exist yet fails
        // stat and passes.
        struct stat so;
        if (stat(n.c_str(), &so) == 0 && so.st_dev == si.st_dev && so.st_ino == si.st_ino)
            return eng_fail(err, "out", "%s would overwrite the recording", n.c_str());
    }
    std::vector<eng_out_file> files(names.size());
    for (size_t i = 0; i < names.size(); i++) {
        // Name i belongs to text i, so both lists must run in the same order. The swap hands the
        // text over without copying it and leaves texts[i] empty.
        files[i].name = names[i];
        files[i].text.swap(texts[i]);
    }
    if (!eng_write_files(&files, &why)) return eng_fail(err, "write", "%s", why.c_str());
    return set_names(written, names) || eng_fail(err, "memory", "out of memory");
}

// ---- the corpus run

void lk_default_run_options(lk_run_options* opt)
{
    // Zero has a meaning for the fields not set below: jobs 0 makes lk_run use thread_count(), a
    // null summary puts the summary in the output folder, and a null stop is not called. Shard 1
    // of 1 is the whole list.
    memset(opt, 0, sizeof *opt);
    opt->shard_k = 1;
    opt->shard_n = 1;
    opt->write.format = lk_format_csv;
    lk_default_options(&opt->tracker);
    opt->face = lk_face_shell;
}

// What a result's texts are kept in.
struct run_store {
    // Owns the strings that the pointers in lk_run_result refer to. They stay valid until
    // lk_run_free, provided the vectors are not resized after the pointers are taken.
    std::vector<std::string> inputs, outputs, reasons;
    std::string summary;
};

struct job {
    // An index into the run's item list. The list also holds other shards' recordings, so it can
    // differ from the job's own position.
    size_t item;
    lk_status status;
    std::string reason;
    double seconds;
};

struct pool {
    // The mutex m guards free_tokens, bytes_left and workers_left; the atomics are updated without
    // it. A job is written only by the worker that drew its index, so jobs need no lock. The
    // remaining fields are set before the threads start and do not change afterwards.
    const lk_run_options* opt;
    std::vector<eng_item>* items;
    std::vector<job>* jobs;
    std::vector<size_t> order; // indices into jobs, biggest first
    std::string outdir, key;
    // The next position in order to hand out. The atomic increment gives each position to one
    // worker only.
    std::atomic<size_t> next{0};
    // The pool's threads as tokens: a recording takes one, or more when it
    // holds a large share of what is left.
    std::mutex m;
    std::condition_variable cv;
    int32_t free_tokens;
    int32_t total_tokens;
    int64_t bytes_left;
    // Progress.
    std::atomic<int64_t> files_done{0}, bytes_done{0};
    // Whole microseconds, so that workers can add to it atomically: 1.5 s of audio adds 1,500,000.
    std::atomic<int64_t> audio_us{0};
    std::atomic<int64_t> failed{0};
    std::condition_variable done_cv;
    // Each worker lowers it as it ends, and lk_run waits for it to reach 0.
    int32_t workers_left;
    // Stopping: the interrupt count at the start, and the face's own stop.
    int mark;
    std::atomic<int> stopped{0};
};

// Compares with the count taken when the run began, so an interrupt from before the run does not
// stop it.
static bool stopping(const pool* p) { return p->stopped.load() != 0 || eng_interrupt_count() != p->mark; }

// Works one recording through to its outputs and its record, leaving the outcome in j. The record
// is appended last, so it is not written for outputs that failed. Each early return sets both
// status and reason, which lk_run copies into the result and the summary.
static void track_one(pool* p, job* j, int32_t threads)
{
    eng_item& it = (*p->items)[j->item];
    eng_audio a;
    std::string why;
    if (!eng_audio_read(it.input, true, &a, &why)) {
        j->status = lk_status_failed;
        j->reason = why;
        return;
    }
    tracked tr;
    lk_error err;
    const std::string name = eng_basename(it.input);
    if (!track_audio(&a, &p->opt->tracker, threads, p->opt->face, name, &tr, &err)) {
        eng_audio_free(&a);
        j->status = lk_status_failed;
        j->reason = err.text;
        return;
    }
    // Copied out before the audio is freed, because the names and the record are made after that.
    const eng_file_id in_id = a.id;
    const uint64_t in_digest = a.digest;
    const int64_t nch = a.nch;
    eng_audio_free(&a);
    // Tracking can take long, so a stop that arrived meanwhile is honoured here, before any output
    // is written. lk_run counts unfinished recordings by the exact reason "interrupted"; the text
    // must match there and in worker.
    if (stopping(p)) {
        j->status = lk_status_failed;
        j->reason = "interrupted";
        return;
    }
    std::vector<std::string> texts;
    eng_format_texts(&tr.d, &p->opt->write, &texts);
    std::vector<std::string> names;
    eng_output_names(it.output, p->opt->write.format, nch, &names);
    // The channels found now are those the names were checked with.
    if (names != it.outs) {
        j->status = lk_status_failed;
        j->reason = "its channels changed since the run started";
        return;
    }
    std::vector<eng_out_file> files(names.size());
    for (size_t i = 0; i < names.size(); i++) {
        files[i].name = names[i];
        files[i].text.swap(texts[i]);
    }
    if (!eng_write_files(&files, &why)) {
        j->status = lk_status_failed;
        j->reason = why;
        return;
    }
    eng_record r;
    r.output = it.rel;
    r.input = it.input;
    r.in_id = in_id;
    r.in_digest = in_digest;
    r.key = p->key;
    r.seconds = tr.d.seconds;
    for (const eng_out_file& f : files) {
        eng_record_out o;
        eng_relative(f.name, p->outdir, &o.name);
        o.id = f.id;
        o.digest = f.digest;
        r.outs.push_back(o);
    }
    if (!eng_records_append(p->outdir, r, &why)) {
        // An output without its record would be tracked again anyway; one
        // reported failed leaves nothing under its name.
        for (const eng_out_file& f : files) unlink(f.name.c_str());
        j->status = lk_status_failed;
        j->reason = why;
        return;
    }
    j->status = lk_status_done;
    j->seconds = tr.d.seconds;
}

/* The least of a recording's bytes that pays for one more thread on it. */
static const int64_t bytes_per_thread = int64_t(1) << 20;

// Draws recordings until the order is used up, borrowing thread tokens for each and giving them
// back. After a stop it keeps drawing but only marks what it draws, so each remaining job still
// ends with a reason and the counts add up.
static void worker(pool* p)
{
    for (;;) {
        const size_t k = p->next.fetch_add(1);
        if (k >= p->order.size()) break;
        job* j = &(*p->jobs)[p->order[k]];
        const int64_t bytes = (*p->items)[j->item].bytes;
        int32_t take;
        {
            std::unique_lock<std::mutex> lock(p->m);
            // bytes_left still includes this recording. With 40 MB of the 100 MB left and 8
            // tokens, 0.4 * 8 + 0.5 = 3.7 is cut to 3 threads.
            const double share = p->bytes_left > 0 ? static_cast<double>(bytes) / static_cast<double>(p->bytes_left) : 0;
            int32_t want = static_cast<int32_t>(share * p->total_tokens + 0.5);
            // A short recording (the last ones hold a large share of what
            // is left) is not worth more threads than it has megabytes:
            // its threads would start for little work while other
            // recordings wait for them.
            want = static_cast<int32_t>(std::min<int64_t>(want, bytes / bytes_per_thread));
            want = std::max<int32_t>(1, std::min(want, p->total_tokens));
            // Waits for one free token, not for all it wants: wanting 3 with 1 free, it starts
            // with 1 rather than sit idle. The wait releases the mutex, so other workers can
            // return theirs.
            p->cv.wait(lock, [p] { return p->free_tokens > 0; });
            take = std::min(want, p->free_tokens);
            p->free_tokens -= take;
            // Subtracted when the recording is taken on, not when it is finished, so later shares
            // are measured against work not yet begun.
            p->bytes_left -= bytes;
        }
        if (stopping(p)) {
            j->status = lk_status_failed;
            j->reason = "interrupted";
        } else {
            track_one(p, j, take);
        }
        {
            std::lock_guard<std::mutex> lock(p->m);
            p->free_tokens += take;
        }
        // Wakes all waiters, since several tokens may have come back at once and each can let
        // another worker start.
        p->cv.notify_all();
        if (j->status == lk_status_done) p->audio_us += static_cast<int64_t>(j->seconds * 1e6);
        if (j->status == lk_status_failed) p->failed++;
        // Failed recordings count here as well; otherwise the progress would never reach the
        // total.
        p->bytes_done += bytes;
        p->files_done++;
    }
    {
        // Lowered under the mutex because lk_run tests it while holding the same mutex.
        std::lock_guard<std::mutex> lock(p->m);
        p->workers_left--;
    }
    p->done_cv.notify_all();
}

static std::string duration_text(double sec)
{
    // 89 gives "89 s", 120 gives "2 min" and 5400 gives "1.5 h".
    if (sec < 90) return eng_format_text("%.0f s", sec);
    if (sec < 5400) return eng_format_text("%.0f min", sec / 60);
    return eng_format_text("%.1f h", sec / 3600);
}

// A progress line: files, audio hours, rate, time left. On a terminal one
// line rewritten in place; otherwise a line every 10 s.
static void show_progress(pool* p, int64_t total_files, int64_t offset, int64_t total_bytes, double t0, bool tty,
                          bool last)
{
    const double wall = eng_now() - t0;
    // offset is the number of jobs settled before the pool started, skipped or already failed.
    // With 60 of 100 settled, the count starts at 60.
    const int64_t files = p->files_done + offset;
    const double hours = static_cast<double>(p->audio_us.load()) / 3.6e9;
    std::string line = eng_format_text("lagkit-track: %lld/%lld files", static_cast<long long>(files),
                                      static_cast<long long>(total_files));
    if (p->failed) line += eng_format_text(" (%lld failed)", static_cast<long long>(p->failed.load()));
    line += eng_format_text(", %.3g h of audio, %.3g h/min", hours, wall > 0 ? hours / (wall / 60) : 0.0);
    const int64_t bd = p->bytes_done;
    // The time left assumes the byte rate so far: 30 s for 25 of 100 MB gives 30 * 75 / 25 = 90 s.
    // The test on bd also keeps the division from being by zero.
    if (!last && bd > 0 && bd < total_bytes)
        line += ", about " + duration_text(wall * static_cast<double>(total_bytes - bd) / static_cast<double>(bd)) + " left";
    if (tty) {
        // The carriage return goes back to the start of the line, and the escape sequence erases
        // what a longer earlier line left behind.
        line = "\r" + line + "\x1b[K";
        if (last) line += "\n";
    } else {
        line += "\n";
    }
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
}

static const char* status_name(lk_status s)
{
    return s == lk_status_done ? "done" : s == lk_status_skipped ? "skipped" : "failed";
}

// Whether the run was asked to stop before its pool starts.
static bool stop_asked(const lk_run_options* opt, int mark)
{
    return eng_interrupt_count() != mark || (opt->stop && opt->stop(opt->stop_ctx));
}

// Returns true even when single recordings failed; those are told by res->failed and their
// reasons. False means a check failed, the run was interrupted or the summary could not be
// written. In the last two cases res is already filled in, so the caller still has to release it
// with lk_run_free.
bool lk_run(const lk_run_options* opt, lk_run_result* res, lk_error* err)
{
    const double t0 = eng_now();
    const int mark = eng_interrupt_count();
    // Cleared before the first check, so that lk_run_free can be called on res after any early
    // return.
    memset(res, 0, sizeof *res);
    if (!opt->outdir || !*opt->outdir) return eng_fail(err, "outdir", "no output folder named");
    if (opt->shard_n < 1 || opt->shard_k < 1 || opt->shard_k > opt->shard_n)
        return eng_fail(err, "shard", "%s should be K/N with 1 <= K <= N", eng_flag_name("shard", opt->face));
    if (opt->jobs < 0) return eng_fail(err, "jobs", "%s should be at least 1", eng_flag_name("jobs", opt->face));
    // The tracker's options checked once for a recording any rate allows.
    {
        // A copy, so that the check leaves the caller's options alone. A bad option stops the run
        // here instead of failing each recording in turn.
        lk_options probe = opt->tracker;
        lk_error e;
        if (!lk_check(192000, 192000.0, &probe, opt->face, &e)) {
            *err = e;
            return false;
        }
    }
    const int32_t threads = opt->jobs > 0 ? opt->jobs : thread_count();

    std::vector<eng_item> items;
    std::string root;
    if (!eng_list_recordings(opt, &items, &root, err)) return false;
    if (stop_asked(opt, mark)) return eng_fail(err, "interrupted", "interrupted before any recording was tracked");
    const std::string outdir = eng_absolute(opt->outdir);
    const std::string summary = opt->summary ? eng_absolute(opt->summary) : eng_join(outdir, "lagkit-summary.tsv");
    {
        struct stat st;
        if (stat(outdir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            return eng_fail(err, "outdir", "%s: not a folder", opt->outdir);
        if (opt->summary) {
            const std::string f = eng_dirname(summary);
            // The output folder itself may be missing, as the run makes it later; any other folder
            // named for the summary has to exist already.
            if (f != outdir && (stat(f.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
                return eng_fail(err, "summary", "%s: %s: no such folder", eng_flag_name("summary", opt->face), f.c_str());
            if (stat(summary.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                return eng_fail(err, "summary", "%s: %s is a folder", eng_flag_name("summary", opt->face), summary.c_str());
        }
    }
    std::vector<char> mine(items.size());
    // Deals the list out in turn: shard 2 of 3 takes indices 1, 4, 7 and so on. Runs over the same
    // list with the same N therefore share no recording and together cover it all.
    for (size_t i = 0; i < items.size(); i++)
        mine[i] = static_cast<int64_t>(i % static_cast<size_t>(opt->shard_n)) == opt->shard_k - 1;
    if (!eng_name_outputs(&items, mine, root, outdir, summary, opt->write.format, threads, err)) return false;
    if (stop_asked(opt, mark)) return eng_fail(err, "interrupted", "interrupted before any recording was tracked");

    // The output folders, made and written to before any tracking.
    std::string why;
    if (!eng_make_folders(outdir, &why)) return eng_fail(err, "outdir", "%s", why.c_str());
    // From here on, each return has to call eng_temp_end first.
    if (!eng_temp_begin(outdir, &why)) return eng_fail(err, "outdir", "%s", why.c_str());
    eng_record_map records;
    if (!eng_records_load(outdir, &records, &why)) {
        eng_temp_end();
        return eng_fail(err, "outdir", "%s", why.c_str());
    }
    {
        // The set makes each folder be tried once however many recordings share it. Sorting puts a
        // parent before its subfolders and makes the first failure reported the same from run to
        // run.
        std::unordered_set<std::string> folders;
        for (size_t i = 0; i < items.size(); i++)
            if (mine[i] && items[i].reason.empty()) folders.insert(eng_dirname(items[i].output));
        folders.insert(eng_dirname(summary));
        std::vector<std::string> sorted(folders.begin(), folders.end());
        std::sort(sorted.begin(), sorted.end());
        for (const std::string& f : sorted) {
            bool ok = eng_make_folders(f, &why);
            if (ok) ok = eng_probe_folder(f, &why);
            if (!ok) {
                eng_temp_end();
                return eng_fail(err, "outdir", "%s", why.c_str());
            }
        }
    }

    // Each of this run's recordings: failed already, current, or to track.
    const std::string key = eng_options_key(&opt->write, &opt->tracker);
    std::vector<job> jobs;
    int64_t total_bytes = 0;
    pool p;
    for (size_t i = 0; i < items.size(); i++) {
        if (!mine[i]) continue;
        // Starts as failed with the item's own reason. An empty reason means nothing is wrong yet,
        // and the job is then either skipped here or given its final status by a worker.
        job j{i, lk_status_failed, items[i].reason, 0};
        if (j.reason.empty()) {
            const auto r = records.find(items[i].rel);
            bool refresh = false;
            if (r != records.end() && r->second.outs.size() == items[i].outs.size() &&
                eng_record_current(r->second, outdir, items[i].input, key, &refresh)) {
                j.status = lk_status_skipped;
                j.seconds = r->second.seconds;
                // The record still holds but is to be brought up to date, so a renewed copy is
                // appended. The result is not looked at: the recording counts as skipped either
                // way.
                if (refresh) {
                    eng_record again = r->second;
                    eng_record_restat(&again, outdir, items[i].input);
                    eng_records_append(outdir, again, &why);
                }
            } else {
                // jobs.size() is the index this job gets from the push_back at the end of the
                // pass, so the two must stay in this order.
                p.order.push_back(jobs.size());
                total_bytes += items[i].bytes;
            }
        }
        jobs.push_back(j);
    }
    // Big recordings go first so that a long one is not left running alone at the end. The stable
    // sort keeps list order among equal sizes.
    std::stable_sort(p.order.begin(), p.order.end(),
                     [&](size_t a, size_t b) { return items[jobs[a].item].bytes > items[jobs[b].item].bytes; });

    p.mark = mark;
    if (stop_asked(opt, mark)) p.stopped = 1;
    p.opt = opt;
    p.items = &items;
    p.jobs = &jobs;
    p.outdir = outdir;
    p.key = key;
    p.total_tokens = threads;
    p.free_tokens = threads;
    p.bytes_left = total_bytes;
    // No more workers than recordings: 3 recordings on 8 threads get 3 workers, and the spare 5
    // tokens can go to whichever recording is worth several.
    const int32_t nworkers = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(threads), p.order.size()));
    p.workers_left = nworkers;
    std::vector<std::thread> pool_threads;
    for (int32_t w = 0; w < nworkers; w++) {
        try {
            pool_threads.emplace_back(worker, &p);
        } catch (...) {
            // A thread that could not start must not be waited for. The lock is needed because
            // workers started earlier may already be lowering the same count.
            std::lock_guard<std::mutex> lock(p.m);
            p.workers_left--;
        }
    }
    if (pool_threads.empty() && !p.order.empty()) {
        p.workers_left = 1;
        worker(&p); // no thread could start: the caller's does the work
    }
    const int64_t offset = static_cast<int64_t>(jobs.size() - p.order.size());
    const bool tty = isatty(2) != 0;
    bool shown = false;
    {
        std::unique_lock<std::mutex> lock(p.m);
        double last = eng_now();
        // With a stop callback the loop wakes every 100 ms to ask it; without one, it wakes only
        // as often as the progress line needs.
        const int wait_ms = opt->stop ? 100 : tty ? 250 : 1000;
        while (p.workers_left > 0) {
            p.done_cv.wait_for(lock, std::chrono::milliseconds(wait_ms));
            if (opt->stop && !p.stopped) {
                // The callback runs without the mutex, so a slow one does not hold up the workers.
                // The last worker may end meanwhile, hence the fresh look at workers_left once the
                // lock is back.
                lock.unlock();
                if (opt->stop(opt->stop_ctx)) p.stopped = 1;
                lock.lock();
                if (p.workers_left == 0) break;
            }
            const double now = eng_now();
            // Nothing is shown in the first 2 s, so a short run stays quiet. The mutex is again
            // released while the line is written.
            if (opt->progress && p.workers_left > 0 && now - t0 > 2 && (tty || now - last >= 10)) {
                lock.unlock();
                show_progress(&p, static_cast<int64_t>(jobs.size()), offset, total_bytes, t0, tty, false);
                lock.lock();
                last = now;
                shown = true;
            }
        }
    }
    // Workers still touch the pool after lowering workers_left, so they must be joined before it
    // goes out of scope.
    for (std::thread& t : pool_threads) t.join();
    if (shown) show_progress(&p, static_cast<int64_t>(jobs.size()), offset, total_bytes, t0, tty, true);

    // The result, in list order, and the summary.
    run_store* store = new run_store;
    const size_t n = jobs.size();
    // Sized in full before any c_str() is taken below, because growing the vectors later would
    // move the strings and leave the result's pointers dangling.
    store->inputs.resize(n);
    store->outputs.resize(n);
    store->reasons.resize(n);
    store->summary = summary;
    res->files = static_cast<lk_file_result*>(calloc(n ? n : 1, sizeof(lk_file_result)));
    res->store = store;
    res->nfiles = static_cast<int64_t>(n);
    res->summary = store->summary.c_str();
    // Interrupted: some recording was left for a later run (an interrupt
    // after the last one finished changes nothing).
    int64_t left = 0;
    if (stopping(&p))
        for (const job& j : jobs)
            if (j.status == lk_status_failed && j.reason == "interrupted") left++;
    const bool interrupted = left > 0;
    std::string text = "status\tinput\toutput\treason\n";
    for (size_t k = 0; k < n; k++) {
        const job& j = jobs[k];
        const eng_item& it = items[j.item];
        store->inputs[k] = it.input;
        store->outputs[k] = it.output;
        store->reasons[k] = j.status == lk_status_failed ? j.reason : std::string();
        lk_file_result& r = res->files[k];
        r.status = j.status;
        r.input = store->inputs[k].c_str();
        r.output = store->outputs[k].c_str();
        r.reason = store->reasons[k].c_str();
        r.seconds = j.seconds;
        if (j.status == lk_status_done) {
            res->done++;
            // Adds up only audio tracked in this run; a skipped recording keeps its own seconds
            // but is left out of the total.
            res->seconds += j.seconds;
        } else if (j.status == lk_status_skipped) {
            res->skipped++;
        } else {
            res->failed++;
        }
        text += std::string(status_name(j.status)) + "\t" + eng_escape(it.input) + "\t" + eng_escape(it.output) + "\t" +
                eng_escape(store->reasons[k]) + "\n";
    }
    // An interrupted run writes no summary: its existence says the run
    // finished.
    if (interrupted) {
        eng_temp_end();
        res->wall = eng_now() - t0;
        return eng_fail(err, "interrupted", "interrupted: %lld of %lld recordings not tracked",
                        static_cast<long long>(left), static_cast<long long>(jobs.size()));
    }
    std::vector<eng_out_file> sfile(1);
    sfile[0].name = summary;
    sfile[0].text.swap(text);
    const bool ok = eng_write_files(&sfile, &why);
    eng_temp_end();
    res->wall = eng_now() - t0;
    if (!ok) return eng_fail(err, "summary", "cannot write the summary: %s", why.c_str());
    return true;
}

void lk_run_free(lk_run_result* res)
{
    // Deleting the store ends the life of every string reached through res, the summary path
    // included. Clearing the struct makes a second call find only null pointers.
    if (!res) return;
    free(res->files);
    delete static_cast<run_store*>(res->store);
    memset(res, 0, sizeof *res);
}
