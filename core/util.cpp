// Errors, paths as bytes, file identities and digests for the engine.
#include "engine_util.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <new>

// Builds error and message text, resolves and splits paths purely as strings, identifies files by
// their stat fields, and computes 64-bit digests. The digest functions are layered:
// eng_digest_file opens a file for eng_digest_fd, which chains eng_digest block by block, each
// result seeding the next block. eng_digest_all does the same for a text in memory, so a file and
// its text can be compared by digest. The functions share no mutable state of their own; results
// go out through return values and pointers.
bool eng_fail(lk_error* err, const char* id, const char* fmt, ...)
{
    // The result is false with or without an err to fill, so a caller can report and fail in one
    // return statement.
    if (!err) return false;
    snprintf(err->id, sizeof err->id, "%s", id);
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(err->text, sizeof err->text, fmt, ap);
    va_end(ap);
    return false;
}

std::string eng_format_text(const char* fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // n leaves out the terminator: 1023 characters still fit in buf, 1024 need the second pass. A
    // negative n, a formatting error, gives an empty string.
    if (n < static_cast<int>(sizeof buf)) return std::string(buf, n < 0 ? 0 : n);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up ap, so the arguments must be started again before the second
    // pass.
    va_start(ap, fmt);
    vsnprintf(&s[0], s.size(), fmt, ap);
    va_end(ap);
    s.resize(n);
    return s;
}

std::string eng_errno_text(int e)
{
    char buf[256];
    // The GNU strerror_r returns the text, which may not be buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return std::string(strerror_r(e, buf, sizeof buf));
#else
    if (strerror_r(e, buf, sizeof buf) != 0) snprintf(buf, sizeof buf, "error %d", e);
    return std::string(buf);
#endif
}

// Works by name only, so a symbolic link before ".." is not followed: "/a/link/../b" becomes
// "/a/b" wherever link points. An empty path gives the current folder.
std::string eng_absolute(const std::string& path)
{
    std::string p = path;
    if (p.empty() || p[0] != '/') {
        std::string cwd;
        std::vector<char> buf(4096);
        while (!getcwd(buf.data(), buf.size())) {
            if (errno != ERANGE) break;
            buf.resize(buf.size() * 2);
        }
        cwd = buf.data();
        p = cwd + "/" + p;
    }
    // Split on '/', resolve "." and ".." by name.
    std::vector<std::string> parts;
    size_t i = 0;
    // With i equal to the size, substr still yields an empty part, which is skipped; this is how a
    // trailing slash disappears.
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        const std::string part = p.substr(i, j - i);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            // At the root ".." has nothing to remove, so "/../a" becomes "/a".
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const std::string& s : parts) out += "/" + s;
    return out.empty() ? "/" : out;
}

std::string eng_dirname(const std::string& path)
{
    const size_t k = path.rfind('/');
    if (k == std::string::npos) return ".";
    if (k == 0) return "/";
    return path.substr(0, k);
}

std::string eng_basename(const std::string& path)
{
    const size_t k = path.rfind('/');
    return k == std::string::npos ? path : path.substr(k + 1);
}

std::string eng_join(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The result holds no raw tab or line break, and eng_unescape restores the value exactly. The
// backslash is escaped too, or a literal backslash followed by n would come back as a newline.
std::string eng_escape(const std::string& v)
{
    std::string s;
    for (char c : v) {
        switch (c) {
        case '\\': s += "\\\\"; break;
        case '\t': s += "\\t"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        default: s.push_back(c);
        }
    }
    return s;
}

std::string eng_unescape(const std::string& v)
{
    std::string s;
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            // Stepping past the escaped character keeps the second backslash of a pair from
            // opening another escape. A character other than t, n or r stands for itself; a lone
            // backslash at the end is kept.
            const char c = v[++i];
            s.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c);
        } else {
            s.push_back(v[i]);
        }
    }
    return s;
}

bool eng_relative(const std::string& path, const std::string& root, std::string* rel)
{
    if (root == "/") {
        if (path.size() < 2 || path[0] != '/') return false;
        *rel = path.substr(1);
        return true;
    }
    // The slash check keeps "/ab" from counting as below "/a". The root itself is not below
    // itself, and *rel is left alone on failure.
    if (path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/') {
        *rel = path.substr(root.size() + 1);
        return true;
    }
    return false;
}

