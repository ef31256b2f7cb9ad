"""lagkit: fundamental frequency (f0), aperiodicity and voicing probability,
frame by frame, from numpy arrays.

    >>> import numpy as np, lagkit
    >>> fs = 16000
    >>> x = np.sin(2 * np.pi * 200 * np.arange(fs) / fs)
    >>> f0, ap, t, pv = lagkit.track(x, fs)

lagkit.track is the compiled tracker that lagkit_track is in Octave and
MATLAB and lagkit-track is in the shell: the same core, the same options,
the same numbers bit for bit. lagkit.options lists the options.
"""

import collections
import inspect
import textwrap

from . import _lagkit

__version__ = _lagkit.version

__all__ = ["track", "Track", "options", "Option", "__version__"]

Track = collections.namedtuple("Track", ["f0", "ap", "t", "pv"])
Track.__doc__ = """What lagkit.track returns: f0, ap, t, pv (numpy float64 arrays).

f0  fundamental frequency in Hz, NaN where the frame is unvoiced
ap  aperiodicity: near 0 for a periodic frame, near 1 for noise, 1 for
    silence, NaN where the frame reaches a NaN or Inf sample
t   time of each frame's centre in seconds (1-D, shared by all channels)
pv  voicing probability in [0, 1]; f0 is given where pv >= voicing
f0, ap and pv have one element per frame for a 1-D signal, and frames x
channels for a 2-D one."""

Option = collections.namedtuple(
    "Option", ["name", "type", "default", "default_text", "range", "unit", "help", "empty_is_default",
               "help_line"])
Option.__doc__ = """One option of lagkit.track, from the core's option table:
its keyword, type, default (None where it depends on others), the default
as text, its range and unit as texts, one line of help, whether None
stands for the default, and the help line every face shows for it."""

options = tuple(Option(*row) for row in _lagkit.option_table())


class _Default:
    """A default that depends on other arguments: what help shows for it."""

    def __init__(self, text):
        self.text = text

    def __repr__(self):
        return self.text


def track(x, fs, **opts):
    return Track(*_lagkit.track(x, fs, opts))


def _option_lines():
    lines = []
    for o in options:
        lines += textwrap.wrap(o.help_line, 76, initial_indent="  ", subsequent_indent="      ")
    return "\n".join(lines)


