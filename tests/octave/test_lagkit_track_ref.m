## The compiled lagkit_track against the Octave tracker it was ported from
## (tests/reference/lagkit_track_ref.m): every output equal bit for bit.
## The core keeps the reference's operation order in every sum, division and
## library call (log, exp, log2, log10, sin, cos from the C library), so no
## tolerance is needed; a difference in one frame is a fault of the port.
## Equal f0 in every frame is the same voicing decision and the same chosen
## candidate.

%!function check_same (x, fs, varargin)
%!  [f1, a1, t1, p1] = lagkit_track (x, fs, varargin{:});
%!  [f2, a2, t2, p2] = lagkit_track_ref (x, fs, varargin{:});
%!  what = sprintf ("%d samples at %g Hz%s", rows (x), fs, sprintf (", %s", cellfun (@num2str, varargin, "uniformoutput", false){:}));
%!  assert (isequal (isnan (f1), isnan (f2)), "%s: voicing differs in %d frames", what, nnz (isnan (f1) != isnan (f2)));
%!  assert (isequaln (f1, f2), "%s: f0 differs in %d frames", what, nnz (f1 != f2));
%!  assert (isequaln (a1, a2), "%s: ap differs in %d frames", what, nnz (a1 != a2));
%!  assert (isequaln (p1, p2), "%s: pv differs in %d frames", what, nnz (p1 != p2));
%!  assert (isequal (t1, t2), "%s: t differs", what);
%!endfunction

## The synthetic speech of the accuracy harness: every kind at three rates,
## clean, in white noise and in babble (about 2 s of each; the first 2.5 s
## of longer ones).
%!test
%! kinds = {"male", "female", "child", "onset", "vibrato", "glide", "h2"};
%! for fs = [8000 16000 44100]
%!   babble = acc_noise ("babble", round (2.5 * fs), fs, 1);
%!   for k = 1:numel (kinds)
%!     [x, truth] = acc_signal (kinds{k}, fs, k);
%!     n = min (rows (x), round (2.5 * fs));
%!     x = x(1:n);
%!     truth = truth(1:n);
%!     check_same (x, fs);
%!     check_same (acc_mix (x, truth, acc_noise ("white", n, fs, k), 5), fs);
%!     check_same (acc_mix (x, truth, babble(1:n), 0), fs);
%!   endfor
%! endfor

## Options, channels, sample classes, gaps and levels as the tracker's own
## tests use them.
%!test
%! fs = 16000;
%! [x, truth] = acc_signal ("female", fs, 3);
%! x = x(1:fs);
%! check_same (x, fs, "Lowest", 75, "Highest", 600);
%! check_same (x, fs, "Hop", 0.01, "Window", 0.03);
%! check_same (x, fs, "Hop", 0.0123, "Window", 0.017, "Voicing", 0.8);
%! check_same (x, fs, "Lowest", 300, "Highest", 320);
%! check_same (x(1:2:end), fs / 2, "Lowest", 100, "Highest", 500);
%! check_same (x, 22050, "Highest", 2000);
%! check_same (x, 1000, "Lowest", 60);
%! check_same ([x, 0.5 * x(end:-1:1), zeros(fs, 1)], fs);
%! check_same (int16 (round (8000 * x)), fs);
%! check_same (single (x), fs);
%! y = x;
%! y(4000:4100) = NaN;
%! y(9000) = Inf;
%! check_same (y, fs);
%! check_same (x * 1e-3, fs);
%! check_same (x + 1e-4 * randn (fs, 1), fs);

## Recordings long enough for several chunks of both passes (6 s at
## 44.1 kHz: 1200 frames).
%!test
%! fs = 44100;
%! x = [acc_signal("male", fs, 4); acc_signal("child", fs, 5); acc_signal("glide", fs, 6)];
%! x = x(1:6 * fs);
%! check_same (x, fs);

## One frame with one dip in the last chunk: the reference as kept here
## takes a single dip's neighbours as a row (the shipped Octave tracker
## failed on these).
%!test
%! for f = [60 61 97 150]
%!   check_same (sin (2 * pi * f * (0:10686)' / 8000), 8000);
%! endfor
%! check_same (sin (2 * pi * 300 * (0:66)' / 3000), 3000, "Lowest", 195.76);
