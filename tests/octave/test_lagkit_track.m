## lagkit_track (toolbox/) on signals of known period, 16 kHz, made here.

## Harmonics of the instantaneous phase PHASE (column, radians) up to 0.9 of
## the Nyquist frequency for a fundamental up to FMAX: amplitude 1/h, random
## phases.
%!function x = harmonic_complex (phase, fmax, fs)
%!  h = 1:floor (0.9 * fs / 2 / fmax);
%!  x = sin (phase * h + 2 * pi * rand (1, numel (h))) * (1 ./ h)';
%!endfunction

%!function x = add_noise (x, snr_db)
%!  x = x + randn (size (x)) * sqrt (mean (x .^ 2) / 10 ^ (snr_db / 10));
%!endfunction

## Tones of F0 Hz, 0.5 s, and a glide rising exponentially from 100 to 300 Hz
## in 1 s; TRUEF gives the true fundamental at a time.
%!function [x, truef] = make_signal (f0, fs)
%!  if f0 > 0
%!    t = (0:fs/2-1)' / fs;
%!    x = harmonic_complex (2 * pi * f0 * t, f0, fs);
%!    truef = @(tt) f0 * ones (size (tt));
%!  else
%!    t = (0:fs-1)' / fs;
%!    k = log (3);
%!    x = harmonic_complex (2 * pi * 100 * (exp (k * t) - 1) / k, 300, fs);
%!    truef = @(tt) 100 * exp (k * tt);
%!  endif
%!endfunction

## Gross errors: frames more than 20 % off, an unperiodic verdict counting as
## one; the median relative error of the other frames.
%!function [gross, medrel] = score (f0, t, truef)
%!  tf = truef (t);
%!  rel = abs (f0 - tf) ./ tf;
%!  bad = isnan (f0) | rel > 0.2;
%!  gross = mean (bad);
%!  medrel = median (rel(! bad));
%!endfunction

%!shared fs
%! fs = 16000;

%!test
%! ## clean harmonic complexes and the glide: fundamental, median error
%! ## bar (tones only), aperiodicity of a periodic signal near 0
%! rand ("seed", 11);
%! cases = {80, 0.002; 150, 0.002; 220, 0.002; 440, 0.002; 700, 0.005; "glide", []};
%! for i = 1:rows (cases)
%!   f = cases{i, 1};
%!   if ischar (f), f = 0; endif
%!   [x, truef] = make_signal (f, fs);
%!   [f0, ap, t] = lagkit_track (x, fs);
%!   [gross, medrel] = score (f0, t, truef);
%!   assert (gross < 0.01, "f0 %d: gross error rate %g", f, gross);
%!   if ! isempty (cases{i, 2})
%!     assert (medrel < cases{i, 2}, "f0 %d: median relative error %g", f, medrel);
%!   endif
%!   assert (median (ap) < 0.05, "f0 %d: median aperiodicity %g", f, median (ap));
%! endfor

%!test
%! ## the same at 10 dB SNR, with the pick relative to each frame's minimum:
%! ## an absolute threshold of 0.1 sits at the normalised difference that
%! ## such noise leaves at the period, 1 / (1 + 10) = 0.09
%! rand ("seed", 12);
%! randn ("seed", 12);
%! for f = [80 150 220 440 700 0]
%!   [x, truef] = make_signal (f, fs);
%!   [f0, ap, t] = lagkit_track (add_noise (x, 10), fs, "Relative", true);
%!   gross = score (f0, t, truef);
%!   assert (gross < 0.05, "f0 %d at 10 dB: gross error rate %g", f, gross);
%!   assert (abs (median (ap) - 1 / 11) < 0.05, "f0 %d: median aperiodicity %g", f, median (ap));
%! endfor

%!test
%! ## silence and white noise are unperiodic, with either pick
%! randn ("seed", 13);
%! signals = {zeros(fs / 2, 1), randn(fs / 2, 1)};
%! for i = 1:2
%!   for relative = [false true]
%!     [f0, ap] = lagkit_track (signals{i}, fs, "Relative", relative);
%!     assert (mean (isnan (f0)) >= 0.9, "signal %d: voiced fraction %g", i, mean (! isnan (f0)));
%!   endfor
%! endfor
%! [~, ap] = lagkit_track (zeros (fs / 2, 1), fs);
%! assert (ap, ones (size (ap)));

