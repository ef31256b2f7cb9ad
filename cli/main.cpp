// lagkit-track: the shell's face of the engine. Reads the command line
// (the tracker's flags from the core's option table), then one call: a
// recording to standard output, a corpus run, a Slurm submission or a
// Slurm task. Everything else is the engine's.
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine.h"

// Turns the command line into one filled args record, then hands it to a single engine call. parse
// reads the flags and returns -1 to go on, or an exit status that main returns at once. main then
// picks a route in a fixed order: a Slurm task, a Slurm submission, one recording to standard
// output, or a corpus run. The engine's structs borrow pointers from argv and from main's local
// strings and vectors, so these must outlive the call. Flag tables drive the parsing, the help
// text and the suggestions for mistyped flags.
static const char* const prog = "lagkit-track";

// The flags of this face (beside the tracker's): name, short form, whether
// it takes a value, the value's name, one line of help. --slurm's own flags
// are accepted only with --slurm.
struct flag {
    const char* name;
    // 0 means no short form. The lookup in parse compares this with a character that cannot be
    // NUL, so such rows never match a short flag.
    char short_name;
    bool value;
    // NULL when the flag takes no value. usage reads it only when value is true, so NULL never
    // reaches a %s.
    const char* arg;
    // NULL hides the flag: usage leaves it out and closest_flag never suggests it, but parse still
    // accepts it.
    const char* help;
    bool slurm;
};

// A row here makes a flag known to parse, usage and closest_flag, but its effect comes from the
// branch on its name in parse. A row without such a branch would be accepted and then ignored.
static const flag flags[] = {
    {"output", 'o', true, "DIR", "output folder; - (or no -o, for one file): the table on standard output", false},
    {"format", 'f', true, "FORMAT", "csv (default), tsv, pitchtier, json or praat-pitch", false},
    {"jobs", 'j', true, "N", "threads in all (default: every core this process may use)", false},
    {"list", 0, true, "FILE", "more recordings, one path a line (relative to the current folder)", false},
    {"root", 0, true, "DIR", "the folder whose tree the output folder mirrors", false},
    {"summary", 0, true, "FILE", "the summary table (default OUTDIR/lagkit-summary.tsv)", false},
    {"shard", 0, true, "K/N", "track only recordings K, K+N, K+2N, ... of the list", false},
    {"unvoiced", 0, true, "empty|nan", "how csv and tsv write a missing value (default: empty)", false},
    {"exact", 0, false, NULL, "numbers with the shortest digits that read back exactly (default: rounded)", false},
    {"quiet", 'q', false, NULL, "no progress lines", false},
    {"help", 'h', false, NULL, "this text", false},
    {"version", 0, false, NULL, "lagkit's version", false},
    {"slurm", 0, false, NULL, "track as one Slurm job array (flags below)", false},
    {"shards", 0, true, "K", "array tasks (default: one per file, at most 32)", true},
    {"wait", 0, false, NULL, "wait for the array and report each shard", true},
    {"partition", 0, true, "P", "Slurm partition", true},
    {"time", 0, true, "T", "time limit of each task (Slurm's forms: MM, HH:MM:SS, D-HH, ...)", true},
    {"mem", 0, true, "M", "memory of each task (2G, ...)", true},
    {"cpus-per-task", 0, true, "N", "CPUs of each task, also its --jobs unless --jobs is given", true},
    {"sbatch-arg", 0, true, "ARG", "one more sbatch option (--sbatch-arg=--account=speech)", true},
    {"slurm-task", 0, true, "RUN", NULL, true}, // what an array task runs
};
static const int n_flags = sizeof flags / sizeof flags[0];

