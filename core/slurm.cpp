// A corpus run as one Slurm job array. The submitter lists the recordings
// and checks every output name with the same code as a local run, writes
// the run folder OUTDIR/.lagkit-slurm/<run>/ and submits one sbatch
// --array whose tasks run this program with their options as arguments
// (through a fixed script that runs its arguments: sbatch takes scripts
// only). The run folder holds:
//   files.list     every recording, one absolute path a line
//   root           the folder the outputs mirror
//   shards         the number of shards N; task k tracks --shard k+1/N
//   submissions    a line per array submitted: job id, tab, its shards
//   summaries/NNNN.JOB  shard NNNN's summary from job JOB, written when the
//                  task's run ends (a killed task leaves none)
//   logs/          the tasks' output
// <run> is a digest of the list, the shard count and the options, so the
// same command finds the same run and resubmits only the shards that did
// not finish cleanly.
#include "records.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "sys.h"

// Runs argv (no shell), its standard output into out; the exit status, or
// -1 when it could not start.
static int run_command(const std::vector<std::string>& argv, std::string* out)
{
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipe_fd[0]);
        close(pipe_fd[1]);
        return -1;
    }
    if (pid == 0) {
        // Only standard output is caught; the command's error messages still go where this
        // program's do.
        dup2(pipe_fd[1], 1);
        close(pipe_fd[0]);
        close(pipe_fd[1]);
        std::vector<char*> v;
        for (const std::string& s : argv) v.push_back(const_cast<char*>(s.c_str()));
        v.push_back(NULL);
        execvp(v[0], v.data());
        // _exit leaves alone the stdio buffers copied by fork, which exit would write out a second
        // time. 127 tells the parent that the command could not be started.
        _exit(127);
    }
    // While the parent held a write end of its own, the read below would never see the end of the
    // output.
    close(pipe_fd[1]);
    char buf[4096];
    // The output is read to its end before waitpid: a command that filled the pipe would otherwise
    // block while the parent waited for it. With out NULL the output is still drained, then
    // dropped.
    for (ssize_t k; (k = read(pipe_fd[0], buf, sizeof buf)) != 0;) {
        if (k < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (out) out->append(buf, static_cast<size_t>(k));
    }
    close(pipe_fd[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A command that itself exits with 127 is taken as not started, and one ended by a signal also
    // gives -1.
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
    return -1;
}

// Appends to text and leaves it as it was when the file cannot be opened, so a caller that ignores
// the result and passes an empty string sees an empty file.
static bool read_file(const std::string& path, std::string* text)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    for (size_t k; (k = fread(buf, 1, sizeof buf, f)) > 0;) text->append(buf, k);
    fclose(f);
    return true;
}

// A last line counts with or without its newline, and a final newline adds no empty line: "a\nb\n"
// and "a\nb" both give two. Empty lines in between are kept, so positions match line numbers.
static std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> v;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        v.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return v;
}

static bool write_text(const std::string& path, const std::string& text, std::string* reason)
{
    std::vector<eng_out_file> f(1);
    f[0].name = path;
    f[0].text = text;
    return eng_write_files(&f, reason);
}

// Both the task that writes a summary and the submitter that looks for it build the name through
// this, so shard 7 is 0007 on both sides. Numbers above 9999 just grow wider.
static std::string shard_id(int n)
{
    char buf[16];
    snprintf(buf, sizeof buf, "%04d", n);
    return buf;
}

// The state of one shard, from the run folder alone.
struct shard_state {
    std::string job;     // the last submission holding it; "" none
    // Says only that the summary could be read; whether the shard went well is for shard_ok to
    // judge.
    bool finished;       // its summary from that job is there
    // Counts of the summary's lines by status, while size is how many recordings were dealt to the
    // shard. The three counts can add up to less than size.
    int64_t done, skipped, failed, size;
    std::vector<std::string> failures; // "input: reason"
};

// Empty fields are kept, so columns hold their places: a failed line with no output still has its
// reason in f[3]. Even an empty line gives one field, so f[0] always exists.
static void split_tabs(const std::string& line, std::vector<std::string>* f)
{
    f->clear();
    size_t i = 0;
    for (;;) {
        const size_t j = line.find('\t', i);
        f->push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j + 1;
    }
}

