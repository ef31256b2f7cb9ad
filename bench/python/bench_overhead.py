"""What a call of lagkit.track costs beyond the core's own work, and how two
Python threads track at once. Not a test; prints figures.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/bench_overhead.py [repeats [long_repeats]]

For a 1 s and a 600 s signal at 44.1 kHz (float64 and int16), calls of
lagkit.track alternate with calls of the core's lk_track on the same
samples and options in this process (lagkit._lagkit.time_core, outputs made
once), with the same thread count (LAGKIT_THREADS: 1, then every core).
The overhead is the difference of the medians (and of the minima,
less disturbed by other work on the machine). Then two signals of 300 s
tracked one after the other and in two threads, one core thread each."""

import os
import platform
import statistics
import sys
import threading
import time

import numpy as np

import lagkit
from lagkit import _lagkit


def speechlike(fs, seconds, seed=1):
    rng = np.random.default_rng(seed)
    n = int(round(seconds * fs))
    t = np.arange(n) / fs
    f0 = 120 + 40 * np.sin(2 * np.pi * 0.7 * t)
    phase = 2 * np.pi * np.cumsum(f0) / fs
    x = sum(np.sin(k * phase) / k for k in range(1, 6))
    x = x * (0.2 + 0.8 * (np.sin(2 * np.pi * 1.3 * t) > -0.4))
    return x + 0.02 * rng.standard_normal(n)


def machine():
    model = ""
    try:
        with open("/proc/cpuinfo") as f:
            model = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return "%s, %d cores available, load %s" % (model or platform.processor(), len(os.sched_getaffinity(0)),
                                                 " ".join("%.2f" % v for v in os.getloadavg()))


def overhead(x, fs, repeats):
    py, core = [], []
    lagkit.track(x, fs)
    for r in range(repeats):
        # Each goes first in every other pair.
        if r % 2:
            core += _lagkit.time_core(x, fs, {}, 1)
        t0 = time.perf_counter()
        lagkit.track(x, fs)
        py.append(time.perf_counter() - t0)
        if not r % 2:
            core += _lagkit.time_core(x, fs, {}, 1)
    return statistics.median(py), statistics.median(core), min(py), min(core)


def two_threads(fs):
    ratios = []
    os.environ["LAGKIT_THREADS"] = "1"
    signals = [speechlike(fs, 300, seed=s) for s in (1, 2)]
    # The process's CPU time over the wall time tells how many threads ran
    # at once on average: at most 1 where the GIL is held throughout.
    busy = []
    for _ in range(7):
        t0, c0 = time.perf_counter(), time.process_time()
        for s in signals:
            lagkit.track(s, fs)
        serial, serial_cpu = time.perf_counter() - t0, time.process_time() - c0
        threads = [threading.Thread(target=lagkit.track, args=(s, fs)) for s in signals]
        t0, c0 = time.perf_counter(), time.process_time()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        both, both_cpu = time.perf_counter() - t0, time.process_time() - c0
        ratios.append(both / serial)
        busy.append(both_cpu / both)
        print("two 300 s signals, one core thread each: one after the other %.3f s (CPU/wall %.2f), "
              "two Python threads %.3f s (CPU/wall %.2f): %.2f" % (serial, serial_cpu / serial, both,
                                                                   both_cpu / both, both / serial))
    print("two threads / one after the other: median %.2f, best %.2f; CPU/wall of two threads: median %.2f"
          % (statistics.median(ratios), min(ratios), statistics.median(busy)))


def main():
    if "--threads-only" in sys.argv:
        sys.argv.remove("--threads-only")
        return two_threads(44100)
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 21
    long_repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    fs = 44100
    print("lagkit %s, Python %s, numpy %s" % (lagkit.__version__, platform.python_version(), np.__version__))
    print("machine: %s" % machine())
    print("medians (and minima) of the calls, in ms")
    print("%-7s %-8s %-7s %19s %19s %17s %8s" % ("signal", "dtype", "threads", "Python", "core",
                                                 "overhead", "(median)"))
    for threads in ("1", str(len(os.sched_getaffinity(0)))):
        os.environ["LAGKIT_THREADS"] = threads
        for seconds in (1, 600):
            base = speechlike(fs, seconds)
            for x in (base, np.round(base * 8000).astype(np.int16)):
                n = repeats if seconds == 1 else long_repeats
                p, c, pmin, cmin = overhead(x, fs, n)
                print("%-7s %-8s %-7s %10.3f (%6.3f) %10.3f (%6.3f) %8.3f (%6.3f) %7.2f%%"
                      % ("%d s" % seconds, x.dtype.name, threads, 1e3 * p, 1e3 * pmin, 1e3 * c, 1e3 * cmin,
                         1e3 * (p - c), 1e3 * (pmin - cmin), 100 * (p - c) / c))
    two_threads(fs)
    print("load after: %s" % " ".join("%.2f" % v for v in os.getloadavg()))


if __name__ == "__main__":
    main()
