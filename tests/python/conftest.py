"""Shared pieces of the lagkit Python tests: test signals, and the Octave
face run on the same signals (octave-cli with the compiled lagkit_track of
the build's Octave folder, LAGKIT_OCTAVE_DIR) for comparison."""

import os
import shutil
import subprocess
import wave

import numpy as np

OCTAVE_DIR = os.environ.get("LAGKIT_OCTAVE_DIR", "")
SPEECH_DIR = "/usr/share/asterisk/sounds/en_US_f_Allison"


def pytest_configure(config):
    config.addinivalue_line("markers", "threads: compares wall times of threads (ctest runs it alone)")
    config.addinivalue_line("markers", "install: pip installs from a copy of the source tree")


def speechlike(fs, seconds, seed=1):
    """A voiced phrase of gliding f0 with harmonics, a pause and noise."""
    rng = np.random.default_rng(seed)
    n = int(round(seconds * fs))
    t = np.arange(n) / fs
    f0 = 120 + 40 * np.sin(2 * np.pi * 0.7 * t) + 25 * t / max(seconds, 1e-9)
    phase = 2 * np.pi * np.cumsum(f0) / fs
    x = sum(np.sin(k * phase) / k for k in range(1, 6))
    x = x * (0.2 + 0.8 * (np.sin(2 * np.pi * 1.3 * t) > -0.4))
    x[(t > 0.45 * seconds) & (t < 0.55 * seconds)] = 0
    return x + 0.02 * rng.standard_normal(n)


def read_wav(path):
    """A 16-bit PCM WAV file as (int16 samples, rate), samples x channels
    for more than one channel."""
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2
        x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
        nch = w.getnchannels()
        return (x.reshape(-1, nch) if nch > 1 else x), w.getframerate()


def speech_file():
    path = os.path.join(SPEECH_DIR, "tt-weasels.wav")
    return path if os.path.exists(path) else None


def octave_available():
    return (shutil.which("octave-cli") is not None and OCTAVE_DIR
            and os.path.exists(os.path.join(OCTAVE_DIR, "lagkit_track.mex")))


def _octave_value(v):
    if v is None:
        return "[]"
    v = float(v)
    if np.isnan(v):
        return "NaN"
    if np.isinf(v):
        return "Inf" if v > 0 else "-Inf"
    return "%.17g" % v


_PRECISION = {"float64": "double", "float32": "single", "int8": "int8", "uint8": "uint8",
              "int16": "int16", "uint16": "uint16", "int32": "int32", "uint32": "uint32",
              "int64": "int64", "uint64": "uint64"}


def run_octave(cases, folder):
    """Tracks each case (x, fs, options) with Octave's lagkit_track, in one
    octave-cli. Returns per case a dict of f0, ap, t, pv shaped as
    lagkit.track shapes them, or ("error", identifier, message)."""
    lines = ["addpath('%s');" % OCTAVE_DIR,
             "if exist('lagkit_track') ~= 3, error('lagkit_track in %s is not the compiled gateway'); end" % OCTAVE_DIR]
    for k, (x, fs, opts) in enumerate(cases):
        x = np.asarray(x)
        rows, cols = (x.shape[0], 1) if x.ndim == 1 else x.shape
        prec = _PRECISION[x.dtype.name]
        # Octave reads column after column: x.T in C order.
        np.ascontiguousarray(x.T if x.ndim == 2 else x).astype(x.dtype.newbyteorder("<")).tofile(
            os.path.join(folder, "x%d.bin" % k))
        args = "".join(", '%s', %s" % (name, _octave_value(v)) for name, v in opts.items())
        lines.append(
            "fid = fopen('x{k}.bin', 'r', 'ieee-le'); x = fread(fid, [{r}, {c}], '{p}=>{p}'); fclose(fid);\n"
            "try\n"
            "  [f0, ap, t, pv] = lagkit_track(x, {fs}{args});\n"
            "  fid = fopen('y{k}.bin', 'w', 'ieee-le'); fwrite(fid, [size(f0, 1), size(f0, 2)], 'double');\n"
            "  fwrite(fid, f0, 'double'); fwrite(fid, ap, 'double'); fwrite(fid, t, 'double'); fwrite(fid, pv, 'double'); fclose(fid);\n"
            "catch e\n"
            "  fid = fopen('e{k}.txt', 'w'); fwrite(fid, [e.identifier, char(10), e.message]); fclose(fid);\n"
            "end".format(k=k, r=rows, c=cols, p=prec, fs=_octave_value(fs), args=args))
    script = os.path.join(folder, "run_cases.m")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    subprocess.run(["octave-cli", "--norc", "--no-history", "--quiet", "--eval", "run_cases"],
                   cwd=folder, check=True, timeout=600)
    results = []
    for k, (x, fs, opts) in enumerate(cases):
        err = os.path.join(folder, "e%d.txt" % k)
        if os.path.exists(err):
            with open(err) as f:
                ident, _, message = f.read().partition("\n")
            results.append(("error", ident, message))
            continue
        y = np.fromfile(os.path.join(folder, "y%d.bin" % k), dtype="<f8")
        nf, nch = int(y[0]), int(y[1])
        y = y[2:]
        parts = {}
        for i, name in enumerate(("f0", "ap")):
            parts[name] = y[i * nf * nch:(i + 1) * nf * nch]
        parts["t"] = y[2 * nf * nch:2 * nf * nch + nf]
        parts["pv"] = y[2 * nf * nch + nf:]
        for name in ("f0", "ap", "pv"):
            m = parts[name].reshape((nf, nch), order="F")
            parts[name] = m if np.asarray(x).ndim == 2 else m[:, 0]
        results.append(parts)
    return results


def assert_same_bits(a, b, what=""):
    """Equal shapes, NaN in the same places, every other value bit for bit."""
    a, b = np.asarray(a), np.asarray(b)
    assert a.shape == b.shape, "%s: shapes %s and %s" % (what, a.shape, b.shape)
    assert a.dtype == b.dtype == np.float64, what
    na, nb = np.isnan(a), np.isnan(b)
    assert np.array_equal(na, nb), "%s: NaN at different frames" % what
    differ = a[~na].view(np.uint64) != b[~nb].view(np.uint64)
    assert not differ.any(), "%s: %d values differ, first at %d" % (what, differ.sum(), np.flatnonzero(differ)[0])


def assert_same_track(r, s, what=""):
    for name in ("f0", "ap", "t", "pv"):
        assert_same_bits(getattr(r, name) if hasattr(r, name) else r[name],
                         getattr(s, name) if hasattr(s, name) else s[name], "%s %s" % (what, name))