// Builds the option lists from the two tables, so a new row appears in the help without a change
// here. The face's own flags take two passes, since the Slurm ones get a section of their own at
// the end.
static void usage(FILE* f)
{
    fprintf(f,
            "Usage: %s [options] FILE|DIR ... -o OUTDIR\n"
            "       %s [options] FILE                  (the table on standard output)\n"
            "       %s --slurm [Slurm flags] [options] FILE|DIR ... -o OUTDIR\n"
            "\n"
            "Tracks the f0 of each recording (WAV, FLAC, Ogg, Opus, MP3, AIFF and what else\n"
            "libsndfile reads) and writes one output per recording under OUTDIR, in a tree\n"
            "that mirrors the recordings' tree. Folders are searched through all their\n"
            "subfolders for .wav .flac .ogg .oga .opus .mp3 .au .snd .aif .aiff .aifc .caf\n"
            ".w64 .rf64 .voc files. An output that is current (the same recording, options\n"
            "and lagkit version, the output as written) is skipped, so a rerun resumes.\n"
            "\nOptions:\n",
            prog, prog, prog);
    for (int i = 0; i < n_flags; i++) {
        if (!flags[i].help || flags[i].slurm) continue;
        // Four blanks are as wide as "-o, ", so the long names line up whether or not a flag has a
        // short form.
        char left[64], shortf[8] = "    ";
        if (flags[i].short_name) snprintf(shortf, sizeof shortf, "-%c, ", flags[i].short_name);
        snprintf(left, sizeof left, "%s--%s%s%s", shortf, flags[i].name, flags[i].value ? " " : "",
                 flags[i].value ? flags[i].arg : "");
        fprintf(f, "  %-26s %s\n", left, flags[i].help);
    }
    fprintf(f, "\nThe tracker's options:\n");
    for (int32_t i = 0; i < lk_option_count; i++) {
        const lk_option_info& o = lk_option_table[i];
        char name[64], left[80];
        lk_option_name(i, lk_face_shell, name, sizeof name);
        // An option with no unit shows X for its value, so that the help still says it takes one.
        snprintf(left, sizeof left, "%s %s", name, o.unit && *o.unit ? o.unit : "X");
        fprintf(f, "  %-26s %s (default %s; %s)\n", left, o.help, o.def_text, o.range);
    }
    fprintf(f, "\nSlurm (with --slurm; see docs/slurm.md):\n");
    for (int i = 0; i < n_flags; i++) {
        if (!flags[i].help || !flags[i].slurm) continue;
        char left[64];
        snprintf(left, sizeof left, "--%s%s%s", flags[i].name, flags[i].value ? " " : "",
                 flags[i].value ? flags[i].arg : "");
        fprintf(f, "  %-26s %s\n", left, flags[i].help);
    }
    fprintf(f,
            "\nEvery flag also takes the form --NAME=VALUE; -- ends the flags (for names\n"
            "that start with -). Progress goes to standard error, each failure to standard\n"
            "error as \"%s: FILE: REASON\", the counts to standard output.\n"
            "Exit status: 0 when every recording was tracked or current, 1 when any failed,\n"
            "2 for wrong arguments or a run that could not start (nothing tracked).\n",
            prog);
}

// ---- unknown flags: the closest known one

static int distance(const std::string& a, const std::string& b)
{
    // Damerau-Levenshtein (adjacent transpositions).
    const size_t n = a.size(), m = b.size();
    // d[i][j] is the number of edits that turn the first i characters of a into the first j of b.
    // Row 0 and column 0 are pure insertions and deletions, and each later cell needs only cells
    // already filled.
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; i++) d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= m; j++) d[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; i++) {
        for (size_t j = 1; j <= m; j++) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int v = std::min(std::min(d[i - 1][j] + 1, d[i][j - 1] + 1), d[i - 1][j - 1] + cost);
            // A swap of two neighbours counts as one edit, not two: "ofrmat" against "format"
            // gives d[2][2] = d[0][0] + 1 = 1, and the matching rest keeps it at 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) v = std::min(v, d[i - 2][j - 2] + 1);
            d[i][j] = v;
        }
    }
    return d[n][m];
}

// Takes the name without its dashes and returns the nearest flag with them, or an empty string
// when nothing is near enough to suggest.
static std::string closest_flag(const std::string& given)
{
    std::string best;
    int best_d = INT_MAX;
    auto consider = [&](const std::string& name) {
        int dist = distance(given, name);
        // A prefix of a flag is close whatever its length.
        if (name.compare(0, given.size(), given) == 0 && given.size() >= 2) dist = std::min(dist, 1);
        // The strict comparison keeps the first of equals, so table order decides ties: for "sh",
        // both shard and shards count as distance 1 and shard is kept.
        if (dist < best_d) {
            best_d = dist;
            best = name;
        }
    };
    for (int i = 0; i < n_flags; i++)
        if (flags[i].help) consider(flags[i].name);
    for (int32_t i = 0; i < lk_option_count; i++) {
        char name[64];
        lk_option_name(i, lk_face_shell, name, sizeof name);
        // Skips the leading "--" of the shell name, since the given name comes without it and the
        // dashes are put back on return.
        consider(name + 2);
    }
    // The allowance grows with the length typed: 2 edits for up to 8 characters, 3 from 9, 4 from
    // 12. Beyond that, a suggestion would be a guess.
    if (best_d > std::max<int>(2, static_cast<int>(given.size()) / 3)) return "";
    return "--" + best;
}