bool eng_make_folders(const std::string& folder, std::string* reason)
{
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        *reason = folder + ": not a folder";
        return false;
    }
    if (folder != "/" && folder != ".") {
        // Parents are made first; the recursion ends at a folder that exists, or at "/" or ".".
        if (!eng_make_folders(eng_dirname(folder), reason)) return false;
    }
    // Another process may create the folder between the stat and the mkdir, so EEXIST is no
    // failure here. The stat after it tells a folder from some other file of that name.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        *reason = folder + ": cannot create: " + eng_errno_text(errno);
        return false;
    }
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *reason = folder + ": not a folder";
        return false;
    }
    return true;
}

static void id_of(const struct stat& st, eng_file_id* id)
{
    id->size = static_cast<int64_t>(st.st_size);
    id->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id->ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    id->ino = static_cast<uint64_t>(st.st_ino);
}

bool eng_stat_id(const std::string& path, eng_file_id* id, bool* is_folder, int* err_no)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (err_no) *err_no = errno;
        return false;
    }
    id_of(st, id);
    if (is_folder) *is_folder = S_ISDIR(st.st_mode);
    return true;
}

void eng_fstat_id(int fd, eng_file_id* id)
{
    struct stat st;
    // A failed fstat gives size -1, which matches no text length, so eng_write_files rejects the
    // file.
    if (fstat(fd, &st) == 0) {
        id_of(st, id);
    } else {
        *id = eng_file_id{-1, 0, 0, 0};
    }
}

bool eng_same_id(const eng_file_id& a, const eng_file_id& b)
{
    return a.size == b.size && a.mtime_ns == b.mtime_ns && a.ctime_ns == b.ctime_ns && a.ino == b.ino;
}

// Eight bytes at a time: xor, multiply by an odd constant, fold the high
// half down; the length and a final mix close it.
static inline uint64_t mix(uint64_t h)
{
    // The shift-xor and the odd multiplication can each be undone, so different inputs stay
    // different.
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    return h;
}

uint64_t eng_digest(const void* data, size_t n, uint64_t seed)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint64_t h = seed ^ 0x9e3779b97f4a7c15ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
    }
    uint64_t w = 0;
    memcpy(&w, p + i, n - i);
    // The tail is padded with zeros, so the length must tell equal words apart: the byte 0x41
    // alone puts 1 in the top byte, 0x41 0x00 puts 2.
    h = (h ^ w ^ (static_cast<uint64_t>(n) << 56)) * 0xc4ceb9fe1a85ec53ull;
    return mix(h);
}

uint64_t eng_digest_all(const void* data, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint64_t h = 0;
    size_t i = 0;
    // The body runs once even for n = 0, so an empty text still gets a digest of zero bytes.
    do {
        const size_t k = n - i < eng_digest_block ? n - i : eng_digest_block;
        h = eng_digest(p + i, k, h);
        i += k;
    } while (i < n);
    return h;
}

bool eng_digest_fd(int fd, uint64_t* digest)
{
    // Whole blocks (the last one short), as eng_digest_all splits a text.
    // The block is not cleared: every byte digested is read first.
    std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[eng_digest_block]);
    if (!buf) {
        errno = ENOMEM;
        return false;
    }
    uint64_t h = 0;
    off_t at = 0;
    for (bool first = true;; first = false) {
        size_t have = 0;
        // pread may return less than asked, so the block is filled until full or at the end of the
        // file. Digesting a short read as a block would shift the boundaries and change the
        // result.
        while (have < eng_digest_block) {
            const ssize_t k = pread(fd, buf.get() + have, eng_digest_block - have, at + static_cast<off_t>(have));
            if (k < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (k == 0) break;
            have += static_cast<size_t>(k);
        }
        // A file that is an exact multiple of the block ends on an empty read, which must not be
        // digested. An empty file is digested once, as in eng_digest_all.
        if (have == 0 && !first) break;
        h = eng_digest(buf.get(), have, h);
        at += static_cast<off_t>(have);
        if (have < eng_digest_block) break;
    }
    *digest = h;
    return true;
}

bool eng_digest_file(const std::string& path, uint64_t* digest)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = eng_digest_fd(fd, digest);
    close(fd);
    return ok;
}

// The monotonic clock has no fixed origin, so only differences between two calls mean anything.
double eng_now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}
