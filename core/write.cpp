// Files written whole or not at all: each to a hidden temporary beside its
// final name, every write and the close checked, then renamed. The
// temporaries being written are known to the signal handler (removed on
// SIGINT, SIGTERM, SIGHUP) and to a registry in the output folder (removed
// by the next run after a hard kill).
#include "engine_util.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

// ---- the run's tag: host, process and a random part, so that two runs
// (on two machines sharing the folder) never share a temporary name.

static std::once_flag tag_once;
static char tag_text[160];

static const char* run_tag(void)
{
    std::call_once(tag_once, [] {
        char host[64] = "host";
        gethostname(host, sizeof host - 1);
        host[sizeof host - 1] = '\0';
        for (char* p = host; *p; p++)
            if (*p == '/' || *p == '.' || static_cast<unsigned char>(*p) < 0x21) *p = '_';
        unsigned long long r = 0;
        const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd < 0 || read(fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) {
            struct timespec ts;
            clock_gettime(CLOCK_REALTIME, &ts);
            r = static_cast<unsigned long long>(ts.tv_nsec) * 0x9e3779b97f4a7c15ull ^ static_cast<unsigned long long>(ts.tv_sec);
        }
        if (fd >= 0) close(fd);
        snprintf(tag_text, sizeof tag_text, "%s-%ld-%08llx", host, static_cast<long>(getpid()), r & 0xffffffffull);
    });
    return tag_text;
}

static const char part_suffix[] = ".part";

static std::string temp_name(const std::string& final)
{
    return eng_join(eng_dirname(final), "." + eng_basename(final) + ".lagkit-" + run_tag() + part_suffix);
}

// ---- temporaries known to the signal handler

enum { n_slots = 512, slot_path = 4096 };
struct slot {
    std::atomic<int> state; // 0 free, 1 taken, 2 holds a temporary's path
    char path[slot_path];
};
static slot slots[n_slots];

static int arm(const std::string& path)
{
    if (path.size() >= slot_path) return -1;
    for (int i = 0; i < n_slots; i++) {
        int free_state = 0;
        if (slots[i].state.compare_exchange_strong(free_state, 1)) {
            memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].state.store(2);
            return i;
        }
    }
    return -1; // the registry still knows it
}

static void disarm(int i)
{
    if (i >= 0) slots[i].state.store(0);
}

// Interrupts asked for so far: a run stops when the count moves while it
// runs (a lock-free atomic, safe in a signal handler).
static std::atomic<int> interrupts{0};

static void on_signal(int sig)
{
    interrupts.fetch_add(1);
    for (int i = 0; i < n_slots; i++)
        if (slots[i].state.load() == 2) unlink(slots[i].path);
    signal(sig, SIG_DFL);
    raise(sig);
}

void lk_install_signal_cleanup(void)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    const int sigs[] = {SIGINT, SIGTERM, SIGHUP};
    for (int s : sigs) sigaction(s, &sa, NULL);
}

void lk_run_interrupt(void) { interrupts.fetch_add(1); }

int eng_interrupt_count(void) { return interrupts.load(); }

// ---- the registry: outdir/.lagkit/runs/<tag>, locked while the run lives,
// one line per temporary it creates.

static std::mutex registry_mutex;
static int registry_fd = -1;
static std::string registry_path;

static void remove_dead_runs(const std::string& runs, const std::string& outdir)
{
    DIR* d = opendir(runs.c_str());
    if (!d) return;
    const std::string mine = eng_basename(registry_path);
    for (struct dirent* e; (e = readdir(d));) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == mine) continue;
        const std::string path = eng_join(runs, name);
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) { // that run is alive
            close(fd);
            continue;
        }
        // Its temporaries: only names of that run's form below outdir.
        std::string text;
        char buf[65536];
        for (ssize_t k; (k = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(k));
        const std::string ending = ".lagkit-" + name + part_suffix;
        size_t i = 0;
        while (i < text.size()) {
            size_t j = text.find('\n', i);
            if (j == std::string::npos) break; // a line cut by the kill
            const std::string p = text.substr(i, j - i);
            std::string rel;
            if (p.size() > ending.size() && p.compare(p.size() - ending.size(), ending.size(), ending) == 0 &&
                eng_relative(p, outdir, &rel) && p.find("/../") == std::string::npos)
                unlink(p.c_str());
            i = j + 1;
        }
        unlink(path.c_str());
        close(fd);
    }
    closedir(d);
}

