"""lagkit.track_file and lagkit.track_corpus over the file engine: what is
written equals lagkit.track on the same samples, outputs go where they
should, failures are exceptions (one file) or reasons (a corpus), and a
second run skips what is current."""

import csv
import json
import os
import wave

import numpy as np
import pytest

import lagkit
from conftest import speechlike

pytestmark = pytest.mark.skipif(not hasattr(lagkit, "track_file"),
                                reason="lagkit built without its file engine (libsndfile)")


def write_wav(path, x, fs):
    """int16 samples (one column per channel) as a PCM WAV file."""
    x = np.asarray(x, dtype="<i2")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1 if x.ndim == 1 else x.shape[1])
        w.setsampwidth(2)
        w.setframerate(fs)
        w.writeframes(x.tobytes())


def read_csv(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    return rows[0], np.array([[float(v) if v else np.nan for v in r] for r in rows[1:]])


@pytest.fixture
def stereo(tmp_path):
    x = np.round(np.column_stack([speechlike(16000, 1.5, seed=11), speechlike(16000, 1.5, seed=12)]) * 9000)
    x = x.astype(np.int16)
    path = tmp_path / "stereo.wav"
    write_wav(path, x, 16000)
    return path, x


def test_a_file_holds_what_track_gives(stereo):
    path, x = stereo
    r = lagkit.track_file(path, exact=True, lowest=70)
    assert r.written == [str(path.with_suffix(".csv"))]
    assert (r.rate, r.channels, r.samples) == (16000, 2, len(x))
    want = lagkit.track(x / 32768.0, 16000, lowest=70)
    assert r.frames == len(want.t)
    header, table = read_csv(r.written[0])
    assert header == ["time", "f0_1", "ap_1", "pv_1", "f0_2", "ap_2", "pv_2"]
    got = np.column_stack([table[:, 0]] + [table[:, 1 + 3 * c + k] for c in range(2) for k in range(3)])
    expected = np.column_stack([want.t] + [getattr(want, n)[:, c] for c in range(2) for n in ("f0", "ap", "pv")])
    assert np.array_equal(got, expected, equal_nan=True)


def test_formats_and_output_names(stereo, tmp_path):
    path, x = stereo
    r = lagkit.track_file(path, tmp_path / "out.json")
    with open(r.written[0]) as f:
        doc = json.load(f)
    assert doc["channels"] == 2 and doc["rate"] == 16000 and len(doc["f0"]) == 2
    # One file per channel: _1, _2 before the extension.
    r = lagkit.track_file(path, format="pitchtier")
    assert r.written == [str(tmp_path / "stereo_1.PitchTier"), str(tmp_path / "stereo_2.PitchTier")]
    assert all(os.path.getsize(n) > 0 for n in r.written)
    # The format the output's extension names; bytes and str paths alike.
    r = lagkit.track_file(os.fsencode(str(path)), str(tmp_path / "t.tsv"))
    with open(r.written[0]) as f:
        assert f.readline().split("\t")[0] == "time"


def test_file_errors(stereo, tmp_path):
    path, _ = stereo
    write_wav(tmp_path / "empty.wav", np.zeros(0, dtype=np.int16), 16000)
    write_wav(tmp_path / "short.wav", np.zeros(50, dtype=np.int16), 16000)
    (tmp_path / "noise.wav").write_bytes(b"RIFF not really a wave file")
    cases = [
        ((tmp_path / "missing.wav",), {}, OSError, "in"),
        ((tmp_path / "noise.wav",), {}, OSError, "read"),
        ((path, tmp_path / "no" / "such" / "folder.csv"), {}, OSError, "out"),
        ((path, None, "xml"), {}, ValueError, "format"),
        ((path,), {"hop": 0}, ValueError, "hop"),
        ((path,), {"fmin": 50}, TypeError, "unknownOption"),
        ((tmp_path / "empty.wav",), {}, ValueError, "empty"),
        ((tmp_path / "short.wav",), {}, ValueError, "short"),
    ]
    for args, kw, exc, ident in cases:
        with pytest.raises(exc) as e:
            lagkit.track_file(*args, **kw)
        assert str(e.value).startswith("lagkit.track_file: "), e.value
        assert e.value.identifier == "lagkit:track_file:" + ident, (args, kw, str(e.value))
    assert not (tmp_path / "noise.csv").exists() and not (tmp_path / "short.csv").exists()


def test_a_small_corpus(tmp_path):
    src = tmp_path / "rec"
    (src / "a").mkdir(parents=True)
    (src / "b" / "c").mkdir(parents=True)
    signals = {"a/one.wav": 1, "b/two.wav": 2, "b/c/three.wav": 3}
    for name, seed in signals.items():
        write_wav(src / name, np.round(speechlike(8000, 1.0, seed=seed) * 8000).astype(np.int16), 8000)
    (src / "b" / "broken.wav").write_bytes(b"RIFF\x00\x00")
    out = tmp_path / "tracks"

    r = lagkit.track_corpus(src, out, jobs=2, exact=True, hop=0.01)
    assert (r.done, r.skipped, r.failed) == (3, 0, 1)
    assert os.path.isfile(r.summary)
    by_input = {os.path.relpath(f.input, str(src)): f for f in r.files}
    assert sorted(by_input) == sorted(list(signals) + ["b/broken.wav"])
    assert by_input["b/broken.wav"].status == "failed" and by_input["b/broken.wav"].reason
    for name in signals:
        f = by_input[name]
        assert f.status == "done" and f.output == str(out / name.replace(".wav", ".csv"))
        assert f.seconds == pytest.approx(1.0)
        # The same bytes as track_file writes for that recording alone.
        single = lagkit.track_file(src / name, tmp_path / "single.csv", exact=True, hop=0.01)
        with open(f.output, "rb") as a, open(single.written[0], "rb") as b:
            assert a.read() == b.read(), name

    again = lagkit.track_corpus([src / "a", src / "b"], out, root=src, jobs=1, exact=True, hop=0.01)
    assert (again.done, again.skipped, again.failed) == (0, 3, 1)
    # Other options make every output stale.
    third = lagkit.track_corpus(src, out, exact=True, hop=0.02)
    assert (third.done, third.skipped, third.failed) == (3, 0, 1)


def test_corpus_errors(tmp_path):
    write_wav(tmp_path / "x.wav", np.zeros(8000, dtype=np.int16), 8000)
    for kw, exc, ident in [({"jobs": 0}, ValueError, "jobs"), ({"hop": -1}, ValueError, "hop"),
                           ({"format": "xml"}, ValueError, "format")]:
        with pytest.raises(exc) as e:
            lagkit.track_corpus(tmp_path / "x.wav", tmp_path / "out", **kw)
        assert e.value.identifier == "lagkit:track_corpus:" + ident
    (tmp_path / "file").write_text("")
    with pytest.raises(OSError) as e:
        lagkit.track_corpus(tmp_path / "x.wav", tmp_path / "file")
    assert str(e.value).startswith("lagkit.track_corpus: ")


def interruptible_corpus(tmp_path):
    """200 links to one 60 s recording: a run of many seconds on one
    thread, far longer than the moment an interrupt takes."""
    tone = tmp_path / "tone.wav"
    t = np.arange(60 * 16000) / 16000
    write_wav(tone, np.round(9000 * np.sin(2 * np.pi * 150 * t)).astype(np.int16), 16000)
    src = tmp_path / "rec"
    src.mkdir()
    for k in range(200):
        os.symlink(tone, src / ("t%03d.wav" % k))
    return src


def test_ctrl_c_stops_a_corpus_run_and_the_next_run_resumes(tmp_path):
    # KeyboardInterrupt from Python's own SIGINT handling (interrupt_main
    # is what a Ctrl-C does), sent once the first output exists: the run
    # stops within a moment, leaves no temporary and no summary, and the
    # next call is not stopped by the earlier interrupt and resumes.
    import _thread
    import threading
    import time

    src = interruptible_corpus(tmp_path)
    out = tmp_path / "tracks"
    first = out / "t000.csv"
    sent = []

    def interrupt_when_started():
        t0 = time.monotonic()
        while not first.exists() and time.monotonic() - t0 < 60:
            time.sleep(0.02)
        sent.append(time.monotonic())
        _thread.interrupt_main()

    threading.Thread(target=interrupt_when_started, daemon=True).start()
    with pytest.raises(KeyboardInterrupt):
        lagkit.track_corpus(src, out, jobs=1)
    took = time.monotonic() - sent[0]
    assert took < 3, took
    names = os.listdir(out)
    assert not [n for n in names if n.endswith(".part")]
    assert "lagkit-summary.tsv" not in names
    made = [n for n in names if n.endswith(".csv")]
    assert 1 <= len(made) < 200
    r = lagkit.track_corpus(src, out, jobs=3)
    assert (r.done, r.skipped, r.failed) == (200 - len(made), len(made), 0)