static void load_shards(const std::string& run, int shards, int64_t nfiles, std::vector<shard_state>* st)
{
    st->assign(static_cast<size_t>(shards), shard_state{"", false, 0, 0, 0, 0, {}});
    // Recordings are dealt in turn, number i to shard i % shards, so the first shards take the
    // remainder: 10 files in 4 shards give 3, 3, 2 and 2.
    for (int n = 0; n < shards; n++)
        (*st)[static_cast<size_t>(n)].size = nfiles / shards + (n < nfiles % shards ? 1 : 0);
    std::string text;
    read_file(eng_join(run, "submissions"), &text);
    // Lines are in the order of submission, so a shard that was submitted again ends up with its
    // newest job, and the summary of an older job no longer counts.
    for (const std::string& line : lines_of(text)) {
        std::vector<std::string> f;
        split_tabs(line, &f);
        if (f.size() != 2) continue;
        size_t i = 0;
        while (i < f[1].size()) {
            size_t j = f[1].find(',', i);
            if (j == std::string::npos) j = f[1].size();
            // The numbers are single shards, never ranges, because lk_slurm_submit writes each one
            // out. One outside the run is ignored.
            const int n = atoi(f[1].substr(i, j - i).c_str());
            if (n >= 0 && n < shards) (*st)[static_cast<size_t>(n)].job = f[0];
            i = j + 1;
        }
    }
    for (int n = 0; n < shards; n++) {
        shard_state& s = (*st)[static_cast<size_t>(n)];
        if (s.job.empty()) continue;
        std::string sum;
        // No summary under the last job's name: its task was killed, or has not ended yet. The
        // caller must know from the queue which of the two it is.
        if (!read_file(eng_join(run, "summaries/" + shard_id(n) + "." + s.job), &sum)) continue;
        s.finished = true;
        const std::vector<std::string> lines = lines_of(sum);
        for (size_t k = 1; k < lines.size(); k++) {
            std::vector<std::string> f;
            split_tabs(lines[k], &f);
            // The columns are status, input, output and reason; a line with fewer is not counted,
            // which leaves the shard short of its size.
            if (f.size() < 4) continue;
            if (f[0] == "done") s.done++;
            if (f[0] == "skipped") s.skipped++;
            if (f[0] == "failed") {
                s.failed++;
                s.failures.push_back(eng_unescape(f[1]) + ": " + eng_unescape(f[3]));
            }
        }
    }
}

// The last test catches a summary that does not cover the whole shard: with 3 recordings, 2 done
// and none failed, the shard is still submitted again.
static bool shard_ok(const shard_state& s) { return s.finished && s.failed == 0 && s.done + s.skipped == s.size; }

// The jobs of Slurm's queue (array job ids), or false when squeue fails.
static bool queued_jobs(std::set<std::string>* jobs)
{
    std::string out;
    // %F is the id of the whole array, the same for each of its tasks and the same id that sbatch
    // printed, so it can be compared with the submissions file. The set takes care of the repeats.
    if (run_command({"squeue", "-h", "-o", "%F"}, &out) != 0) return false;
    for (const std::string& l : lines_of(out))
        if (!l.empty()) jobs->insert(l);
    return true;
}

// Joins neighbours into ranges: 0, 1, 2, 5, 7, 8 becomes 0-2,5,7-8. need must be ascending without
// repeats, as the loop in lk_slurm_submit builds it.
static std::string array_list(const std::vector<int>& need)
{
    std::string out;
    for (size_t i = 0; i < need.size();) {
        size_t j = i;
        while (j + 1 < need.size() && need[j + 1] == need[j] + 1) j++;
        out += (out.empty() ? "" : ",") + std::to_string(need[i]) + (j > i ? "-" + std::to_string(need[j]) : "");
        i = j + 1;
    }
    return out;
}