bool eng_temp_begin(const std::string& outdir, std::string* reason)
{
    const std::string runs = eng_join(eng_join(outdir, ".lagkit"), "runs");
    if (!eng_make_folders(runs, reason)) return false;
    std::lock_guard<std::mutex> lock(registry_mutex);
    registry_path = eng_join(runs, run_tag());
    registry_fd = open(registry_path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (registry_fd < 0) {
        *reason = outdir + ": cannot write: " + eng_errno_text(errno);
        return false;
    }
    flock(registry_fd, LOCK_EX);
    remove_dead_runs(runs, outdir);
    return true;
}

void eng_temp_end(void)
{
    std::lock_guard<std::mutex> lock(registry_mutex);
    if (registry_fd < 0) return;
    unlink(registry_path.c_str());
    close(registry_fd);
    registry_fd = -1;
}

// Best effort: a registry that cannot grow (a full disk) costs only the
// removal of this temporary after a hard kill.
static void register_temp(const std::string& temp)
{
    std::lock_guard<std::mutex> lock(registry_mutex);
    if (registry_fd < 0) return;
    const std::string line = temp + "\n";
    if (write(registry_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    }
}

// ---- writing

bool eng_probe_folder(const std::string& folder, std::string* reason)
{
    // A file of this run's own name, made and removed: two runs probing one
    // folder at once never meet.
    const std::string probe = eng_join(folder, std::string(".lagkit-probe-") + run_tag());
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *reason = folder + ": cannot write: " + eng_errno_text(errno);
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

static bool write_all(int fd, const char* p, size_t n, int* err_no)
{
    while (n > 0) {
        const ssize_t k = write(fd, p, n > (1u << 30) ? (1u << 30) : n);
        if (k < 0) {
            if (errno == EINTR) continue;
            *err_no = errno;
            return false;
        }
        if (k == 0) {
            *err_no = EIO;
            return false;
        }
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

bool eng_write_fd(int fd, const std::string& text, std::string* reason)
{
    int e = 0;
    if (!write_all(fd, text.data(), text.size(), &e)) {
        *reason = "cannot write: " + eng_errno_text(e);
        return false;
    }
    return true;
}

bool eng_write_files(std::vector<eng_out_file>* files, std::string* reason)
{
    std::vector<std::string> temps;
    std::vector<int> armed;
    bool ok = true;
    for (eng_out_file& f : *files) {
        const std::string temp = temp_name(f.name);
        register_temp(temp);
        armed.push_back(arm(temp));
        temps.push_back(temp);
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) {
            *reason = f.name + ": cannot write: " + eng_errno_text(errno);
            ok = false;
            break;
        }
        int e = 0;
        if (!write_all(fd, f.text.data(), f.text.size(), &e)) {
            *reason = f.name + ": cannot write: " + eng_errno_text(e);
            close(fd);
            ok = false;
            break;
        }
        eng_fstat_id(fd, &f.id);
        f.digest = eng_digest_all(f.text.data(), f.text.size());
        if (close(fd) != 0) {
            *reason = f.name + ": cannot write: " + eng_errno_text(errno);
            ok = false;
            break;
        }
        if (f.id.size != static_cast<int64_t>(f.text.size())) {
            *reason = f.name + ": cannot write: the file holds " + std::to_string(f.id.size) + " of " +
                      std::to_string(f.text.size()) + " bytes";
            ok = false;
            break;
        }
    }
    size_t renamed = 0;
    if (ok) {
        for (; renamed < temps.size(); renamed++) {
            if (rename(temps[renamed].c_str(), (*files)[renamed].name.c_str()) != 0) {
                *reason = (*files)[renamed].name + ": cannot write: " + eng_errno_text(errno);
                ok = false;
                break;
            }
            disarm(armed[renamed]);
        }
    }
    if (!ok) {
        // Nothing of this set stays: the files renamed already, and every
        // temporary.
        for (size_t i = 0; i < renamed; i++) unlink((*files)[i].name.c_str());
        for (size_t i = renamed; i < temps.size(); i++) {
            unlink(temps[i].c_str());
            disarm(armed[i]);
        }
    }
    return ok;
}
