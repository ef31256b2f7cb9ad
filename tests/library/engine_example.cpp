// A C++ program that links lagkit's file engine (docs/library.md):
//   g++ -std=c++17 engine_example.cpp $(pkg-config --cflags --libs lagkit-engine)
// engine_example RECORDING OUT.csv: tracks one recording into a CSV file.
// engine_example FOLDER OUTDIR: tracks every recording below FOLDER into
// OUTDIR on every core (a rerun skips what is current), and lists failures.
#include <lagkit_engine.h>

#include <stdio.h>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: engine_example RECORDING OUT.csv | engine_example FOLDER OUTDIR\n");
        return 2;
    }
    lk_error err;
    struct stat st;
    if (stat(argv[1], &st) == 0 && S_ISDIR(st.st_mode)) {
        lk_run_options opt;
        lk_default_run_options(&opt); // csv, every core, the tracker's defaults
        const char* inputs[] = {argv[1]};
        opt.inputs = inputs;
        opt.ninputs = 1;
        opt.outdir = argv[2];
        lk_install_signal_cleanup(); // Ctrl-C leaves no temporary behind
        lk_run_result res;
        if (!lk_run(&opt, &res, &err) && res.nfiles == 0) {
            fprintf(stderr, "lagkit %s: %s\n", err.id, err.text);
            return 2;
        }
        for (int64_t i = 0; i < res.nfiles; i++)
            if (res.files[i].status == lk_status_failed) fprintf(stderr, "%s: %s\n", res.files[i].input, res.files[i].reason);
        printf("%lld done, %lld skipped, %lld failed; summary in %s\n", static_cast<long long>(res.done),
               static_cast<long long>(res.skipped), static_cast<long long>(res.failed), res.summary);
        const int status = res.failed ? 1 : 0;
        lk_run_free(&res);
        return status;
    }
    lk_write_options w = {lk_format_csv, false, false};
    lk_options opt;
    lk_default_options(&opt);
    lk_file_info info;
    if (!lk_track_file(argv[1], argv[2], &w, &opt, 0, lk_face_shell, &info, NULL, &err)) {
        fprintf(stderr, "lagkit %s: %s\n", err.id, err.text);
        return 1;
    }
    printf("%s: %lld channel(s) at %g Hz, %lld frames\n", argv[1], static_cast<long long>(info.channels), info.rate,
           static_cast<long long>(info.frames));
    return 0;
}