// Reports each shard and writes the run's summary: every shard's lines, the
// files of a shard that did not finish as failed. The exit status.
static int finish(const std::string& run, const std::string& summary, int shards, const std::vector<std::string>& files)
{
    std::vector<shard_state> st;
    // Read afresh from the run folder, since after a wait the summaries are newer than the states
    // the submitter looked at.
    load_shards(run, shards, static_cast<int64_t>(files.size()), &st);
    int status = 0;
    int64_t tracked = 0, failed = 0;
    std::string text = "status\tinput\toutput\treason\n";
    for (int n = 0; n < shards; n++) {
        const shard_state& s = st[static_cast<size_t>(n)];
        if (s.finished) {
            printf("shard %d: %lld done, %lld skipped, %lld failed%s\n", n, static_cast<long long>(s.done),
                   static_cast<long long>(s.skipped), static_cast<long long>(s.failed),
                   s.done + s.skipped + s.failed == s.size ? "" : " (incomplete)");
            for (const std::string& f : s.failures) fprintf(stderr, "lagkit-track: %s\n", f.c_str());
            std::string sum;
            read_file(eng_join(run, "summaries/" + shard_id(n) + "." + s.job), &sum);
            // Each shard's summary has its own heading, which is cut off here so that the joined
            // text keeps just the one above.
            const size_t nl = sum.find('\n');
            if (nl != std::string::npos) text += sum.substr(nl + 1);
        } else {
            if (s.job.empty())
                printf("shard %d: not submitted\n", n);
            else
                printf("shard %d: did not finish (job %s; log in %s/logs/)\n", n, s.job.c_str(), run.c_str());
            const std::string why = "its Slurm task did not finish" + (s.job.empty() ? "" : " (job " + s.job + ")");
            // The same dealing as in load_shards: shard 1 of 4 over 10 files holds files 1, 5 and
            // 9.
            for (size_t i = static_cast<size_t>(n); i < files.size(); i += static_cast<size_t>(shards)) {
                std::string in;
                for (char c : files[i]) in += c == '\\' ? std::string("\\\\") : std::string(1, c);
                text += "failed\t" + in + "\t\t" + why + "\n";
            }
            // The whole shard counts as failed. s.failed is 0 for a shard without a summary, so
            // the addition below does not count it twice.
            failed += s.size;
        }
        tracked += s.done + s.skipped;
        failed += s.failed;
        // This also covers a shard whose summary shows no failure but leaves recordings out.
        if (!shard_ok(s)) status = 1;
    }
    printf("%lld of %lld files tracked, %lld failed; run folder %s\n", static_cast<long long>(tracked),
           static_cast<long long>(files.size()), static_cast<long long>(failed), run.c_str());
    fflush(stdout);
    std::string why;
    if (!write_text(summary, text, &why)) {
        fprintf(stderr, "lagkit-track: cannot write the summary: %s\n", why.c_str());
        status = 1;
    }
    return status;
}

static void wait_jobs(const std::set<std::string>& jobs)
{
    // Failures in a row: one good answer from squeue sets it back to 0.
    int errors = 0;
    for (int polls = 0;; polls++) {
        std::set<std::string> q;
        if (queued_jobs(&q)) {
            errors = 0;
            bool any = false;
            for (const std::string& j : jobs) any = any || q.count(j);
            // Leaving the queue says nothing about success; finish learns that from the summaries.
            if (!any) return;
        } else if (++errors >= 30) {
            fprintf(stderr, "lagkit-track: squeue has failed %d times: stopped waiting\n", errors);
            // The caller goes on as if the jobs had ended, so shards still running are then
            // reported as not finished. The jobs themselves are not touched.
            return;
        }
        // Once a second for the first 60 polls, so that short jobs are noticed soon, then every 10
        // seconds to spare the scheduler.
        sleep(polls < 60 ? 1 : 10);
    }
}

