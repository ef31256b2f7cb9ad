// Resume records: one journal per output folder, outdir/.lagkit/records,
// a line per output made, appended under a lock (outdir/.lagkit/lock) so
// that runs sharing the folder, on one machine or several, never mix their
// lines. The last line of an output is its record. Each line carries its
// own digest: a line cut short or damaged is passed over (its output is
// tracked again), never trusted.
#include "records.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

// The lock, the journal and the folder that eng_records_load makes all take their place from here,
// so they cannot drift apart.
static std::string folder_of(const std::string& outdir) { return eng_join(outdir, ".lagkit"); }

// A field, escaped, after a tab.
static void put_field(std::string* s, const std::string& v)
{
    // eng_record_parse splits on raw tabs before it unescapes, so the format relies on the escaped
    // text holding none. The tab comes before the field, so the digest, put last, follows the last
    // tab of the line.
    s->push_back('	');
    s->append(eng_escape(v));
}

static void put_int(std::string* s, long long v) { put_field(s, std::to_string(v)); }
static void put_hex(std::string* s, uint64_t v)
{
    char buf[24];
    // Padded to sixteen digits because to_hex takes exactly that length: 255 is written
    // 00000000000000ff.
    snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    put_field(s, buf);
}

// Five fields in the order get_id reads them back; the two must change together.
static void put_id(std::string* s, const eng_file_id& id, uint64_t digest)
{
    put_int(s, id.size);
    put_int(s, id.mtime_ns);
    put_int(s, id.ctime_ns);
    // An inode number above the signed range is written as a negative number and comes back whole
    // through the opposite cast in get_id: 2^64-1 is written -1.
    put_int(s, static_cast<long long>(id.ino));
    put_hex(s, digest);
}

std::string eng_record_line(const eng_record& r)
{
    // Eleven fields up to and including the count of files, then six for each file (its name and
    // put_id's five), then the digest. A record of one file has 17 fields before its digest.
    std::string s = "R1";
    put_field(&s, r.output);
    put_field(&s, r.input);
    put_id(&s, r.in_id, r.in_digest);
    put_field(&s, r.key);
    std::string sec;
    eng_put_number(&sec, r.seconds, 0, true);
    put_field(&s, sec);
    put_int(&s, static_cast<long long>(r.outs.size()));
    for (const eng_record_out& o : r.outs) {
        put_field(&s, o.name);
        put_id(&s, o.id, o.digest);
    }
    // The digest is computed before put_hex adds its tab, so it covers exactly the bytes before
    // the last tab, which is what eng_record_parse checks.
    put_hex(&s, eng_digest(s.data(), s.size(), 0));
    s.push_back('\n');
    return s;
}

static bool to_ll(const std::string& f, long long* v)
{
    // strtoll would read an empty field as 0 and leave end at the terminator, which would pass for
    // a number.
    if (f.empty()) return false;
    char* end = NULL;
    // An overflow shows only in errno, which strtoll leaves alone on success, so it has to be
    // cleared first.
    errno = 0;
    *v = strtoll(f.c_str(), &end, 10);
    return *end == '\0' && errno == 0;
}

static bool to_hex(const std::string& f, uint64_t* v)
{
    // Sixteen hexadecimal digits always fit 64 bits, so no overflow check is needed here.
    if (f.size() != 16) return false;
    char* end = NULL;
    *v = strtoull(f.c_str(), &end, 16);
    return *end == '\0';
}

static bool get_id(const std::vector<std::string>& f, size_t* k, eng_file_id* id, uint64_t* digest)
{
    // Makes the five reads below fall inside f; k moves on only when all five were good.
    if (*k + 5 > f.size()) return false;
    long long v[4];
    for (int i = 0; i < 4; i++)
        if (!to_ll(f[*k + i], &v[i])) return false;
    id->size = v[0];
    id->mtime_ns = v[1];
    id->ctime_ns = v[2];
    id->ino = static_cast<uint64_t>(v[3]);
    if (!to_hex(f[*k + 4], digest)) return false;
    *k += 5;
    return true;
}

// The digest is checked before any field is read. r is filled as the fields are read, so after a
// false return it may hold part of a record and must be dropped.
bool eng_record_parse(const std::string& line, eng_record* r)
{
    // The digest of everything before the last tab.
    const size_t last = line.rfind('\t');
    if (last == std::string::npos) return false;
    uint64_t check;
    if (!to_hex(line.substr(last + 1), &check) || check != eng_digest(line.data(), last, 0)) return false;
    std::vector<std::string> f;
    size_t i = 0;
    // The bound includes last itself so that an empty field just before the digest is still
    // counted; the field that ends at last sets i past it and ends the loop.
    while (i <= last) {
        size_t j = line.find('\t', i);
        if (j == std::string::npos || j > last) j = last;
        f.push_back(line.substr(i, j - i));
        i = j + 1;
    }
    // Eleven fields reach up to the count, so the reads of the key, the seconds and the count
    // below stay inside f.
    if (f.size() < 11 || f[0] != "R1") return false;
    r->output = eng_unescape(f[1]);
    r->input = eng_unescape(f[2]);
    size_t k = 3;
    if (!get_id(f, &k, &r->in_id, &r->in_digest)) return false;
    r->key = eng_unescape(f[k++]);
    char* end = NULL;
    r->seconds = strtod(f[k].c_str(), &end);
    if (*end != '\0') return false;
    k++;
    long long n;
    // The count is bounded before the resize, and the number of fields must match it exactly: 17
    // for one file, 23 for two.
    if (!to_ll(f[k++], &n) || n < 1 || n > 1000000 || f.size() != k + 6 * static_cast<size_t>(n)) return false;
    r->outs.resize(static_cast<size_t>(n));
    for (eng_record_out& o : r->outs) {
        o.name = eng_unescape(f[k++]);
        if (!get_id(f, &k, &o.id, &o.digest)) return false;
    }
    return true;
}

