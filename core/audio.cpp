// Recordings read with libsndfile: every channel, interleaved, in the
// sample type that holds the file's samples exactly (16-bit and narrower
// as int16, 24- and 32-bit integers as int32, floats and decoded lossy
// formats as single, doubles as double), read straight into one buffer
// that the tracker takes as it is. A file of ordinary size is read into
// memory with one read and decoded from there (its digest taken from the
// same bytes), instead of libsndfile's many small reads and seeks and a
// second pass for the digest.
#include "engine_util.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <sndfile.h>

// The type that holds every sample of this subformat exactly.
static lk_type type_of(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_DWVW_12:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DPCM_8:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_ALAC_16:
        return lk_int16;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_ALAC_32:
        return lk_int32;
    case SF_FORMAT_DOUBLE:
        return lk_double;
    default:
        return lk_single; // float, and the lossy decoders, which decode to float
    }
}

static size_t size_of(lk_type t)
{
    switch (t) {
    case lk_int16: return 2;
    case lk_int32:
    case lk_single: return 4;
    default: return 8;
    }
}

static sf_count_t read_frames(SNDFILE* sf, lk_type t, void* at, sf_count_t frames)
{
    switch (t) {
    case lk_int16: return sf_readf_short(sf, static_cast<short*>(at), frames);
    case lk_int32: return sf_readf_int(sf, static_cast<int*>(at), frames);
    case lk_single: return sf_readf_float(sf, static_cast<float*>(at), frames);
    default: return sf_readf_double(sf, static_cast<double*>(at), frames);
    }
}

// Opens path on a descriptor of our own (so that its identity is that of the
// file read), libsndfile on it.
static SNDFILE* open_sound(const std::string& path, int* fd, SF_INFO* info, std::string* reason)
{
    *fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (*fd < 0) {
        *reason = "cannot read: " + eng_errno_text(errno);
        return NULL;
    }
    memset(info, 0, sizeof *info);
    SNDFILE* sf = sf_open_fd(*fd, SFM_READ, info, 0);
    if (!sf) {
        *reason = std::string("cannot read: ") + sf_strerror(NULL);
        close(*fd);
        *fd = -1;
        return NULL;
    }
    if (info->channels < 1 || !(info->samplerate > 0)) {
        *reason = "cannot read: no channels or no sampling rate";
        sf_close(sf);
        close(*fd);
        *fd = -1;
        return NULL;
    }
    return sf;
}

bool eng_audio_probe(const std::string& path, eng_audio* a, std::string* reason)
{
    memset(a, 0, sizeof *a);
    int fd;
    SF_INFO info;
    SNDFILE* sf = open_sound(path, &fd, &info, reason);
    if (!sf) return false;
    eng_fstat_id(fd, &a->id);
    a->nch = info.channels;
    a->rate = info.samplerate;
    a->n = (info.frames >= 0 && info.frames < SF_COUNT_MAX) ? info.frames : -1;
    a->type = type_of(info.format);
    sf_close(sf);
    close(fd);
    return true;
}

// A file's bytes in memory as libsndfile's virtual file.
struct mem_file {
    const unsigned char* p;
    sf_count_t n, at;
};

static sf_count_t mem_length(void* u) { return static_cast<mem_file*>(u)->n; }

static sf_count_t mem_seek(sf_count_t offset, int whence, void* u)
{
    mem_file* m = static_cast<mem_file*>(u);
    const sf_count_t from = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->n : 0;
    if ((offset < 0 && from + offset < 0) || (offset > 0 && offset > SF_COUNT_MAX - from)) return -1;
    m->at = from + offset;
    return m->at;
}

static sf_count_t mem_read(void* to, sf_count_t count, void* u)
{
    mem_file* m = static_cast<mem_file*>(u);
    if (count <= 0 || m->at >= m->n) return 0;
    const sf_count_t k = count < m->n - m->at ? count : m->n - m->at;
    memcpy(to, m->p + m->at, static_cast<size_t>(k));
    m->at += k;
    return k;
}

static sf_count_t mem_write(const void*, sf_count_t, void*) { return 0; }

static sf_count_t mem_tell(void* u) { return static_cast<mem_file*>(u)->at; }

/* Files up to this size are read whole into memory first. */
static const int64_t mem_read_limit = int64_t(64) << 20;