// The order matters: check everything, take the lock, look at the queue, make the run folder,
// submit, record the job, release the lock. The result is an exit status: 2 when the submission
// cannot be made or recorded, 1 when another submission or run is in the way or finish finds
// shards that are not in order, otherwise 0.
int lk_slurm_submit(const lk_slurm_options* so, lk_error* err)
{
    const lk_run_options* opt = so->run;
    // The same checks as a local run, before anything is submitted.
    {
        // A copy, so that the caller's options stay as they are whatever the check does to its
        // argument.
        lk_options probe = opt->tracker;
        if (!lk_check(192000, 192000.0, &probe, opt->face, err)) return 2;
    }
    for (int32_t i = 0; i < so->nsbatch_args; i++) {
        const std::string a = so->sbatch_args[i];
        // The options this function depends on: it chooses the shards, reads the job id from the
        // output, places the logs and does its own waiting.
        static const char* const own[] = {"-a", "--array", "--wrap", "-W", "--wait", "-D", "--chdir", "-o", "--output",
                                          "-e", "--error", "--parsable"};
        // sbatch takes the first word that is not an option as the script, so a bare value would
        // push the task script aside. A value has to be part of its option, as in --account=name.
        if (a.empty() || a[0] != '-')
            return eng_fail(err, "slurm", "--sbatch-arg takes one sbatch option, starting with '-' (not '%s')", a.c_str()), 2;
        for (const char* o : own) {
            // A long name matches whole or before '=', so --wait is refused while
            // --wait-all-nodes=1 passes. A two-character name also matches with its value
            // attached, as in -a0-3.
            const size_t n = strlen(o);
            const bool longer = n > 2 ? (a.compare(0, n, o) == 0 && (a.size() == n || a[n] == '='))
                                      : a.compare(0, n, o) == 0;
            if (longer) return eng_fail(err, "slurm", "--sbatch-arg %s: lagkit-track sets that option itself", a.c_str()), 2;
        }
    }
    if (access(so->task_script, X_OK) != 0)
        return eng_fail(err, "slurm", "%s: not found: the program is not installed with its task script", so->task_script), 2;
    std::vector<eng_item> items;
    std::string root;
    if (!eng_list_recordings(opt, &items, &root, err)) return 2;
    const std::string outdir = eng_absolute(opt->outdir);
    const std::string summary = opt->summary ? eng_absolute(opt->summary) : eng_join(outdir, "lagkit-summary.tsv");
    // Every recording is marked, so clashes between outputs of different shards are found here,
    // before any task runs.
    std::vector<char> mine(items.size(), 1);
    if (!eng_name_outputs(&items, mine, root, outdir, summary, opt->write.format, thread_count(), err)) return 2;
    std::string files_text;
    std::vector<std::string> files;
    for (const eng_item& it : items) {
        // files.list holds one path a line, and eng_read_list, which reads lists, drops CRLF
        // endings, so either character would change the name.
        if (it.input.find('\n') != std::string::npos || it.input.find('\r') != std::string::npos)
            return eng_fail(err, "slurm", "%s: a name with a line break cannot go into the run's list", it.input.c_str()), 2;
        files.push_back(it.input);
        files_text += it.input + "\n";
    }
    // By default one shard a file, up to 32: 5 files give 5 shards, 100 files give 32.
    int shards = so->shards > 0 ? so->shards : static_cast<int>(std::min<size_t>(files.size(), 32));
    // Otherwise the last shards would have nothing to track. This comes before the digest, so
    // asking for 50 shards of 10 files finds the same run as asking for 10.
    if (shards > static_cast<int>(files.size())) {
        fprintf(stderr, "lagkit-track: %zu files: %d shards become %zu\n", files.size(), shards, files.size());
        shards = static_cast<int>(files.size());
    }
    std::vector<std::string> sbatch_common;
    // The run: a digest of what makes its outputs and its shards.
    std::string ident = "lagkit-slurm-run 2\n" + std::to_string(shards) + "\n" + root + "\n" + outdir + "\n";
    // The task options count but the sbatch options, partition, time and memory do not, so a run
    // can be submitted again with more memory and still find its finished shards.
    for (int32_t i = 0; i < so->ntask_args; i++) ident += std::string(so->task_args[i]) + "\n";
    ident += files_text;
    char digest[24];
    snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(eng_digest_all(ident.data(), ident.size())));
    std::string why;
    const std::string base = eng_join(outdir, ".lagkit-slurm");
    if (!eng_make_folders(base, &why)) return eng_fail(err, "outdir", "%s", why.c_str()), 2;
    const std::string run = eng_join(base, digest);

    // One submission into an output folder at a time.
    const int lock = open(eng_join(base, "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // LOCK_NB refuses at once instead of queueing up behind the other submitter. The lock is held
    // from the look at the queue until the new job is recorded; without that, two submitters could
    // both find nothing queued and both submit.
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0)
        return eng_fail(err, "slurm", "another lagkit-track --slurm is submitting into %s", outdir.c_str()), 1;
    std::set<std::string> queued;
    // A failed squeue must not pass for an empty queue, or shards that are still running would be
    // submitted a second time.
    if (!queued_jobs(&queued))
        return eng_fail(err, "slurm", "squeue failed: cannot tell whether this run's jobs still run"), 2;
    // Another run into this folder still queued or running would write the
    // same outputs at once.
    std::set<std::string> mine_running, others;
    {
        std::vector<std::string> runs;
        // Names that start with a dot are left out, which also passes over the .new- folders of
        // runs that were never completed.
        if (DIR* d = opendir(base.c_str())) {
            for (struct dirent* e; (e = readdir(d));)
                if (e->d_name[0] != '.' && strcmp(e->d_name, "lock") != 0) runs.push_back(e->d_name);
            closedir(d);
        }
        for (const std::string& r : runs) {
            std::string sub;
            read_file(eng_join(eng_join(base, r), "submissions"), &sub);
            for (const std::string& l : lines_of(sub)) {
                // The job id is the part before the tab; only jobs still in the queue matter, so
                // finished submissions drop out here.
                const std::string job = l.substr(0, l.find('\t'));
                if (job.empty() || !queued.count(job)) continue;
                (r == digest ? mine_running : others).insert(job);
            }
        }
    }
    if (!others.empty()) {
        std::string list;
        for (const std::string& j : others) list += (list.empty() ? "" : " ") + j;
        close(lock);
        return eng_fail(err, "slurm", "job %s, another run into %s, is still queued or running: wait for it (or scancel it) and submit again",
                       list.c_str(), outdir.c_str()),
               1;
    }
    struct stat st;
    // A run folder is made once and then reused. It is built under a name of its own and renamed
    // at the end, so a folder bearing the digest has all its files, and a kill on the way leaves
    // only a .new- folder.
    if (stat(run.c_str(), &st) != 0) {
        const std::string tmp = eng_join(base, std::string(".new-") + digest + "-" + std::to_string(getpid()));
        bool ok = eng_make_folders(eng_join(tmp, "summaries"), &why) && eng_make_folders(eng_join(tmp, "logs"), &why) &&
                  write_text(eng_join(tmp, "files.list"), files_text, &why) &&
                  write_text(eng_join(tmp, "root"), root, &why) &&
                  write_text(eng_join(tmp, "shards"), std::to_string(shards) + "\n", &why) &&
                  write_text(eng_join(tmp, "submissions"), "", &why);
        if (ok && rename(tmp.c_str(), run.c_str()) != 0) {
            ok = false;
            why = run + ": " + eng_errno_text(errno);
        }
        if (!ok) {
            close(lock);
            return eng_fail(err, "outdir", "%s", why.c_str()), 2;
        }
    }
    // The same command given again while its job is queued joins that job: it can wait and report,
    // but does not submit.
    if (!mine_running.empty()) {
        std::string list;
        for (const std::string& j : mine_running) list += (list.empty() ? "" : " ") + j;
        printf("Job %s of this run is still queued or running: nothing submitted.\n", list.c_str());
        fflush(stdout);
        // Released before the wait, which can last as long as the jobs; meanwhile other submitters
        // are held off by what they see in the queue.
        close(lock);
        if (!so->wait) return 0;
        wait_jobs(mine_running);
        return finish(run, summary, shards, files);
    }
    std::vector<shard_state> states;
    // None of this run's jobs is in the queue at this point, so a shard without a summary has
    // ended rather than being still at work.
    load_shards(run, shards, static_cast<int64_t>(files.size()), &states);
    std::vector<int> need;
    for (int n = 0; n < shards; n++)
        if (!shard_ok(states[static_cast<size_t>(n)])) need.push_back(n);
    if (need.empty()) {
        printf("Every shard of this run has finished: nothing submitted.\n");
        close(lock);
        // The run's summary is written again even though nothing was submitted, since it may go to
        // another place than last time.
        return finish(run, summary, shards, files);
    }
    const std::string list = array_list(need);
    // The log path is relative and lands in the run folder through --chdir; %A is the array's job
    // id and %a the shard number.
    std::vector<std::string> argv = {"sbatch", "--parsable", "--array=" + list, "--job-name=lagkit-track",
                                     "--chdir=" + run, "--output=logs/slurm-%A_%a.out"};
    if (so->partition) argv.push_back(std::string("--partition=") + so->partition);
    if (so->time) argv.push_back(std::string("--time=") + so->time);
    if (so->mem) argv.push_back(std::string("--mem=") + so->mem);
    if (so->cpus_per_task > 0) argv.push_back("--cpus-per-task=" + std::to_string(so->cpus_per_task));
    // These must come before the task script: sbatch hands whatever follows the script to the
    // script as its arguments.
    for (int32_t i = 0; i < so->nsbatch_args; i++) argv.push_back(so->sbatch_args[i]);
    argv.push_back(so->task_script);
    argv.push_back(so->program);
    // A task finds the list, the root and the number of shards in this folder, so the command line
    // need not carry them.
    argv.push_back("--slurm-task=" + run);
    argv.push_back("--output=" + outdir);
    for (int32_t i = 0; i < so->ntask_args; i++) argv.push_back(so->task_args[i]);
    std::string out;
    fflush(stdout);
    const int rc = run_command(argv, &out);
    // With --parsable the output is the job id, followed by ';' and the cluster's name where there
    // is one: "4711;north" gives 4711.
    std::string job = out.substr(0, out.find_first_of(";\n"));
    // Only digits are accepted, since this text goes into the submissions file and names the
    // summaries to look for.
    if (rc != 0 || job.empty() || job.find_first_not_of("0123456789") != std::string::npos) {
        close(lock);
        return eng_fail(err, "slurm", "sbatch failed%s", rc < 0 ? " (not found: --slurm needs Slurm's client commands)" : ""), 2;
    }
    std::string shards_text;
    // Written out one by one, not as the ranges of array_list, because load_shards splits at
    // commas only: 0, 1 and 2 are recorded as 0,1,2.
    for (int n : need) shards_text += (shards_text.empty() ? "" : ",") + std::to_string(n);
    const std::string line = job + "\t" + shards_text + "\n";
    // No O_CREAT: the file was made, empty, along with the run folder.
    const int fd = open(eng_join(run, "submissions").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 || !eng_write_fd(fd, line, &why) || close(fd) != 0) {
        close(lock);
        // The job already runs but a later call could not know of it, so the message gives its id
        // to the user.
        return eng_fail(err, "slurm", "job %s submitted, but %s/submissions cannot be written: %s", job.c_str(),
                       run.c_str(), why.c_str()),
               2;
    }
    printf("Submitted job array %s: shards %s of %d (%zu files)\n", job.c_str(), list.c_str(), shards, files.size());
    fflush(stdout);
    // The job is recorded and queued, so from here on the queue check keeps other runs out of the
    // folder.
    close(lock);
    if (!so->wait) return 0;
    wait_jobs({job});
    return finish(run, summary, shards, files);
}

