// A C++ program that links lagkit's tracker as a library (docs/library.md):
//   g++ -std=c++17 example.cpp $(pkg-config --cflags --libs lagkit)
// Tracks one second of a 200 Hz tone with a few harmonics, sampled at
// 16 kHz, and prints the frames, the voiced frames and their median f0.
#include <lagkit.h>

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

int main(void)
{
    const double fs = 16000;
    std::vector<double> x(16000);
    for (size_t k = 0; k < x.size(); k++) {
        const double t = static_cast<double>(k) / fs;
        x[k] = 0.5 * sin(2 * M_PI * 200 * t) + 0.25 * sin(4 * M_PI * 200 * t) + 0.1 * sin(6 * M_PI * 200 * t);
    }
    lk_options opt;
    lk_default_options(&opt);
    lk_error err;
    if (!lk_set_option(&opt, lk_find_option("lowest", lk_face_python), 75, false, lk_face_python, &err) ||
        !lk_check(static_cast<int64_t>(x.size()), fs, &opt, lk_face_python, &err)) {
        fprintf(stderr, "lagkit %s: %s\n", err.id, err.text);
        return 1;
    }
    const int64_t nf = lk_frame_count(static_cast<int64_t>(x.size()), fs, &opt);
    std::vector<double> f0(nf), ap(nf), t(nf), pv(nf);
    const lk_signal s = {x.data(), lk_double, static_cast<int64_t>(x.size()), 1, 1, static_cast<int64_t>(x.size())};
    if (!lk_track(&s, fs, &opt, 1, f0.data(), ap.data(), t.data(), pv.data(), &err)) {
        fprintf(stderr, "lagkit %s: %s\n", err.id, err.text);
        return 1;
    }
    std::vector<double> voiced;
    for (double f : f0)
        if (!isnan(f)) voiced.push_back(f);
    std::sort(voiced.begin(), voiced.end());
    printf("lagkit %s: %lld frames, %zu voiced, median f0 %.1f Hz\n", lk_version(), static_cast<long long>(nf),
           voiced.size(), voiced.empty() ? NAN : voiced[voiced.size() / 2]);
    return 0;
}
