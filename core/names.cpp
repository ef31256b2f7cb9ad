// Which files are recordings, the root whose tree the outputs mirror, and
// every output's name, checked before any work. Names are bytes: nothing
// here decodes them.
#include "records.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "sys.h"

// Turns the inputs of a run into a list of items and gives each usable one its output names.
// eng_list_recordings gathers the named paths, walks folders with scan and settles the root;
// eng_name_outputs then takes those items and that root, probes files on several threads and
// derives the names. Trouble with a single input is kept in its item's reason and the item is
// passed over, while a bad list, a bad root or a name collision fails the whole call through err.
static const char* const recording_exts[] = {".wav", ".flac", ".ogg", ".oga", ".opus", ".mp3", ".au", ".snd",
                                             ".aif", ".aiff", ".aifc", ".caf", ".w64", ".rf64", ".voc"};

// The last suffix alone decides: "take.WAV" passes, "take.wav.bak" fails on ".bak". The folder
// walk applies this test; a file named outright does not go through it.
bool eng_is_recording_name(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    for (const char* e : recording_exts)
        if (strcasecmp(name.c_str() + dot, e) == 0) return true;
    return false;
}

// The recordings below folder, each folder's entries in byte order, names
// starting with '.' passed over; a folder reached again through a link is
// not searched twice.
struct scan_state {
    // Only the folders on the current descent, as device and inode. A link back to one of them
    // ends that branch, so a loop of links cannot recurse without end.
    std::vector<std::pair<dev_t, ino_t>> above;
    std::vector<std::string>* found;
};

static void scan(const std::string& folder, scan_state* st)
{
    struct stat fs;
    if (stat(folder.c_str(), &fs) != 0) return;
    for (const auto& a : st->above)
        if (a.first == fs.st_dev && a.second == fs.st_ino) return;
    st->above.push_back({fs.st_dev, fs.st_ino});
    // The names are collected and the folder closed before any descent, so scan holds one folder
    // open at a time however deep the tree. A folder that cannot be opened adds nothing and raises
    // no error.
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        for (struct dirent* e; (e = readdir(d));)
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order; sorting keeps the item list repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        const std::string path = eng_join(folder, n);
        struct stat es;
        if (stat(path.c_str(), &es) != 0) continue;
        if (S_ISDIR(es.st_mode))
            scan(path, st);
        else if (eng_is_recording_name(n))
            st->found->push_back(path);
    }
    st->above.pop_back();
}

const char* eng_flag_name(const char* name, lk_face face)
{
    // The engine's own options as each face spells them.
    static const char* const names[][3] = {{"list", "'List'", "--list"},       {"root", "'Root'", "--root"},
                                           {"summary", "'Summary'", "--summary"}, {"shard", "'Shard'", "--shard"},
                                           {"jobs", "'Jobs'", "--jobs"},         {"outdir", "OUTDIR", "-o"}};
    for (const auto& n : names)
        if (strcmp(n[0], name) == 0) return face == lk_face_matlab ? n[1] : face == lk_face_shell ? n[2] : n[0];
    return name;
}

// The paths of a list file, one a line: a byte-order mark at the start is
// not part of the first name, a carriage return before a line break is not
// part of its line, empty lines are passed over.
bool eng_read_list(const char* file, const char* flag, std::vector<std::string>* out, lk_error* err)
{
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return eng_fail(err, "list", "%s: %s: %s", flag, file, eng_errno_text(errno).c_str());
    std::string text;
    char buf[1 << 16];
    for (;;) {
        const ssize_t k = read(fd, buf, sizeof buf);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) {
            // close may change errno, so the read's error is saved first.
            const int e = errno;
            close(fd);
            return eng_fail(err, "list", "%s: %s: %s", flag, file, eng_errno_text(e).c_str());
        }
        if (k == 0) break;
        text.append(buf, static_cast<size_t>(k));
    }
    close(fd);
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // UTF-16 puts zero bytes inside plain names, which the byte-wise split below would leave in
    // them, so its marks are refused.
    if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0)
        return eng_fail(err, "list", "%s: %s: UTF-16 text: save it as UTF-8 (or any 8-bit encoding)", flag, file);
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        std::string line = text.substr(i, j - i);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out->push_back(line);
        // Steps over the line break. After a last line without one, j is the text's size, so i
        // passes the end and the loop stops.
        i = j + 1;
    }
    return true;
}