int lk_slurm_task(const char* run_folder, const lk_run_options* given, lk_error* err)
{
    const std::string run = run_folder;
    const char* task = getenv("SLURM_ARRAY_TASK_ID");
    const char* job_env = getenv("SLURM_ARRAY_JOB_ID");
    // atoi would turn a malformed value into 0, and the task would track the first shard's
    // recordings without notice.
    if (!task || !*task || strspn(task, "0123456789") != strlen(task))
        return eng_fail(err, "slurm", "not started as a Slurm array task"), 2;
    const int index = atoi(task);
    std::string shards_text, root;
    // root is used exactly as read, and was written without a newline for that reason; the newline
    // in shards does no harm to atoi.
    if (!read_file(eng_join(run, "shards"), &shards_text) || !read_file(eng_join(run, "root"), &root))
        return eng_fail(err, "slurm", "%s: not a run folder", run.c_str()), 2;
    const int shards = atoi(shards_text.c_str());
    if (shards < 1 || index < 0 || index >= shards) return eng_fail(err, "slurm", "no shard %d in %s", index, run.c_str()), 2;
    // The id of the array, not of the single task: it is what sbatch printed and submissions
    // holds, so load_shards looks for the summary under this same name.
    const std::string job = job_env && *job_env ? job_env : "0";
    const std::string list = eng_join(run, "files.list");
    const std::string summary = eng_join(run, "summaries/" + shard_id(index) + "." + job);

    // The copy takes pointers into list, root and summary, which must stay alive and unchanged
    // until lk_run has returned.
    lk_run_options opt = *given;
    // The recordings come from files.list alone; inputs as well would shift the dealing and give
    // the shards other files than the submitter counted.
    opt.inputs = NULL;
    opt.ninputs = 0;
    opt.list = list.c_str();
    opt.root = root.c_str();
    // Array tasks count from 0 and shards from 1: task 0 of 4 tracks shard 1/4.
    opt.shard_k = index + 1;
    opt.shard_n = shards;
    opt.summary = summary.c_str();
    // With no number of jobs given, the task keeps to the processors Slurm granted it, or to one
    // when that is not stated.
    if (opt.jobs == 0) {
        const char* cpus = getenv("SLURM_CPUS_PER_TASK");
        opt.jobs = cpus && atoi(cpus) > 0 ? atoi(cpus) : 1;
    }
    printf("shard %s: job %s task %d\n", shard_id(index).c_str(), job.c_str(), index);
    fflush(stdout);

    // The cluster test's hook: with LAGKIT_SLURM_TEST_PAUSE naming a flag
    // file and LAGKIT_SLURM_TEST_PAUSE_SHARD this shard's number, the
    // shard's first recording is tracked alone (its summary
    // test-pause-NNNN.JOB), then the task waits for the flag file, so that
    // the test can cancel it in between.
    const char* flag = getenv("LAGKIT_SLURM_TEST_PAUSE");
    const char* pause_shard = getenv("LAGKIT_SLURM_TEST_PAUSE_SHARD");
    if (flag && *flag && pause_shard && atoi(pause_shard) == index && strspn(pause_shard, "0123456789") == strlen(pause_shard)) {
        std::string files;
        read_file(list, &files);
        const std::vector<std::string> all = lines_of(files);
        // The line with the shard's own number is its first recording, because recordings are
        // dealt in turn.
        if (static_cast<size_t>(index) < all.size()) {
            const std::string first_list = eng_join(run, "test-pause-" + shard_id(index) + ".list");
            const std::string first_summary = eng_join(run, "test-pause-" + shard_id(index) + "." + job);
            std::string why;
            write_text(first_list, all[static_cast<size_t>(index)] + "\n", &why);
            lk_run_options one = opt;
            one.list = first_list.c_str();
            // The list holds a single path, so it is run as one whole shard; the shard numbers
            // copied from opt would not fit it.
            one.shard_k = one.shard_n = 1;
            // Kept outside summaries/, so that load_shards does not take the shard for finished
            // when the task is cancelled during the pause.
            one.summary = first_summary.c_str();
            lk_run_result r;
            lk_error e;
            if (lk_run(&one, &r, &e)) lk_run_free(&r);
        }
        struct stat st;
        while (stat(flag, &st) != 0) usleep(200000);
    }

    lk_run_result res;
    if (!lk_run(&opt, &res, err)) {
        // No recordings in the result means the run failed before it had any, which gives 2;
        // otherwise there are results to free and the status is 1.
        if (res.nfiles == 0) return 2;
        lk_run_free(&res);
        return 1;
    }
    // These lines go to the task's log; the submitter takes the same failures from the summary
    // file.
    for (int64_t i = 0; i < res.nfiles; i++)
        if (res.files[i].status == lk_status_failed)
            fprintf(stderr, "lagkit-track: %s: %s\n", res.files[i].input, res.files[i].reason);
    printf("shard %d: %lld done, %lld skipped, %lld failed\n", index, static_cast<long long>(res.done),
           static_cast<long long>(res.skipped), static_cast<long long>(res.failed));
    // A failed recording makes the Slurm task itself show as failed, but finish and load_shards go
    // by the summary, not by this status.
    const int status = res.failed > 0 ? 1 : 0;
    lk_run_free(&res);
    return status;
}