%!test
%! ## a tone that stops: voiced while it sounds, unperiodic after, whether
%! ## faint noise or digital silence follows a loud tone (the window sums are
%! ## running sums, which must not leave the tone's rounding behind)
%! rand ("seed", 14);
%! randn ("seed", 14);
%! for c = {1, 0.01; 100, 0}'
%!   [gain, noise] = c{:};
%!   x = [gain * make_signal(200, fs); zeros(fs / 2, 1)] + noise * randn (fs, 1);
%!   [f0, ap, t] = lagkit_track (x, fs);
%!   assert (all (abs (f0(t < 0.45) - 200) < 2));
%!   assert (all (isnan (f0(t > 0.55))));
%!   if noise == 0
%!     assert (all (ap(t > 0.55) == 1));
%!   endif
%! endfor

%!test
%! ## frame times are window centres; hop in whole samples, window rounded
%! ## up to whole hops
%! x = randn (fs / 2, 1);
%! [f0, ap, t] = lagkit_track (x, fs);            # hop 80, window 320
%! assert (size (f0), size (t));
%! assert (size (ap), size (t));
%! assert (t(1), 160 / fs, 1e-12);
%! assert (diff (t), 80 / fs * ones (1, numel (t) - 1), 1e-12);
%! [~, ~, t] = lagkit_track (x, fs, "Hop", 0.0051, "Window", 0.021);  # 82; 336 -> 410
%! assert (t(1), 205 / fs, 1e-12);
%! assert (t(2) - t(1), 82 / fs, 1e-12);
%! ## the last frame's window and longest lag fit in the signal
%! assert ((t(end) * fs + 205) + 321 <= fs / 2);

%!test
%! ## a click in a tone of exactly 80 samples' period changes just the frames
%! ## whose window (320 samples from s) or lagged window (lags up to 81 around
%! ## the period, from s + 81) holds it
%! rand ("seed", 16);
%! x = make_signal (200, fs);
%! [f00, ap0] = lagkit_track (x, fs);
%! c = 4000;                                      # 0-based sample of the click
%! x(c + 1) += 1;
%! [f0, ap, t] = lagkit_track (x, fs);
%! s = round (t * fs - 160);                      # 0-based window starts
%! changed = abs (ap - ap0) > 1e-9;
%! assert (changed, s > c - 320 - 81 & s <= c);
%! assert (nnz (changed), 6);
%! assert (all (ap(changed) > 2 * ap0(changed)));
%! assert (all (abs (f0 - 200) < 0.5));

%!test
%! ## a long recording is analysed in pieces: a frame does not depend on where
%! ## the signal starts, across the pieces' borders, local step included
%! rand ("seed", 17);
%! randn ("seed", 17);
%! f = repmat ([120 240 180 300 150 90], 1, 4);   # 0.25 s each, 6 s
%! x = [];
%! for i = 1:numel (f)
%!   x = [x; make_signal(f(i), fs)(1:fs / 4)];
%! endfor
%! x += randn (size (x)) * sqrt (mean (x .^ 2));  # 0 dB SNR
%! [f0, ap] = lagkit_track (x, fs);
%! [f0e, ape] = lagkit_track (x(800 * 80 + 1:end), fs);  # from frame 800 on
%! assert (numel (f0), 1192);
%! k = 3:numel (f0e) - 2;                         # the local step sees 2 frames
%! assert (f0e(k), f0(800 + k), -1e-9);
%! assert (ape(k), ap(800 + k), 1e-9);
%! assert (nnz (isnan (f0)) > 100);

%!test
%! ## a row, a column or integers give the same track; the signal is not changed
%! rand ("seed", 15);
%! x = make_signal (220, fs);
%! xi = int16 (round (8000 * x));
%! keep = xi * 1;
%! [f1, a1] = lagkit_track (double (xi), fs);
%! [f2, a2] = lagkit_track (double (xi'), fs);
%! [f3, a3] = lagkit_track (xi, fs);
%! assert (f2, f1);
%! assert (f3, f1);
%! assert (a3, a1);
%! assert (xi, keep);

%!test
%! ## too short for one window and the longest lag: empty tracks
%! [f0, ap, t] = lagkit_track (ones (600, 1), fs);
%! assert (size (f0), [1 0]);
%! assert (size (ap), [1 0]);
%! assert (size (t), [1 0]);

%!error <unknown option> lagkit_track (ones (1000, 1), 16000, "Lowestt", 60)
%!error <name, value pairs> lagkit_track (ones (1000, 1), 16000, "Lowest")
%!error <Lowest < Highest> lagkit_track (ones (1000, 1), 16000, "Lowest", 500, "Highest", 400)
