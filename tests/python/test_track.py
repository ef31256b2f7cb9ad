"""lagkit.track: the same numbers and errors as Octave's lagkit_track, every
dtype and memory layout read in place, the errors, the help, and the GIL
released while the core works."""

import doctest
import os
import pydoc
import subprocess
import sys
import threading
import time
import tracemalloc

import numpy as np
import pytest

import lagkit
from conftest import (assert_same_bits, assert_same_track, octave_available, read_wav, run_octave,
                      speech_file, speechlike)


def _recorded():
    path = speech_file()
    return read_wav(path) if path else (None, None)


def _with_gap(x):
    x = x.copy()
    x[len(x) // 3:len(x) // 3 + 40] = np.nan
    x[len(x) // 2] = np.inf
    return x


_rec, _rec_fs = _recorded()
_s16 = speechlike(16000, 3.0)

# (name, x, fs, options): tracked by both faces. Those that fail must fail
# alike: the same identifier, the same text after the function's name.
OCTAVE_CASES = [
    ("speech 16 kHz", _s16, 16000, {}),
    ("speech 44.1 kHz float32", speechlike(44100, 2.0, seed=2).astype(np.float32), 44100,
     {"lowest": 70, "highest": 400}),
    ("speech 8 kHz int16", np.round(speechlike(8000, 2.5, seed=3) * 8000).astype(np.int16), 8000,
     {"hop": 0.01, "voicing": 0.3}),
    ("uint8 at 11025 Hz", np.round(128 + 60 * speechlike(11025, 1.5, seed=4)).clip(0, 255).astype(np.uint8),
     11025, {"window": 0.02}),
    ("int32 at 22050 Hz", np.round(speechlike(22050, 1.0, seed=5) * 2e8).astype(np.int32), 22050,
     {"lowest": 100, "window": None}),
    ("two channels", np.column_stack([_s16, speechlike(16000, 3.0, seed=6)]), 16000, {"hop": 0.0025}),
    ("a row", _s16[None, :16000], 16000, {}),
    ("NaN and Inf samples", _with_gap(_s16), 16000, {}),
    ("silence", np.zeros(8000), 8000, {}),
    ("shorter than a window", _s16[:100], 16000, {}),
    ("recorded speech", _rec, _rec_fs, {}),
    ("lowest 0", _s16, 16000, {"lowest": 0}),
    ("lowest negative", _s16, 16000, {"lowest": -1}),
    ("lowest NaN", _s16, 16000, {"lowest": np.nan}),
    ("lowest empty", _s16, 16000, {"lowest": None}),
    ("highest empty", _s16, 16000, {"highest": None}),
    ("lowest too small for memory", _s16, 16000, {"lowest": 1e-5}),
    ("highest above fs/2", _s16, 16000, {"highest": 8001}),
    ("highest below lowest", _s16, 16000, {"lowest": 100, "highest": 90}),
    ("hop 0", _s16, 16000, {"hop": 0}),
    ("hop below a sample", _s16, 16000, {"hop": 1e-5}),
    ("window negative", _s16, 16000, {"window": -0.01}),
    ("window Inf", _s16, 16000, {"window": np.inf}),
    ("voicing above 1", _s16, 16000, {"voicing": 1.5}),
    ("voicing negative", _s16, 16000, {"voicing": -0.1}),
    ("fs 0", _s16, 0, {}),
    ("fs Inf", _s16, np.inf, {}),
    ("fs NaN", _s16, np.nan, {}),
]
OCTAVE_CASES = [c for c in OCTAVE_CASES if c[1] is not None]


@pytest.fixture(scope="module")
def octave_results(tmp_path_factory):
    if not octave_available():
        pytest.skip("no octave-cli, or no compiled lagkit_track in LAGKIT_OCTAVE_DIR (%r)"
                    % os.environ.get("LAGKIT_OCTAVE_DIR", ""))
    folder = str(tmp_path_factory.mktemp("octave"))
    return dict(zip((c[0] for c in OCTAVE_CASES), run_octave([c[1:] for c in OCTAVE_CASES], folder)))


@pytest.mark.parametrize("name,x,fs,opts", OCTAVE_CASES, ids=[c[0] for c in OCTAVE_CASES])
def test_same_as_octave(octave_results, name, x, fs, opts):
    expected = octave_results[name]
    if isinstance(expected, tuple):
        with pytest.raises((ValueError, TypeError, MemoryError)) as e:
            lagkit.track(x, fs, **opts)
        _, ident, message = expected
        assert e.value.identifier == ident
        assert str(e.value).startswith("lagkit.track: ")
        assert message.startswith("lagkit_track: ")
        # The core's text, with the option spelled as each face spells it.
        assert str(e.value)[len("lagkit.track: "):].lower() == message[len("lagkit_track: "):].lower()
    else:
        r = lagkit.track(x, fs, **opts)
        assert_same_track(r, expected, name)
        if len(r.t):
            assert np.isfinite(r.f0).any() or name in ("silence", "shorter than a window")


DTYPES = [np.float64, np.float32, np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64,
          np.uint64]


@pytest.mark.parametrize("dtype", DTYPES, ids=[np.dtype(d).name for d in DTYPES])
def test_every_dtype_as_its_values_in_double(dtype):
    info = np.iinfo(dtype) if np.dtype(dtype).kind in "iu" else None
    x = speechlike(16000, 1.0)
    if info is not None:
        mid = (int(info.max) + int(info.min)) / 2
        x = np.round(mid + x * (int(info.max) - mid) / 2).astype(dtype)
    else:
        x = x.astype(dtype)
    r = lagkit.track(x, 16000)
    assert_same_track(r, lagkit.track(x.astype(np.float64), 16000), np.dtype(dtype).name)
    assert np.isfinite(r.f0).any()


def _layouts():
    """(name, view): views of the same two-channel signal in other layouts."""
    base = np.column_stack([speechlike(16000, 1.0, seed=7), speechlike(16000, 1.0, seed=8)])
    wide = np.zeros((base.shape[0], 5))
    wide[:, 1:3] = base
    rev = np.ascontiguousarray(base[::-1])
    doubled = np.repeat(base, 2, axis=0)
    return base, [
        ("C order", np.ascontiguousarray(base)),
        ("F order", np.asfortranarray(base)),
        ("channels-in-rows array transposed", np.ascontiguousarray(base.T).T),
        ("columns of a wider array", wide[:, 1:3]),
        ("every other row", doubled[::2]),
        ("reversed rows", rev[::-1]),
        ("big-endian", base.astype(">f8")),
    ]


def test_layouts_read_in_place_give_the_same_numbers():
    base, layouts = _layouts()
    want = lagkit.track(base, 16000)
    assert want.f0.shape == (len(want.t), 2) and want.t.shape == (len(want.t),)
    for name, x in layouts:
        assert np.array_equal(x, base), name
        assert_same_track(lagkit.track(x, 16000), want, name)
    # Each column as a 1-D signal, and as a list.
    for c in range(2):
        one = lagkit.track(base[:, c], 16000)
        assert one.f0.shape == (len(want.t),)
        for name in ("f0", "ap", "pv"):
            assert_same_bits(getattr(one, name), getattr(want, name)[:, c], "column %d %s" % (c, name))
    assert_same_track(lagkit.track(list(base[:, 0]), 16000), lagkit.track(base[:, 0], 16000), "list")
    ints = np.round(base * 3000).astype(np.int16)
    assert_same_track(lagkit.track(np.asfortranarray(ints), 16000), lagkit.track(ints, 16000), "int16 F")
    # A single row is one channel, frames x 1 out.
    row = lagkit.track(base[None, :, 0], 16000)
    assert row.f0.shape == (len(want.t), 1)
    assert_same_bits(row.f0[:, 0], want.f0[:, 0], "row")


@pytest.mark.parametrize("shape,f0_shape", [((0,), (0,)), ((0, 3), (0, 3)), ((1, 0), (0, 1)), ((16000, 0), (189, 0)),
                                            ((1, 1), (0, 1)), ((50,), (0,))])
def test_empty_and_short_shapes(shape, f0_shape):
    # As Octave takes them: rows are samples (a single row is one channel),
    # and a matrix is refused only for more columns than rows when it has
    # more than one row.
    r = lagkit.track(np.zeros(shape), 16000)
    assert r.f0.shape == r.ap.shape == r.pv.shape == f0_shape
    assert r.t.shape == f0_shape[:1]


def test_outputs_follow_the_voicing_threshold():
    for voicing in (0.2, 0.5, 0.9):
        r = lagkit.track(_s16, 16000, voicing=voicing)
        assert isinstance(r, lagkit.Track)
        assert all(a.dtype == np.float64 for a in r)
        assert np.array_equal(np.isnan(r.f0), r.pv < voicing)
        assert np.all(np.diff(r.t) > 0)


def test_the_signal_is_not_copied():
    # numpy's allocations are traced; a converted copy of 8 M int16 samples
    # (16 MB as int16, 64 MB as double) would show, the outputs (1600
    # frames) hardly do.
    x = np.zeros((4_000_000, 2), dtype=np.int16)
    x[:, 0] = np.round(1000 * np.sin(2 * np.pi * 150 * np.arange(4_000_000) / 8000))
    tracemalloc.start()
    try:
        r = lagkit.track(x, 8000, hop=0.5)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert r.f0.shape[1] == 2
    assert peak < x.nbytes // 4, "peak of traced allocations %d bytes for a %d-byte signal" % (peak, x.nbytes)


_x = speechlike(8000, 1.0)
ERRORS = [
    # (name, x, fs, options, exception, the message or the part of it to find)
    ("channels in rows", np.zeros((2, 100)), 8000, {}, ValueError,
     "lagkit.track: x has 2 rows and 100 columns; channels go in columns, one row per sample (pass x.T)"),
    ("three dimensions", np.zeros((100, 2, 2)), 8000, {}, ValueError, "got 3 dimensions"),
    ("a scalar", np.float64(1.0), 8000, {}, ValueError, "got 0 dimensions"),
    ("complex", _x.astype(np.complex128), 8000, {}, TypeError, "lagkit.track: x should be real, got complex values"),
    ("objects", np.array([1.0, "a"] * 100, dtype=object), 8000, {}, TypeError, "dtype object"),
    ("booleans", _x > 0, 8000, {}, TypeError, "dtype bool"),
    ("float16", _x.astype(np.float16), 8000, {}, TypeError, "dtype float16"),
    ("texts", np.array(["a"] * 100), 8000, {}, TypeError, "dtype <U1"),
    ("no array", {"a": 1}, 8000, {}, TypeError, "got dtype object"),
    ("fs a text", _x, "8000", {}, TypeError, "lagkit.track: fs should be a finite positive number"),
    ("fs complex", _x, 8000j, {}, TypeError, "fs should be a finite positive number"),
    ("option a text", _x, 8000, {"lowest": "50"}, TypeError,
     "lagkit.track: lowest should be a finite real number, got '50'"),
    ("option a list", _x, 8000, {"hop": [0.01]}, TypeError, "hop should be a finite real number, got a list"),
    ("unknown option", _x, 8000, {"fmin": 50}, TypeError,
     "lagkit.track: unknown option 'fmin'; the options are lowest, highest, hop, window, voicing"),
]
# Every option out of its range, and not a finite number.
for _name, _values in [("lowest", [0, -50, np.nan, np.inf, None]),
                       ("highest", [4001, 40, np.inf, np.nan, None]),
                       ("hop", [0, -0.01, 1e-5, np.nan, np.inf, None]),
                       ("window", [0, -0.01, 1e-5, np.nan, np.inf]),
                       ("voicing", [-0.1, 1.1, np.nan, None])]:
    for _v in _values:
        ERRORS.append(("%s=%r" % (_name, _v), _x, 8000, {_name: _v}, ValueError, _name))


@pytest.mark.parametrize("name,x,fs,opts,exc,text", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors(name, x, fs, opts, exc, text):
    with pytest.raises(exc) as e:
        lagkit.track(x, fs, **opts)
    message = str(e.value)
    assert message.startswith("lagkit.track: ")
    assert text in message
    assert e.value.identifier.startswith("lagkit:track:")


def test_options_are_keywords_only_in_any_case():
    with pytest.raises(TypeError):
        lagkit.track(_x, 8000, 50)
    # Names compare without regard to case, as on every face; None is the
    # default where the table says so (window).
    want = lagkit.track(_x, 8000, lowest=70, window=0.03)
    assert_same_track(lagkit.track(_x, 8000, Lowest=70, WINDOW=0.03), want, "names in other cases")
    assert_same_track(lagkit.track(_x, 8000, window=None), lagkit.track(_x, 8000), "window=None")


def test_an_analysis_larger_than_memory_fails_before_any_work():
    with pytest.raises((MemoryError, ValueError)) as e:
        lagkit.track(np.zeros(16000), 16000, lowest=1e-5)
    assert "lowest" in str(e.value)


def test_help_lists_the_options_of_the_table_and_its_example_runs():
    text = pydoc.render_doc(lagkit.track, renderer=pydoc.plaintext)
    signature = "track(x, fs, *, " + ", ".join(
        "%s=%s" % (o.name, o.default_text if o.default is None else repr(o.default)) for o in lagkit.options) + ")"
    assert signature in text
    assert [o.name for o in lagkit.options] == ["lowest", "highest", "hop", "window", "voicing"]
    words = " ".join(text.split())
    for o in lagkit.options:
        assert " ".join(o.help_line.split()) in words, o.name
        assert o.help_line.startswith(o.name + ": ") and o.help in o.help_line and o.range in o.help_line
    tests = doctest.DocTestFinder().find(lagkit, "lagkit", globs={})
    assert sum(len(t.examples) for t in tests if t.name in ("lagkit", "lagkit.track")) >= 8
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    for t in tests:
        runner.run(t)
    assert runner.failures == 0


def test_threads_give_the_same_numbers():
    signals = [speechlike(16000, 2.0, seed=s) for s in range(6)]
    want = [lagkit.track(x, 16000) for x in signals]
    got = [None] * len(signals)

    def work(i):
        got[i] = lagkit.track(signals[i], 16000)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(signals))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i in range(len(signals)):
        assert_same_track(got[i], want[i], "thread %d" % i)


def test_any_thread_count_gives_the_same_numbers(monkeypatch):
    x = speechlike(44100, 20.0, seed=9)
    monkeypatch.setenv("LAGKIT_THREADS", "1")
    one = lagkit.track(x, 44100)
    monkeypatch.setenv("LAGKIT_THREADS", "4")
    assert_same_track(lagkit.track(x, 44100), one, "4 threads against 1")


@pytest.mark.threads
def test_two_threads_track_at_once(monkeypatch):
    # Each call on one thread of its own: two calls in two Python threads
    # then take about the time of one where the GIL is released, and of two
    # where it is held. The bound is generous; the better of three tries.
    if len(os.sched_getaffinity(0)) < 2:
        pytest.skip("fewer than 2 cores available")
    monkeypatch.setenv("LAGKIT_THREADS", "1")
    x = speechlike(16000, 10.0)
    t0 = time.perf_counter()
    lagkit.track(x, 16000)
    once = time.perf_counter() - t0
    if once < 0.2:
        x = np.tile(x, int(np.ceil(0.2 / max(once, 1e-3))))
    signals = [x, x.copy()]
    ratios = []
    for _ in range(3):
        t0 = time.perf_counter()
        for s in signals:
            lagkit.track(s, 16000)
        serial = time.perf_counter() - t0
        threads = [threading.Thread(target=lagkit.track, args=(s, 16000)) for s in signals]
        t0 = time.perf_counter()
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        ratios.append((time.perf_counter() - t0) / serial)
    print("two threads / one after the other: %s" % ", ".join("%.2f" % r for r in ratios))
    assert min(ratios) < 0.8


def test_the_example_script_tracks_and_plots(tmp_path):
    # examples/python_example.py, as docs/python.md shows it.
    pytest.importorskip("matplotlib")
    wav = speech_file()
    if wav is None:
        pytest.skip("no asterisk voice prompts (Debian asterisk-core-sounds-en-wav)")
    script = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python_example.py")
    picture = str(tmp_path / "example.png")
    out = subprocess.run([sys.executable, script, wav, picture], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, universal_newlines=True)
    assert out.returncode == 0, out.stdout
    assert "voiced, median f0" in out.stdout
    with open(picture, "rb") as f:
        assert f.read(8) == b"\x89PNG\r\n\x1a\n"