bool eng_list_recordings(const lk_run_options* opt, std::vector<eng_item>* items, std::string* root, lk_error* err)
{
    std::vector<std::string> named;
    // A null entry becomes an empty name, which the check below turns into an error.
    for (int64_t i = 0; i < opt->ninputs; i++) named.push_back(opt->inputs[i] ? opt->inputs[i] : "");
    if (opt->list && !eng_read_list(opt->list, eng_flag_name("list", opt->face), &named, err)) return false;
    if (named.empty()) return eng_fail(err, "inputs", "no recordings: name files or folders, or a list");
    for (const std::string& n : named)
        if (n.empty()) return eng_fail(err, "inputs", "an empty file name");

    std::vector<std::string> abs(named.size());
    std::vector<char> is_folder(named.size(), 0);
    // Holds path texts, not file identities: a recording named outright and also found in a named
    // folder is listed once if both give the same text, but two links to one file stay two items.
    std::unordered_set<std::string> seen;
    items->clear();
    for (size_t i = 0; i < named.size(); i++) {
        abs[i] = eng_absolute(named[i]);
        struct stat st;
        std::vector<std::string> found;
        const bool there = stat(abs[i].c_str(), &st) == 0;
        if (there && S_ISDIR(st.st_mode)) {
            is_folder[i] = 1;
            scan_state s;
            s.found = &found;
            scan(abs[i], &s);
        } else {
            // Taken whatever its extension. A missing path is kept too, so that it shows up as an
            // item with a reason.
            found.push_back(abs[i]);
        }
        for (const std::string& f : found) {
            if (!seen.insert(f).second) continue;
            eng_item it;
            it.input = f;
            it.missing = !there;
            it.bytes = 0;
            it.nch = 0;
            if (!there) it.reason = "no such file or folder";
            items->push_back(it);
        }
    }

    // The root: given, or the one folder named, or the deepest folder
    // holding every input.
    if (opt->root) {
        *root = eng_absolute(opt->root);
        struct stat st;
        if (stat(root->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return eng_fail(err, "root", "%s: %s: no such folder", eng_flag_name("root", opt->face), opt->root);
        for (size_t i = 0; i < named.size(); i++) {
            std::string rel;
            if (!(is_folder[i] && abs[i] == *root) && !eng_relative(abs[i], *root, &rel))
                return eng_fail(err, "root", "%s does not lie below the root %s", named[i].c_str(), root->c_str());
        }
    } else if (named.size() == 1 && is_folder[0]) {
        *root = abs[0];
    } else {
        // Starts at the first input's folder and climbs until each further folder is r or lies
        // below it. With /data/a/x.wav and /data/b/y.wav, r is /data/a, then /data/b forces it up
        // to /data. Reaching "/" ends the climb, as every absolute path lies below it.
        std::string r;
        for (size_t i = 0; i < named.size(); i++) {
            const std::string d = is_folder[i] ? abs[i] : eng_dirname(abs[i]);
            if (i == 0) {
                r = d;
                continue;
            }
            std::string rel;
            while (r != "/" && d != r && !eng_relative(d, r, &rel)) r = eng_dirname(r);
        }
        *root = r;
    }
    if (items->empty()) return eng_fail(err, "inputs", "no recordings found");
    return true;
}

// The output name of a recording below root: its path below root with
// the format's extension in place of its own.
static std::string output_of(const std::string& input, const std::string& root, const std::string& outdir,
                             lk_format format)
{
    std::string rel;
    if (!eng_relative(input, root, &rel)) rel = eng_basename(input);
    const size_t slash = rel.rfind('/');
    const size_t dot = rel.rfind('.');
    const size_t from = slash == std::string::npos ? 0 : slash + 1;
    // The dot must come after the first character of the last part. In "set.1/take.wav" from is 6
    // and dot 10, giving "set.1/take"; in "set.1/take" dot is 3, so the folder's dot is left
    // alone.
    if (dot != std::string::npos && dot > from) rel.resize(dot);
    return eng_join(outdir, rel + lk_format_extension(format));
}

// Shared by all workers. which holds each item index once, so different positions touch different
// items and the writes need no lock.
struct probe_ctx {
    std::vector<eng_item>* items;
    const std::vector<size_t>* which;
    bool channels;
};

static void probe_work(void* ctx, int64_t i0, int64_t i1)
{
    probe_ctx* c = static_cast<probe_ctx*>(ctx);
    for (int64_t k = i0; k < i1; k++) {
        eng_item& it = (*c->items)[(*c->which)[static_cast<size_t>(k)]];
        eng_file_id id;
        bool folder = false;
        int e = 0;
        if (!eng_stat_id(it.input, &id, &folder, &e)) {
            it.reason = "cannot read: " + eng_errno_text(e);
            continue;
        }
        if (folder) {
            it.reason = "a folder";
            continue;
        }
        it.bytes = id.size;
        // Audio is opened only when the output names depend on the channel count. A failed probe
        // sets reason, which keeps the item out of the naming later.
        if (c->channels) {
            eng_audio a;
            std::string why;
            if (eng_audio_probe(it.input, &a, &why))
                it.nch = a.nch;
            else
                it.reason = why;
        }
    }
}

// mine runs parallel to items and limits only the probing, and only for formats whose names do not
// depend on channels. The naming loop still covers items outside mine, so a collision with one of
// them is found as well.
bool eng_name_outputs(std::vector<eng_item>* items, const std::vector<char>& mine, const std::string& root,
                     const std::string& outdir, const std::string& summary, lk_format format, int32_t threads,
                     lk_error* err)
{
    const bool channels = format == lk_format_pitchtier || format == lk_format_praat_pitch;
    std::vector<size_t> which;
    for (size_t i = 0; i < items->size(); i++)
        if ((channels || mine[i]) && (*items)[i].reason.empty()) which.push_back(i);
    probe_ctx ctx{items, &which, channels};
    share_work(static_cast<int64_t>(which.size()), 8, threads, probe_work, &ctx);

    std::unordered_map<std::string, size_t> inputs;
    // Items with a reason are entered too, so no output may take the name of a recording that
    // merely could not be read.
    for (size_t i = 0; i < items->size(); i++) inputs.emplace((*items)[i].input, i);
    std::unordered_map<std::string, size_t> taken;
    const std::string own = eng_join(outdir, ".lagkit");
    const std::string slurm = eng_join(outdir, ".lagkit-slurm");
    for (size_t i = 0; i < items->size(); i++) {
        eng_item& it = (*items)[i];
        if (!it.reason.empty()) continue;
        it.output = output_of(it.input, root, outdir, format);
        eng_relative(it.output, outdir, &it.rel);
        eng_output_names(it.output, format, channels ? it.nch : 1, &it.outs);
        for (const std::string& o : it.outs) {
            std::string rel;
            if (o == summary)
                return eng_fail(err, "collision", "%s would be written to %s, the summary's name",
                               it.input.c_str(), o.c_str());
            if (o == own || o == slurm || eng_relative(o, own, &rel) || eng_relative(o, slurm, &rel))
                return eng_fail(err, "collision", "%s would be written to %s, inside the run's own folder",
                               it.input.c_str(), o.c_str());
            const auto in = inputs.find(o);
            if (in != inputs.end())
                return eng_fail(err, "collision", "%s would be written to %s, which is the recording %s",
                               it.input.c_str(), o.c_str(), (*items)[in->second].input.c_str());
            // x.wav and x.flac in one folder both lose their extension and claim the same name.
            // The second emplace then inserts nothing and returns the existing entry, whose index
            // names the first claimant in the message.
            const auto t = taken.emplace(o, i);
            if (!t.second)
                return eng_fail(err, "collision", "%s and %s would both be written to %s",
                               (*items)[t.first->second].input.c_str(), it.input.c_str(), o.c_str());
        }
    }
    return true;
}