// Opens and locks outdir/.lagkit/lock.
static int lock_folder(const std::string& outdir, int how)
{
    // The open descriptor is the lock: the caller holds it for as long as the work lasts and gives
    // it up by closing it. Nothing is ever written to the file.
    const int fd = open(eng_join(folder_of(outdir), "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    while (flock(fd, how) != 0) {
        if (errno != EINTR) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

static bool read_text(const std::string& path, std::string* text)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // No journal yet is the normal state of a new folder and counts as an empty one.
    if (fd < 0) return errno == ENOENT;
    char buf[1 << 16];
    for (;;) {
        const ssize_t k = read(fd, buf, sizeof buf);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        text->append(buf, static_cast<size_t>(k));
    }
    close(fd);
    return true;
}

bool eng_records_load(const std::string& outdir, eng_record_map* map, std::string* reason)
{
    std::string reason_folder;
    if (!eng_make_folders(folder_of(outdir), &reason_folder)) {
        *reason = reason_folder;
        return false;
    }
    // Exclusive even for loading, since the journal may be rewritten below and an append in
    // between would be lost.
    const int lock = lock_folder(outdir, LOCK_EX);
    if (lock < 0) {
        *reason = folder_of(outdir) + ": cannot write: " + eng_errno_text(errno);
        return false;
    }
    const std::string path = eng_join(folder_of(outdir), "records");
    std::string text;
    read_text(path, &text);
    size_t lines = 0, i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        // i stays short of the end here, which is what makes the condition below rewrite the
        // journal without the cut line.
        if (j == std::string::npos) break; // cut by a kill
        eng_record r;
        // Lines are in the order they were appended, so a later record of the same output replaces
        // the earlier one. A damaged line is left out of the map but still counts as a line.
        if (eng_record_parse(text.substr(i, j - i), &r)) (*map)[r.output] = r;
        lines++;
        i = j + 1;
    }
    // Many lines superseded: the journal rewritten with the current ones,
    // under the lock that every append takes.
    bool ok = true;
    // With 10 current outputs the rewrite comes at the 85th line (2 * 10 + 64 = 84 are let stand).
    // The new journal is whatever the map holds, so the map should be empty when it is passed in.
    if (lines > 2 * map->size() + 64 || i < text.size()) {
        std::string out;
        for (const auto& kv : *map) out += eng_record_line(kv.second);
        std::vector<eng_out_file> files(1);
        files[0].name = path;
        files[0].text = out;
        std::string why;
        ok = eng_write_files(&files, &why);
        if (!ok) *reason = why;
    }
    close(lock);
    return ok;
}

bool eng_records_append(const std::string& outdir, const eng_record& r, std::string* reason)
{
    const std::string line = eng_record_line(r);
    const int lock = lock_folder(outdir, LOCK_EX);
    if (lock < 0) {
        *reason = "cannot write its record: " + eng_errno_text(errno);
        return false;
    }
    const std::string path = eng_join(folder_of(outdir), "records");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    int e = errno;
    if (ok) {
        // The lock keeps other appends away, so this is where the new line starts and where the
        // file is cut back to if the write fails.
        const off_t before = lseek(fd, 0, SEEK_END);
        ok = eng_write_fd(fd, line, reason);
        // Saved now because ftruncate and close may change errno before the message is made.
        e = errno;
        // A line cut short (a full disk) is taken back, so that the next
        // line starts a line of its own.
        if (!ok && before >= 0 && ftruncate(fd, before) != 0) {
        }
        // Some file systems report a failed write only at close, so a record counts as written
        // only after it.
        if (close(fd) != 0 && ok) {
            ok = false;
            e = errno;
        }
    }
    if (!ok) *reason = "cannot write its record: " + eng_errno_text(e);
    close(lock);
    return ok;
}

// Whether the file is the one a record describes: the same identity, or
// (copied, touched) the same bytes.
static bool same_file(const std::string& path, const eng_file_id& id, uint64_t digest, bool* changed_id)
{
    eng_file_id now;
    bool folder = false;
    if (!eng_stat_id(path, &now, &folder, NULL) || folder) return false;
    if (eng_same_id(now, id)) return true;
    // Files of different sizes cannot hold the same bytes, which saves reading the whole file for
    // its digest.
    if (now.size != id.size) return false;
    uint64_t d;
    if (!eng_digest_file(path, &d) || d != digest) return false;
    *changed_id = true;
    return true;
}

bool eng_record_current(const eng_record& r, const std::string& outdir, const std::string& input,
                       const std::string& key, bool* refresh)
{
    *refresh = false;
    // Compared first because it needs no access to the disk.
    if (r.key != key) return false;
    // One file found by digest is enough to set refresh, and a later file may still fail, so
    // refresh means something only when the result is true.
    if (!same_file(input, r.in_id, r.in_digest, refresh)) return false;
    for (const eng_record_out& o : r.outs)
        if (!same_file(eng_join(outdir, o.name), o.id, o.digest, refresh)) return false;
    return true;
}

// Takes new identities but keeps the digests, so it is right only for files already known to hold
// the recorded bytes, as after eng_record_current has returned true.
void eng_record_restat(eng_record* r, const std::string& outdir, const std::string& input)
{
    bool folder;
    eng_stat_id(input, &r->in_id, &folder, NULL);
    for (eng_record_out& o : r->outs) eng_stat_id(eng_join(outdir, o.name), &o.id, &folder, NULL);
}
