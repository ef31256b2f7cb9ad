// The limits of one core that the kernels are measured against. Each is the
// best this core does for one kind of work, written as its tightest loop:
// AVX2 paths use target attributes, so this file needs no -march flag.
#include "bench.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <memory>

namespace {

#define AVX2 __attribute__((target("avx2")))

const int l1 = 2048; // doubles per array that stays in the L1 cache

// s = s + a[i]: each add waits for the one before.
double add_chain(const double* a, int n)
{
    double s = 0;
    for (int i = 0; i < n; i++) s += a[i];
    return s;
}

// The running-sum chain of a window of k: T = S + e; out = T; S = T - old.
void running_chain(const double* x, double* out, int n, int k)
{
    double s = 0;
    for (int i = 0; i + k <= n; i++) {
        const double t = s + x[i + k - 1];
        out[i] = t;
        s = t - x[i];
    }
}

// Independent (x - y)^2 sums, scalar: 8 sums in flight, one x against 8 y.
void squares_scalar(const double* x, const double* y, int n, double* out)
{
    __m128d s[8];
    for (int a = 0; a < 8; a++) s[a] = _mm_setzero_pd();
    for (int k = 0; k < n; k++) {
        const __m128d p = _mm_load_sd(x + k);
        for (int a = 0; a < 8; a++) {
            const __m128d d = _mm_sub_sd(p, _mm_load_sd(y + k + a));
            s[a] = _mm_add_sd(s[a], _mm_mul_sd(d, d));
        }
    }
    for (int a = 0; a < 8; a++) out[a] = _mm_cvtsd_f64(s[a]);
}

// Independent (x - y)^2 sums, AVX2: one broadcast of x against 4 unaligned
// loads of y, for two x rows at once: 8 vector sums, 32 terms per k.
AVX2 void squares_broadcast(const double* x0, const double* x1, const double* y, int n, double* out)
{
    __m256d a[4], b[4];
    for (int q = 0; q < 4; q++) a[q] = b[q] = _mm256_setzero_pd();
    for (int k = 0; k < n; k++) {
        const __m256d p0 = _mm256_broadcast_sd(x0 + k);
        const __m256d p1 = _mm256_broadcast_sd(x1 + k);
        for (int q = 0; q < 4; q++) {
            const __m256d v = _mm256_loadu_pd(y + k + 4 * q);
            const __m256d d0 = _mm256_sub_pd(p0, v);
            const __m256d d1 = _mm256_sub_pd(p1, v);
            a[q] = _mm256_add_pd(a[q], _mm256_mul_pd(d0, d0));
            b[q] = _mm256_add_pd(b[q], _mm256_mul_pd(d1, d1));
        }
    }
    for (int q = 0; q < 4; q++) {
        _mm256_storeu_pd(out + 4 * q, a[q]);
        _mm256_storeu_pd(out + 16 + 4 * q, b[q]);
    }
}

// out[i] = a[i] / b[i], four at a time.
AVX2 void divide(const double* a, const double* b, double* out, int n)
{
    for (int i = 0; i + 4 <= n; i += 4)
        _mm256_storeu_pd(out + i, _mm256_div_pd(_mm256_loadu_pd(a + i), _mm256_loadu_pd(b + i)));
}

// x[i] = x[i] + 0 in place: every byte read once and written once.
AVX2 void stream_in_place(double* x, size_t n)
{
    const __m256d z = _mm256_setzero_pd();
    for (size_t i = 0; i + 8 <= n; i += 8) {
        _mm256_storeu_pd(x + i, _mm256_add_pd(_mm256_loadu_pd(x + i), z));
        _mm256_storeu_pd(x + i + 4, _mm256_add_pd(_mm256_loadu_pd(x + i + 4), z));
    }
}

using Buf = std::shared_ptr<std::vector<double>>;

Buf buffer(size_t n)
{
    auto b = std::make_shared<std::vector<double>>(bench::audio(n));
    for (double& v : *b) v += 2; // keeps divisors away from 0
    return b;
}

const int reps = 64; // passes over the L1 arrays per timed call

const bool registered = [] {
    bench::add_limit({"dependent add", "chain of adds", double(l1) * reps, "adds/ns", [] {
        Buf a = buffer(l1);
        return std::function<void()>([a] {
            for (int r = 0; r < reps; r++) benchmark::DoNotOptimize(add_chain(a->data(), l1));
        });
    }});
    bench::add_limit({"running-sum chain", "T = S + e; S = T - old", double(l1 - 31) * reps, "elements/ns", [] {
        Buf a = buffer(l1), o = buffer(l1);
        return std::function<void()>([a, o] {
            for (int r = 0; r < reps; r++) {
                running_chain(a->data(), o->data(), l1, 32);
                benchmark::ClobberMemory();
            }
        });
    }});
    bench::add_limit({"(x-y)^2 scalar", "8 sums in flight", double(l1) * 8 * reps, "terms/ns", [] {
        Buf a = buffer(l1 + 8), o = buffer(8);
        return std::function<void()>([a, o] {
            for (int r = 0; r < reps; r++) {
                squares_scalar(a->data(), a->data() + 1, l1, o->data());
                benchmark::ClobberMemory();
            }
        });
    }});
    bench::add_limit({"(x-y)^2 AVX2 broadcast", "2 x 4 vectors in flight", double(l1) * 32 * reps, "terms/ns", [] {
        Buf a = buffer(2 * l1 + 16), o = buffer(32);
        return std::function<void()>([a, o] {
            for (int r = 0; r < reps; r++) {
                squares_broadcast(a->data(), a->data() + l1, a->data() + 3, l1, o->data());
                benchmark::ClobberMemory();
            }
        });
    }});
    bench::add_limit({"AVX2 division", "a[i] / b[i]", double(l1) * reps, "divisions/ns", [] {
        Buf a = buffer(l1), b = buffer(l1), o = buffer(l1);
        return std::function<void()>([a, b, o] {
            for (int r = 0; r < reps; r++) {
                divide(a->data(), b->data(), o->data(), l1);
                benchmark::ClobberMemory();
            }
        });
    }});
    // Array bytes per second, each byte counted once though it is read and
    // written: the unit the in-place kernels report in.
    const size_t l3 = size_t(1) << 20, mem = size_t(1) << 27; // 8 MB, 1 GB
    bench::add_limit({"in-place stream, L3", "8 MB", double(l3) * 8, "GB/s", [l3] {
        Buf a = buffer(l3);
        return std::function<void()>([a, l3] { stream_in_place(a->data(), l3); });
    }});
    bench::add_limit({"in-place stream, memory", "1 GB", double(mem) * 8, "GB/s", [mem] {
        Buf a = std::make_shared<std::vector<double>>(mem, 1.0);
        return std::function<void()>([a, mem] { stream_in_place(a->data(), mem); });
    }});
    return true;
}();

} // namespace