track.__signature__ = inspect.Signature(
    [inspect.Parameter("x", inspect.Parameter.POSITIONAL_OR_KEYWORD),
     inspect.Parameter("fs", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    + [inspect.Parameter(o.name, inspect.Parameter.KEYWORD_ONLY,
                         default=_Default(o.default_text) if o.default is None else o.default)
       for o in options])

track.__doc__ = """Fundamental frequency, aperiodicity and voicing, frame by frame.

f0, ap, t, pv = lagkit.track(x, fs, *, option=value, ...)

x   the signal: a 1-D array, or a 2-D array with one channel per column
    (rows are samples, as in Octave and soundfile); each channel is tracked
    on its own. A single row is one channel. A 2-D array with more columns
    than rows (and more than one row) is refused with a ValueError: that is
    most likely channels in rows, librosa's layout; pass x.T, a view.
    Any real float or integer dtype (float32, float64, int8 to int64,
    uint8 to uint64), read where it lies, in any strides, without a copy.
fs  the sampling rate in Hz.

Options, from the core's table:
%s

Names compare without regard to case. None stands for the default for
%s, and is refused elsewhere.

Returns a Track named tuple (f0, ap, t, pv) of float64 arrays: f0, ap and
pv 1-D (one value per frame) for a 1-D x, frames x channels for a 2-D x;
t 1-D. f0 is NaN where the frame is unvoiced (pv < voicing).

Bad arguments raise ValueError (a value out of range, a wrong shape) or
TypeError (complex, object or other non-numeric data, an unknown keyword),
an analysis too large for this machine's memory MemoryError, each with the
core's text after "lagkit.track: " and the identifier of the Octave face
("lagkit:track:<what>") as the exception's attribute `identifier`.

The GIL is released while the core works, so Python threads track in
parallel. Each call also splits long signals across the machine's cores;
the environment variable LAGKIT_THREADS sets how many threads a call uses.

Example:

    >>> import numpy as np, lagkit
    >>> fs = 16000
    >>> x = np.sin(2 * np.pi * 200 * np.arange(fs) / fs)
    >>> r = lagkit.track(x, fs, lowest=60, highest=500)
    >>> r.f0.shape, round(float(np.nanmedian(r.f0)), 1)
    ((...,), 200.0)
""" % (_option_lines(), ", ".join(o.name for o in options if o.empty_is_default) or "no option")


# ---- Files and corpora, where lagkit was built with its file engine
# (libsndfile): the functions the shell command lagkit-track runs.

if hasattr(_lagkit, "track_file"):
    import os as _os

    FileResult = collections.namedtuple("FileResult", ["written", "rate", "channels", "samples", "frames",
                                                       "seconds"])
    FileResult.__doc__ = """What lagkit.track_file did: the files written, and the recording's
rate (Hz), channels, samples per channel, frames tracked and seconds."""

    FileStatus = collections.namedtuple("FileStatus", ["status", "input", "output", "reason", "seconds"])
    FileStatus.__doc__ = """One recording of a corpus run: status 'done', 'skipped' (its output
was current) or 'failed' (reason says why), its input and output names,
and its seconds of audio."""

    CorpusResult = collections.namedtuple("CorpusResult", ["done", "skipped", "failed", "files", "seconds",
                                                           "wall", "summary"])
    CorpusResult.__doc__ = """What lagkit.track_corpus did: the counts of recordings done, skipped
and failed, one FileStatus per recording (in the order of the list), the
seconds of audio tracked, the run's wall time in seconds, and the summary
table's name."""

    def track_file(path, out=None, format=None, *, exact=False, unvoiced_nan=False, **opts):
        if out is None:
            # Beside the recording, with the format's extension.
            ext = _lagkit.format_extension(format if isinstance(format, str) else "csv") or ".csv"
            out = _os.path.splitext(_os.fsencode(path))[0] + _os.fsencode(ext)
        r = _lagkit.track_file(_os.fsencode(path), _os.fsencode(out), format, bool(exact), bool(unvoiced_nan),
                               opts)
        return FileResult([_os.fsdecode(n) for n in r[0]], *r[1:])

    def track_corpus(inputs, out, jobs=None, *, format=None, exact=False, unvoiced_nan=False, root=None,
                     list=None, summary=None, progress=False, **opts):
        if isinstance(inputs, (str, bytes)) or hasattr(inputs, "__fspath__"):
            inputs = [inputs]
        enc = lambda p: None if p is None else _os.fsencode(p)
        if jobs is None:
            jobs = 0
        elif not isinstance(jobs, int) or isinstance(jobs, bool) or jobs < 1:
            err = ValueError("lagkit.track_corpus: jobs should be a whole number of at least 1, got %r" % (jobs,))
            err.identifier = "lagkit:track_corpus:jobs"
            raise err
        r = _lagkit.track_corpus([_os.fsencode(p) for p in inputs], _os.fsencode(out), jobs, format,
                                 bool(exact), bool(unvoiced_nan), enc(root), enc(list), enc(summary),
                                 bool(progress), opts)
        files = [FileStatus(s, _os.fsdecode(i), _os.fsdecode(o), reason, sec) for s, i, o, reason, sec in r[3]]
        return CorpusResult(r[0], r[1], r[2], files, r[4], r[5], _os.fsdecode(r[6]))

    track_file.__doc__ = """Tracks one recording and writes its track to a file.

lagkit.track_file(path, out=None, format=None, *, exact=False,
                  unvoiced_nan=False, option=value, ...) -> FileResult

Reads the recording at path (WAV, FLAC, Ogg, Opus, MP3, AIFF, whatever
libsndfile reads), tracks every channel as lagkit.track does with the
options given (the same keywords), and writes the track to out: by default
beside the recording, with its name and the format's extension. format is
one of %s; by default the one out's extension names, else csv. exact writes
the shortest digits that read back as the same double (otherwise rounded:
time to the microsecond, f0 to 0.001 Hz, ap and pv to 6 decimals);
unvoiced_nan writes a missing value as NaN in csv and tsv instead of an
empty field. pitchtier and praat-pitch write one file per channel (out
with _1, _2, ... before its extension for several channels).

Each file is written to a temporary name and renamed when complete: a
failure leaves nothing under any output name. Returns FileResult(written,
rate, channels, samples, frames, seconds).

Errors: OSError for a recording that cannot be read or an output that
cannot be written; ValueError for an option out of range, an unknown
format, a recording with no samples or too short for one frame; the text
after "lagkit.track_file: ", the identifier "lagkit:track_file:<what>".

Example:

    r = lagkit.track_file("hello.wav", "hello.csv", lowest=75)
    r.written, r.frames
""" % _lagkit.formats

    track_corpus.__doc__ = """Tracks every recording of a corpus into a folder of tracks.

lagkit.track_corpus(inputs, out, jobs=None, *, format=None, exact=False,
                    unvoiced_nan=False, root=None, list=None, summary=None,
                    progress=False, option=value, ...) -> CorpusResult

inputs is a file or folder, or a list of them: folders are searched
through their subfolders for recordings by extension; files named on their
own are taken whatever their extension. One output per recording goes
under out, in a tree that mirrors the recordings' tree below root (by
default the one folder given, or the deepest folder holding every input).
An output that is current (the same recording, options and lagkit
version) is skipped, so a second call resumes an interrupted one. list
names a file of more paths, one a line; summary the summary table
(default out/lagkit-summary.tsv). jobs is the number of threads in all
(default: every core); progress prints a line per recording on standard
error. format, exact, unvoiced_nan and the tracker's options are those of
track_file.

Every output name is checked before anything is tracked (a collision is an
error naming both). A recording that fails does not stop the run: it is
reported with its reason. Returns CorpusResult(done, skipped, failed,
files, seconds, wall, summary), files a list of FileStatus(status, input,
output, reason, seconds).

Ctrl-C (or any exception a signal handler raises) stops the run within a
moment: files being written are completed, the rest are left for the next
call, no summary is written, and the exception (KeyboardInterrupt) is
raised.

Errors (the run could not start, or its summary could not be written):
OSError for folders and files, ValueError for options; the text after
"lagkit.track_corpus: ", the identifier "lagkit:track_corpus:<what>".

Example:

    r = lagkit.track_corpus("recordings/", "tracks/", format="json")
    print(r.done, r.skipped, r.failed)
    for f in r.files:
        if f.status == "failed":
            print(f.input, f.reason)
"""

    __all__ += ["track_file", "track_corpus", "FileResult", "FileStatus", "CorpusResult"]