// ---- the command line

struct args {
    std::vector<std::string> inputs;
    // This and the other plain pointers point into argv, and NULL means the flag was not given.
    const char* output = NULL;
    const char* list = NULL;
    const char* root = NULL;
    const char* summary = NULL;
    const char* slurm_task = NULL;
    bool slurm = false, quiet = false, jobs_given = false;
    // run and sl have no initial values here. parse fills both before it reads a flag, so nothing
    // may use them earlier.
    lk_run_options run;
    lk_slurm_options sl;
    std::vector<std::string> sbatch_args;
    std::vector<std::string> task_args; // the options every Slurm task gets
    // 0 means --shards was not given, a value the flag itself cannot set because its range starts
    // at 1.
    int32_t shards = 0;
};

// Returns 2, the exit status for wrong arguments, so that parse and main can print the message and
// leave in one statement.
static int usage_error(const std::string& text)
{
    fprintf(stderr, "%s: %s\nTry '%s --help'.\n", prog, text.c_str(), prog);
    return 2;
}

// A whole number from lo, as text: false when it is not one.
static bool whole(const char* v, long lo, long hi, int32_t* out)
{
    if (!*v) return false;
    char* end = NULL;
    // strtol sets errno on overflow but does not clear it on success, so an old value would make a
    // good number look bad. The range is checked while n is still a long, before it is narrowed to
    // 32 bits.
    errno = 0;
    const long n = strtol(v, &end, 10);
    if (*end || errno || n < lo || n > hi) return false;
    *out = static_cast<int32_t>(n);
    return true;
}

