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
    "Option", ["name", "type", "default", "default_text", "range", "unit", "help", "empty_is_default"])
Option.__doc__ = """One option of lagkit.track, from the core's option table:
its keyword, type, default (None where it depends on others), the default
as text, its range and unit as texts, one line of help, and whether None
stands for the default."""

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
    nw = max(len(o.name) for o in options)
    dw = max(len(o.default_text) for o in options)
    width = nw + dw + 6
    lines = []
    for o in options:
        head = "  %-*s  %s" % (nw, o.name, o.default_text)
        text = "%s; %s%s" % (o.help, o.range, ", in " + o.unit if o.unit else "")
        lines += textwrap.wrap(text, 76, initial_indent=head.ljust(width), subsequent_indent=" " * width)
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

Options (keyword, default, help, range and unit), from the core's table:
%s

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
""" % _option_lines()
