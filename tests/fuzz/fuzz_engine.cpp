// libFuzzer targets over the file engine's readers of outside input, one per
// LAGKIT_FUZZ_ENGINE: "records" (a line of the resume journal: parsed, and a
// parsed record written and parsed again to the same fields), "list" (a
// --list file) and "audio" (a recording, through libsndfile, into the
// tracker's layout). A damaged input must be refused or read, never crash.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "records.h"

// The bytes as a file: a memory file, named through /proc.
static std::string as_file(const uint8_t* data, size_t size, int* fd)
{
    *fd = memfd_create("lagkit-fuzz", 0);
    if (*fd < 0) abort();
    if (size && write(*fd, data, size) != static_cast<ssize_t>(size)) abort();
    return "/proc/self/fd/" + std::to_string(*fd);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (strcmp(LAGKIT_FUZZ_ENGINE, "records") == 0) {
        eng_record r;
        if (eng_record_parse(text, &r)) {
            std::string line = eng_record_line(r);
            line.pop_back(); // its newline
            eng_record again;
            if (!eng_record_parse(line, &again) || again.output != r.output || again.input != r.input ||
                again.key != r.key || again.outs.size() != r.outs.size() || again.in_digest != r.in_digest)
                abort();
        }
    } else if (strcmp(LAGKIT_FUZZ_ENGINE, "list") == 0) {
        int fd;
        const std::string path = as_file(data, size, &fd);
        std::vector<std::string> names;
        lk_error err;
        if (eng_read_list(path.c_str(), "--list", &names, &err))
            for (const std::string& n : names)
                if (n.empty() || n.find('\n') != std::string::npos) abort();
        close(fd);
    } else {
        int fd;
        const std::string path = as_file(data, size, &fd);
        eng_audio a;
        std::string why;
        if (eng_audio_read(path, true, &a, &why)) {
            const lk_signal s = eng_audio_signal(&a);
            if (s.n < 1 || s.nch < 1 || !s.data) abort();
            eng_audio_free(&a);
        }
        close(fd);
    }
    return 0;
}
