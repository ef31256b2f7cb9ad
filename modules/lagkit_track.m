% LAGKIT_TRACK  Fundamental frequency, aperiodicity and voicing, frame by frame.
%
%   [f0, ap, t, pv] = lagkit_track(x, fs)
%   [f0, ap, t, pv] = lagkit_track(x, fs, 'Name', value, ...)
%
%   x    the signal: a real numeric vector, or a matrix with one channel per
%        column (any numeric class). Each channel is tracked on its own.
%   fs   its sampling rate in Hz, finite and positive.
%   f0   fundamental frequency in Hz: one row per frame, one column per
%        channel; NaN where the frame is judged unvoiced. Always within
%        [Lowest, Highest].
%   ap   aperiodicity, the same shape: the normalised difference at the
%        frame's best period, near 0 for a strictly periodic frame, near 1
%        for noise, 1 for silence; NaN for frames whose window or lags reach
%        a NaN or Inf sample.
%   t    time of each frame in seconds: one column shared by all channels.
%   pv   voicing probability, the shape of f0, in [0, 1]; f0 is given where
%        pv >= Voicing.
%
%   Options (name, default):
%     'Lowest'   50      lowest fundamental searched for, in Hz (> 0)
%     'Highest'  1000    highest fundamental, in Hz (> Lowest, <= fs/2);
%                        the default is lowered to fs/2 at rates below 2000
%     'Hop'      0.005   frame step in seconds, rounded to whole samples
%     'Window'   []      window in seconds, rounded to whole samples (to
%                        whole hops in the coarse pass); default 1.5 / Lowest
%     'Voicing'  0.7     a frame is voiced where pv >= Voicing (0 to 1)
%
%   Frame j (from 0) is centred on sample c0 + j*hop (t is that over fs);
%   the first centre c0 is the first whose analysis fits in the signal,
%   and frames continue while it does. The difference of a frame at lag L
%   compares a window of its samples with the same window L later, the
%   pair centred on the frame:
%     d(L) = sum over the window of (x(k) - x(k+L))^2,
%   normalised by the power of both, p(L) = sum of x(k)^2 + x(k+L)^2;
%   d(L)/p(L) is 0 for a periodic frame at its period and about 1 for
%   noise. Every window is summed on its own, so a frame depends only on
%   the samples its window and lags reach.
%
%   The search runs in two passes. The coarse pass looks at every lag
%   between the periods of Highest and Lowest on the signal low-pass
%   filtered and decimated to at least 6 kHz and 6 * Highest (no decimation
%   at 8 kHz; 6300 Hz from 44.1 kHz), where whole-lag steps are fine enough
%   to find every dip and a window costs a fraction of the full-rate work.
%   It measures d/p over the whole window and, where that has no dip below
%   0.3, over its middle third (a short window, which still sees one
%   period where f0 moves too fast for the whole window); each frame keeps its 8 best dips of both, refined
%   between lags and within [Lowest, Highest], as period candidates, the
%   short window's at a small cost. The track is the best path through the
%   candidates and an unvoiced state over all frames (dynamic programming):
%   deep dips score, a small cost per octave favours the shorter of
%   near-equal periods, changes of voicing cost, and so does a change of
%   log-period between frames beyond what a glide of 15 octaves per second
%   makes (a fast glide is followed, an octave jump is not); frames more
%   than 12 dB below the recording's loud parts (the level exceeded by 5 %
%   of frames), and frames whose centre (the short window) is more than
%   6 dB below the loudest centre within 0.08 s, lean to unvoiced. pv is a calibrated function of how much
%   better the best voiced path through a frame scores than the best
%   unvoiced one: the share of frames that were voiced among those of the
%   same margin on the calibration signals of the accuracy harness. The
%   fine pass then measures the difference at full rate at 5 lags around
%   the chosen candidate only, and refines the period between samples with
%   a parabola (keeping the candidate's period where that would leave the
%   range); ap is d/p there.
%
%   A frame whose analysis reaches a NaN or Inf sample (about half a window
%   and half the longest period from its centre, a hop more at most) is
%   unvoiced, with ap NaN and pv 0; other frames keep their candidates and
%   ap exactly, the path may change only near the gap (within 3 frames in
%   tests), and non-finite samples count in no level. Long recordings are
%   analysed in chunks of frames, so memory beyond the outputs stays
%   bounded; long recordings are shared among several threads (the
%   environment variable LAGKIT_THREADS sets how many), with the same
%   results.
%
%   Needs only its compiled file (lagkit_track.mex, or lagkit_track with
%   the platform's MEX extension) on the path.
%
%   Example:
%     fs = 16000; t = (0:fs-1)' / fs;
%     x = sin(2*pi*220*t) + 0.5*sin(2*pi*440*t);
%     [f0, ap, tt, pv] = lagkit_track(x, fs);
%     plot(tt, f0)
%
%   See also lagkit, lagkit_demo, framediff, framepath.