// Reads up to n bytes of fd from its start into p; the count read, or -1.
static int64_t read_whole(int fd, unsigned char* p, int64_t n)
{
    int64_t have = 0;
    while (have < n) {
        const ssize_t k = pread(fd, p + have, static_cast<size_t>(n - have), static_cast<off_t>(have));
        if (k < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (k == 0) break;
        have += k;
    }
    return have;
}

bool eng_audio_read(const std::string& path, bool digest, eng_audio* a, std::string* reason)
{
    memset(a, 0, sizeof *a);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = "cannot read: " + eng_errno_text(errno);
        return false;
    }
    eng_fstat_id(fd, &a->id);
    // The bytes in memory where the file is of ordinary size.
    unsigned char* bytes = NULL;
    mem_file mem = {NULL, 0, 0};
    if (a->id.size >= 0 && a->id.size <= mem_read_limit) {
        bytes = static_cast<unsigned char*>(malloc(a->id.size > 0 ? static_cast<size_t>(a->id.size) : 1));
        if (bytes) {
            const int64_t got = read_whole(fd, bytes, a->id.size);
            if (got < 0) {
                *reason = "cannot read: " + eng_errno_text(errno);
                free(bytes);
                close(fd);
                return false;
            }
            mem.p = bytes;
            mem.n = got;
            if (digest) a->digest = eng_digest_all(bytes, static_cast<size_t>(got));
        }
    }
    SF_INFO info;
    memset(&info, 0, sizeof info);
    SNDFILE* sf;
    if (bytes) {
        SF_VIRTUAL_IO io = {mem_length, mem_seek, mem_read, mem_write, mem_tell};
        sf = sf_open_virtual(&io, SFM_READ, &info, &mem);
    } else {
        sf = sf_open_fd(fd, SFM_READ, &info, 0);
    }
    if (!sf) {
        *reason = std::string("cannot read: ") + sf_strerror(NULL);
        free(bytes);
        close(fd);
        return false;
    }
    if (info.channels < 1 || !(info.samplerate > 0)) {
        *reason = "cannot read: no channels or no sampling rate";
        sf_close(sf);
        free(bytes);
        close(fd);
        return false;
    }
    a->nch = info.channels;
    a->rate = info.samplerate;
    a->type = type_of(info.format);
    const size_t frame_bytes = size_of(a->type) * static_cast<size_t>(a->nch);

    // The header's count where it gives one (a few more frames asked for, to
    // see the end), grown by half while a decoder gives more.
    sf_count_t cap = (info.frames > 0 && info.frames < SF_COUNT_MAX) ? info.frames + 1 : 65536;
    sf_count_t n = 0;
    unsigned char* data = NULL;
    bool ok = true;
    for (;;) {
        if (static_cast<uint64_t>(cap) > SIZE_MAX / frame_bytes) {
            *reason = "cannot read: too large for this machine";
            ok = false;
            break;
        }
        unsigned char* grown = static_cast<unsigned char*>(realloc(data, static_cast<size_t>(cap) * frame_bytes));
        if (!grown) {
            *reason = "cannot read: not enough memory";
            ok = false;
            break;
        }
        data = grown;
        const sf_count_t want = cap - n;
        const sf_count_t got = read_frames(sf, a->type, data + static_cast<size_t>(n) * frame_bytes, want);
        if (got < 0) {
            *reason = std::string("cannot read: ") + sf_strerror(sf);
            ok = false;
            break;
        }
        n += got;
        if (got < want) break;
        cap += cap / 2 + 1;
    }
    if (ok && sf_error(sf) != SF_ERR_NO_ERROR) {
        *reason = std::string("cannot read: ") + sf_strerror(sf);
        ok = false;
    }
    sf_close(sf);
    free(bytes);
    if (ok && digest && !mem.p && !eng_digest_fd(fd, &a->digest)) {
        *reason = "cannot read: " + eng_errno_text(errno);
        ok = false;
    }
    close(fd);
    if (ok && n == 0) {
        *reason = "no samples";
        ok = false;
    }
    if (!ok) {
        free(data);
        return false;
    }
    a->data = data;
    a->n = n;
    return true;
}

void eng_audio_free(eng_audio* a)
{
    free(a->data);
    a->data = NULL;
}

lk_signal eng_audio_signal(const eng_audio* a)
{
    lk_signal s;
    s.data = a->data;
    s.type = a->type;
    s.n = a->n;
    s.nch = a->nch;
    s.sample_stride = a->nch;
    s.channel_stride = 1;
    return s;
}