static std::string number_text(double v)
{
    char buf[40];
    // 17 significant digits are enough for any double to read back as the same value, so a Slurm
    // task gets exactly the number parsed here.
    snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Returns -1 when the arguments are fine, else the exit status (after
// printing what to print).
static int parse(int argc, char** argv, args* a)
{
    // Defaults go in first, so that each flag read below overwrites one. The zeroed Slurm struct
    // leaves its pointers NULL and its numbers 0 for flags that are not given.
    lk_default_run_options(&a->run);
    a->run.progress = 1;
    a->run.face = lk_face_shell;
    memset(&a->sl, 0, sizeof a->sl);
    bool only_inputs = false;
    // Marks the tracker options named on the command line, by table index, so that only those are
    // passed on to Slurm tasks. It has 64 slots, and both the write below and the loop that reads
    // it check that bound.
    bool have_opts[64] = {false};
    for (int i = 1; i < argc; i++) {
        const char* s = argv[i];
        // A lone "-" counts as an input. Taking it here also ensures that s[1] is not NUL in the
        // short-flag code below, which makes reading s[2] valid there.
        if (only_inputs || s[0] != '-' || strcmp(s, "-") == 0) {
            a->inputs.push_back(s);
            continue;
        }
        if (strcmp(s, "--") == 0) {
            only_inputs = true;
            continue;
        }
        std::string name;
        const char* value = NULL;
        bool inline_value = false;
        if (s[1] == '-') {
            // Splits at the first '=', so a value may hold more of them:
            // --sbatch-arg=--account=speech gives the name sbatch-arg and the value
            // --account=speech.
            const char* eq = strchr(s + 2, '=');
            if (eq) {
                name.assign(s + 2, eq);
                value = eq + 1;
                inline_value = true;
            } else {
                name = s + 2;
            }
        } else {
            // Short flags are neither bundled nor joined to their value: "-j 4" is read, "-j4" is
            // refused.
            if (s[2] != '\0') return usage_error(std::string("unknown option ") + s);
            int k = 0;
            for (; k < n_flags; k++)
                if (flags[k].short_name == s[1]) break;
            if (k == n_flags) return usage_error(std::string("unknown option ") + s);
            name = flags[k].name;
        }
        // One of this face's flags, or one of the tracker's.
        int k = 0;
        for (; k < n_flags; k++)
            if (name == flags[k].name) break;
        // The tracker's table is asked only when no flag of this face matches, so this face's flag
        // wins if both have the same name.
        const int32_t topt = k == n_flags ? lk_find_option(("--" + name).c_str(), lk_face_shell) : -1;
        if (k == n_flags && topt < 0) {
            const std::string near = closest_flag(name);
            return usage_error("unknown option --" + name + (near.empty() ? "" : "; did you mean " + near + "?"));
        }
        const bool wants_value = k < n_flags ? flags[k].value : true;
        if (!wants_value && inline_value) return usage_error("--" + name + " takes no value");
        // The next argument is taken as the value even when it starts with '-', which is what lets
        // "-o -" work.
        if (wants_value && !inline_value) {
            if (i + 1 >= argc) return usage_error(std::string(s) + " needs a value");
            value = argv[++i];
        }
        if (topt >= 0) {
            // The tracker's option: a number, or "default" (empty) where the
            // table allows it.
            char* end = NULL;
            const bool empty = *value == '\0' || strcmp(value, "default") == 0;
            // NaN doubles as the mark of a failed parse, so trailing text such as "60Hz" is
            // refused, and so is a typed "nan". Leaving an option at its default has to go through
            // "default" or an empty value.
            double v = NAN;
            if (!empty) {
                v = strtod(value, &end);
                if (*end || end == value) v = NAN;
            }
            lk_error err;
            if (!empty && isnan(v)) {
                char oname[64];
                lk_option_name(topt, lk_face_shell, oname, sizeof oname);
                return usage_error(std::string(oname) + " should be a number (not '" + value + "')");
            }
            if (!lk_set_option(&a->run.tracker, topt, v, empty, lk_face_shell, &err)) return usage_error(err.text);
            if (topt < 64) have_opts[topt] = true;
            continue;
        }
        const std::string n = name;
        // slurm-task is exempt because an array task runs with it and without --slurm.
        if (flags[k].slurm && !a->slurm && n != "slurm-task") {
            // Slurm's flags are read only with --slurm: look ahead for it.
            bool later = false;
            // The search stops at "--", since what follows that is an input even if it reads
            // --slurm.
            for (int j = i + 1; j < argc && strcmp(argv[j], "--") != 0; j++) later = later || strcmp(argv[j], "--slurm") == 0;
            if (!later) return usage_error("--" + n + " goes with --slurm");
        }
        if (n == "output") {
            a->output = value;
        } else if (n == "format") {
            if (!lk_format_from_name(value, &a->run.write.format))
                return usage_error(std::string("--format should be one of ") + lk_format_names() + " (not '" + value + "')");
        } else if (n == "jobs") {
            if (!whole(value, 1, 4096, &a->run.jobs))
                return usage_error(std::string("--jobs should be a whole number, at least 1 (not '") + value + "')");
            // Kept apart from the number, because jobs has a default: only a count the user chose
            // is passed on to the Slurm tasks.
            a->jobs_given = true;
        } else if (n == "list") {
            a->list = value;
        } else if (n == "root") {
            a->root = value;
        } else if (n == "summary") {
            a->summary = value;
        } else if (n == "shard") {
            int k1 = 0, n1 = 0;
            char extra;
            // A result of exactly 2 means that nothing follows N: "2/8x" also fills extra and
            // gives 3. The strspn test then refuses the signs and blanks that %d would accept, as
            // in "+2/8" or "2/ 8".
            if (sscanf(value, "%d/%d%c", &k1, &n1, &extra) != 2 || k1 < 1 || n1 < 1 || k1 > n1 ||
                strspn(value, "0123456789/") != strlen(value))
                return usage_error(std::string("--shard should be K/N with 1 <= K <= N, such as 2/8 (not '") + value + "')");
            a->run.shard_k = k1;
            a->run.shard_n = n1;
        } else if (n == "unvoiced") {
            if (strcmp(value, "empty") == 0)
                a->run.write.unvoiced_nan = false;
            else if (strcmp(value, "nan") == 0)
                a->run.write.unvoiced_nan = true;
            else
                return usage_error(std::string("--unvoiced should be empty or nan (not '") + value + "')");
        } else if (n == "exact") {
            a->run.write.exact = true;
        } else if (n == "quiet") {
            a->quiet = true;
        } else if (n == "help") {
            // Help and version end the run as soon as they are reached: a wrong argument before
            // them has already been reported, and one after them is never read.
            usage(stdout);
            return 0;
        } else if (n == "version") {
            printf("%s (lagkit) %s\n", prog, lk_version());
            return 0;
        } else if (n == "slurm") {
            a->slurm = true;
        } else if (n == "slurm-task") {
            a->slurm_task = value;
        } else if (n == "shards") {
            if (!whole(value, 1, 100000, &a->shards))
                return usage_error(std::string("--shards should be a whole number from 1 (not '") + value + "')");
        } else if (n == "wait") {
            a->sl.wait = true;
        } else if (n == "partition" || n == "time" || n == "mem") {
            if (!*value || strpbrk(value, " \t\n")) return usage_error("--" + n + " needs a value without spaces");
            (n == "partition" ? a->sl.partition : n == "time" ? a->sl.time : a->sl.mem) = value;
        } else if (n == "cpus-per-task") {
            if (!whole(value, 1, 100000, &a->sl.cpus_per_task))
                return usage_error(std::string("--cpus-per-task should be a whole number from 1 (not '") + value + "')");
        } else if (n == "sbatch-arg") {
            a->sbatch_args.push_back(value);
        }
    }
    a->run.progress = a->quiet ? 0 : 1;

    // The options every Slurm task gets, in one form, from what was read.
    std::vector<std::string>& t = a->task_args;
    // Rebuilt from the parsed values rather than copied from argv, so "-f tsv" and "--format=tsv"
    // give a task the same text. The format is always stated; the other options are added only
    // when set.
    t.push_back(std::string("--format=") + lk_format_name(a->run.write.format));
    if (a->run.write.exact) t.push_back("--exact");
    if (a->run.write.unvoiced_nan) t.push_back("--unvoiced=nan");
    if (a->jobs_given) t.push_back("--jobs=" + std::to_string(a->run.jobs));
    if (a->quiet) t.push_back("--quiet");
    for (int32_t i = 0; i < lk_option_count && i < 64; i++) {
        if (!have_opts[i]) continue;
        char oname[64];
        lk_option_name(i, lk_face_shell, oname, sizeof oname);
        // The table holds a pointer to each option's member, so one loop reads them all. NaN in
        // the field stands for the default and is written as "default", a word that parse turns
        // back into the empty value.
        const double v = a->run.tracker.*(lk_option_table[i].field);
        t.push_back(std::string(oname) + "=" + (isnan(v) ? std::string("default") : number_text(v)));
    }
    return -1;
}

// Names each failed recording on standard error and puts the counts on standard output, so the two
// can be redirected apart. Skipped recordings do not count against the run: the status is 1 only
// when at least one failed.
static int report_run(const lk_run_result& res)
{
    for (int64_t i = 0; i < res.nfiles; i++)
        if (res.files[i].status == lk_status_failed)
            fprintf(stderr, "%s: %s: %s\n", prog, res.files[i].input, res.files[i].reason);
    printf("%s: %lld done, %lld skipped, %lld failed; %.1f s of audio tracked in %.1f s; summary in %s\n", prog,
           static_cast<long long>(res.done), static_cast<long long>(res.skipped), static_cast<long long>(res.failed),
           res.seconds, res.wall, res.summary ? res.summary : "");
    return res.failed > 0 ? 1 : 0;
}

// The program's own path, for the Slurm tasks.
static std::string self_path(void)
{
    // readlink writes no terminating NUL, so the string is built from the returned length. An
    // empty result means the path could not be read.
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return "";
    return std::string(buf.data(), static_cast<size_t>(n));
}

int main(int argc, char** argv)
{
    args a;
    const int st = parse(argc, argv, &a);
    // 0 from help or version is also an exit status, so the test is for anything but -1.
    if (st >= 0) return st;
    lk_install_signal_cleanup();

    // Holds pointers into a.inputs, which must not change from here until the engine call returns.
    std::vector<const char*> inputs;
    for (const std::string& s : a.inputs) inputs.push_back(s.c_str());
    a.run.inputs = inputs.data();
    a.run.ninputs = static_cast<int64_t>(inputs.size());
    a.run.list = a.list;
    a.run.root = a.root;
    a.run.summary = a.summary;
    lk_error err;

    // Comes before every other route. It checks for an output folder but not for recordings, and
    // returns the engine's status as it is, printing a message only for 2.
    if (a.slurm_task) {
        if (!a.output) return usage_error("no output folder: name one with -o DIR");
        a.run.outdir = a.output;
        const int status = lk_slurm_task(a.slurm_task, &a.run, &err);
        if (status == 2) fprintf(stderr, "%s: %s\n", prog, err.text);
        return status;
    }
    if (a.slurm) {
        if (!a.output || strcmp(a.output, "-") == 0) return usage_error("no output folder: name one with -o DIR");
        if (a.inputs.empty() && !a.list) return usage_error("no recordings: name files or folders, or --list FILE");
        if (a.summary && a.run.shard_n > 1) return usage_error("--shard does not go with --slurm: --shards splits the run");
        a.run.outdir = a.output;
        const std::string self = self_path();
        // Finds the task script relative to the program, so an installed tree can be moved as a
        // whole: /opt/lk/bin/lagkit-track gives /opt/lk/bin/../libexec/lagkit/lagkit-slurm-task.
        const std::string script = self.substr(0, self.rfind('/')) + "/../libexec/lagkit/lagkit-slurm-task";
        std::vector<const char*> sb, ta;
        for (const std::string& s : a.sbatch_args) sb.push_back(s.c_str());
        for (const std::string& s : a.task_args) ta.push_back(s.c_str());
        a.sl.run = &a.run;
        a.sl.shards = a.shards;
        a.sl.sbatch_args = sb.data();
        a.sl.nsbatch_args = static_cast<int32_t>(sb.size());
        a.sl.program = self.c_str();
        a.sl.task_script = script.c_str();
        a.sl.task_args = ta.data();
        a.sl.ntask_args = static_cast<int32_t>(ta.size());
        // Cleared first, so that a nonzero status that comes without a message prints nothing
        // below.
        err.text[0] = '\0';
        const int status = lk_slurm_submit(&a.sl, &err);
        if (status != 0 && err.text[0]) fprintf(stderr, "%s: %s\n", prog, err.text);
        return status;
    }

    // One recording to standard output: with -o -, or with no -o for one
    // file (not a folder).
    struct stat sb;
    // A path that stat cannot find still counts as one file, so a mistyped name gets the engine's
    // own error about that file instead of a complaint about a missing output folder.
    const bool one_file = a.inputs.size() == 1 && !a.list &&
                          !(stat(a.inputs[0].c_str(), &sb) == 0 && S_ISDIR(sb.st_mode));
    const bool to_stdout = a.output ? strcmp(a.output, "-") == 0 : one_file;
    if (to_stdout) {
        // Reached only with an explicit "-o -", since the route without -o already requires one
        // input and no list.
        if (a.inputs.size() != 1 || a.list) return usage_error("-o - writes one recording to standard output: name one file");
        if (a.summary || a.root || a.run.shard_n > 1)
            return usage_error("--summary, --root and --shard go with an output folder (-o DIR)");
        lk_file_info info;
        if (!lk_track_file(a.inputs[0].c_str(), "-", &a.run.write, &a.run.tracker, a.run.jobs, lk_face_shell, &info,
                           NULL, &err)) {
            fprintf(stderr, "%s: %s\n", prog, err.text);
            // The listed ids are failures of the recording, its output or memory, and exit with 1.
            // Any other id is taken as a wrong argument and exits with 2.
            const bool usage = strcmp(err.id, "in") != 0 && strcmp(err.id, "read") != 0 && strcmp(err.id, "empty") != 0 &&
                               strcmp(err.id, "short") != 0 && strcmp(err.id, "write") != 0 &&
                               strcmp(err.id, "out") != 0 && strcmp(err.id, "memory") != 0;
            return usage ? 2 : 1;
        }
        return 0;
    }
    if (!a.output) return usage_error("no output folder: name one with -o DIR");
    if (a.inputs.empty() && !a.list) return usage_error("no recordings: name files or folders, or --list FILE");
    a.run.outdir = a.output;
    lk_run_result res;
    const bool ok = lk_run(&a.run, &res, &err);
    // No files in the result means that nothing was tracked, hence 2. When a failed run did reach
    // files, their results are still reported before the error.
    if (!ok && res.nfiles == 0) {
        fprintf(stderr, "%s: %s\n", prog, err.text);
        return 2;
    }
    int status = report_run(res);
    if (!ok) {
        fprintf(stderr, "%s: %s\n", prog, err.text);
        // Overrides the status from report_run, which would be 0 if the run broke off without any
        // single recording failing.
        status = 1;
    }
    lk_run_free(&res);
    return status;
}
