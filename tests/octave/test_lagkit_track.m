## lagkit_track (modules/, the core's tracker) on signals of known period,
## made here.

## Harmonics of the instantaneous phase PHASE (column, radians) up to 0.9 of
## the Nyquist frequency for a fundamental up to FMAX: amplitudes AMP(h)
## (default 1/h), random phases.
%!function x = harmonic_complex (phase, fmax, fs, amp)
%!  if nargin < 4
%!    amp = @(h) 1 ./ h;
%!  endif
%!  h = 1:floor (0.9 * fs / 2 / fmax);
%!  x = sin (phase * h + 2 * pi * rand (1, numel (h))) * amp (h)';
%!endfunction

%!function x = add_noise (x, snr_db)
%!  x = x + randn (size (x)) * sqrt (mean (x .^ 2) / 10 ^ (snr_db / 10));
%!endfunction

## A tone of F0 Hz lasting DUR s (default 0.5); with F0 = 0 a glide rising
## exponentially from 100 to 300 Hz in DUR s (default 1). TRUEF gives the
## true fundamental at a time.
%!function [x, truef] = make_signal (f0, fs, dur)
%!  if nargin < 3
%!    dur = 0.5 + 0.5 * (f0 == 0);
%!  endif
%!  t = (0:round (dur * fs) - 1)' / fs;
%!  if f0 > 0
%!    x = harmonic_complex (2 * pi * f0 * t, f0, fs);
%!    truef = @(tt) f0 * ones (size (tt));
%!  else
%!    k = log (3) / dur;
%!    x = harmonic_complex (2 * pi * 100 * (exp (k * t) - 1) / k, 300, fs);
%!    truef = @(tt) 100 * exp (k * tt);
%!  endif
%!endfunction

## Gross errors: frames more than 20 % off, an unvoiced verdict counting as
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

## Input checks: each wrong call names lagkit_track and what was wrong,
## with an identifier, before any work.
%!test
%! x = ones (4000, 1);
%! cases = {
%!   {"a", fs},                        "signal",        "X should be a real numeric";
%!   {{x}, fs},                        "signal",        "X should be a real numeric";
%!   {x > 0, fs},                      "signal",        "got a logical";
%!   {ones(100, 2, 2), fs},            "signal",        "3 dimensions";
%!   {x + 1i, fs},                     "complex",       "X should be real";
%!   {ones(2, 4000), fs},              "orientation",   "channels go in columns";
%!   {x, Inf},                         "fs",            "FS should be a finite positive";
%!   {x, NaN},                         "fs",            "FS should";
%!   {x, 0},                           "fs",            "FS should";
%!   {x, -8000},                       "fs",            "FS should";
%!   {x, []},                          "fs",            "FS should";
%!   {x, [8000 16000]},                "fs",            "FS should";
%!   {x, "16000"},                     "fs",            "FS should";
%!   {x, 16000 + 1i},                  "fs",            "FS should";
%!   {x, fs, "Lowest"},                "options",       "name, value pairs";
%!   {x, fs, 3, 50},                   "options",       "option 1 should be a name";
%!   {x, fs, "Lowestt", 60},           "unknownOption", "'Lowestt'";
%!   {x, fs, "Local", 0.01},           "unknownOption", "'Local'";
%!   {x, fs, "Relative", true},        "unknownOption", "'Relative'";
%!   {x, fs, "Threshold", 0.1},        "unknownOption", "'Threshold'";
%!   {x, fs, "Hop", 0},                "hop",           "Hop should be above 0";
%!   {x, fs, "Hop", -0.01},            "hop",           "Hop should be above 0";
%!   {x, fs, "Hop", NaN},              "hop",           "Hop should be a finite real number, got NaN";
%!   {x, fs, "Hop", Inf},              "hop",           "Hop should be a finite";
%!   {x, fs, "Hop", []},               "hop",           "got an empty value";
%!   {x, fs, "Hop", [0.01 0.02]},      "hop",           "got a [1 2] array";
%!   {x, fs, "Hop", "0.01"},           "hop",           "got '0.01'";
%!   {x, fs, "Hop", 1e-5},             "hop",           "at least one sample";
%!   {x, fs, "Window", 0},             "window",        "Window should be above 0";
%!   {x, fs, "Window", NaN},           "window",        "Window should be a finite";
%!   {x, fs, "Window", 1e-5},          "window",        "at least one sample";
%!   {x, fs, "Lowest", 0},             "lowest",        "Lowest should be above 0";
%!   {x, fs, "Lowest", -50},           "lowest",        "Lowest should be above 0";
%!   {x, fs, "Lowest", 300, "Highest", 200}, "highest", "Highest should be above Lowest";
%!   {x, fs, "Highest", 9000},         "highest",       "at most fs/2 (8000 Hz)";
%!   {x, fs, "Voicing", []},           "voicing",       "Voicing should be a finite real number, got an empty";
%!   {x, fs, "Voicing", 1.5},          "voicing",       "from 0 to 1";
%!   {x, fs, "Voicing", -0.1},         "voicing",       "from 0 to 1";
%!   {x, fs, "Voicing", 0.5i},         "voicing",       "got a complex number";
%!   {sparse(x), fs},                  "sparse",        "X should be a full array";
%!   {x, sparse(fs)},                  "fs",            "FS should";
%!   {x, 1e300},                       "memory",        "FS (1e+300 Hz) makes the analysis";
%!   {x, fs, "Lowest", 1e-4},          "memory",        "Lowest (0.0001 Hz) makes the analysis";
%!   {x, fs, "Lowest", 1e-5},          "memory",        "Lowest (1e-05 Hz) makes the analysis";
%!   {x, fs, "Window", 1e7},           "memory",        "Window (1e+07 s) makes the analysis";
%!   {x, fs, "Hop", 1e7},              "memory",        "Hop (1e+07 s) makes the analysis";
%!   {x, fs, "Window", 1e7, "Lowest", 1e-4}, "memory",  "Window (1e+07 s) makes";
%! };
%! for i = 1:rows (cases)
%!   [args, id, text] = cases{i, :};
%!   try
%!     lagkit_track (args{:});
%!     error ("case %d: no error", i);
%!   catch err
%!     assert (strcmp (err.identifier, ["lagkit:track:" id]), "case %d: %s", i, err.identifier);
%!     assert (strncmp (err.message, "lagkit_track: ", 14), "case %d: %s", i, err.message);
%!     assert (! isempty (strfind (err.message, text)), "case %d: %s", i, err.message);
%!   end_try_catch
%! endfor

%!error <lagkit_track: takes a signal X and its rate FS> lagkit_track ()
%!error <lagkit_track: takes a signal X and its rate FS> lagkit_track (ones (4000, 1))
%!error <lagkit_track: gives at most 4 outputs> [a, b, c, d, e] = lagkit_track (ones (4000, 1), 16000)

%!test
%! ## option names in any case; an empty Window is the default window; the
%! ## default Highest comes down to fs/2 at low rates
%! rand ("seed", 3);
%! x = make_signal (220, fs);
%! [f1, a1] = lagkit_track (x, fs);
%! [f2, a2] = lagkit_track (x, fs, "LOWEST", 50, "window", [], "hop", 0.005);
%! assert (f2, f1);
%! assert (a2, a1);
%! f = lagkit_track (make_signal (200, 1000, 2), 1000, "Lowest", 60);
%! assert (all (f(! isnan (f)) <= 500));

%!test
%! ## clean harmonic complexes and the glide at three rates: fundamental,
%! ## median error (its bar at 16 kHz, in proportion to the sample step),
%! ## aperiodicity near 0 and voicing probability near 1
%! rand ("seed", 11);
%! cases = {80, 0.002; 150, 0.002; 220, 0.002; 440, 0.002; 700, 0.003; "glide", 0.01};
%! for rate = [8000 16000 44100]
%!   for i = 1:rows (cases)
%!     f = cases{i, 1};
%!     if ischar (f), f = 0; endif
%!     [x, truef] = make_signal (f, rate);
%!     [f0, ap, t, pv] = lagkit_track (x, rate);
%!     [gross, medrel] = score (f0, t, truef);
%!     assert (gross < 0.01, "%d Hz, f0 %d: gross error rate %g", rate, f, gross);
%!     assert (medrel < cases{i, 2} * 16000 / rate, "%d Hz, f0 %d: median relative error %g", rate, f, medrel);
%!     assert (median (ap) < 0.05, "%d Hz, f0 %d: median aperiodicity %g", rate, f, median (ap));
%!     assert (median (pv) > 0.9, "%d Hz, f0 %d: median voicing probability %g", rate, f, median (pv));
%!   endfor
%! endfor

%!test
%! ## fast glides, linear in log f0, up and back down: two octaves at 10
%! ## octaves per second and one at 5, from 100 Hz held 0.15 s before and
%! ## after; followed at every rate (the whole window moves by a quarter
%! ## of an octave there, the short window and the path's cost per second
%! ## keep the period), and no octave errors on the held tones
%! rand ("seed", 21);
%! for rate = [8000 16000 44100]
%!   for g = [2 10; 1 5]'
%!     dur = g(1) / g(2);
%!     lf = @(tt) log (100) + log (2) * g(2) * (min (max (tt - 0.15, 0), dur) - max (min (tt - 0.15 - dur, dur), 0));
%!     tt = (0:round ((0.3 + 2 * dur) * rate) - 1)' / rate;
%!     ph = 2 * pi * cumsum (exp (lf (tt))) / rate;
%!     ## through a vowel's first formant (700 Hz, 80 Hz wide), whose
%!     ## ringing leaves a steady short period in every window
%!     r = exp (-pi * 80 / rate);
%!     x = filter (1, [1, -2 * r * cos(2 * pi * 700 / rate), r ^ 2], harmonic_complex (ph, 400, rate));
%!     [f0, ~, t] = lagkit_track (x, rate, "Lowest", 60, "Highest", 600);
%!     in = t > 0.03 & t < tt(end) - 0.03;
%!     gross = score (f0(in), t(in), @(u) exp (lf (u)));
%!     assert (gross < 0.02, "%d Hz, %g octaves at %g per second: gross error rate %g", rate, g(1), g(2), gross);
%!   endfor
%! endfor

%!test
%! ## no frame pinned at a bound of the range unless its period is there:
%! ## tones outside the range, noise and a low voice with its vowel's
%! ## ringing near Highest give no frame at exactly Lowest or Highest
%! rand ("seed", 22);
%! randn ("seed", 22);
%! sigs = {make_signal(40, fs, 0.5), make_signal(1500, fs, 0.5), randn(fs / 2, 1)};
%! sigs{4} = filter (1, [1 -1.6 0.95], make_signal (70, fs, 0.5));
%! for i = 1:numel (sigs)
%!   for range = [60 600; 50 1000]'
%!     f0 = lagkit_track (sigs{i}, fs, "Lowest", range(1), "Highest", range(2), "Voicing", 0);
%!     v = f0(! isnan (f0));
%!     nb = nnz (v <= range(1) | v >= range(2));
%!     assert (nb == 0, "signal %d, %d-%d Hz: %d frames at a bound", i, range(1), range(2), nb);
%!   endfor
%! endfor

%!test
%! ## the same in white noise at 10 and 0 dB with the defaults: no octave
%! ## errors; noise leaves d/p near 1 / (1 + SNR) at the period
%! rand ("seed", 12);
%! randn ("seed", 12);
%! for f = [80 150 220 440 0]
%!   [x, truef] = make_signal (f, fs);
%!   [f0, ap, t] = lagkit_track (add_noise (x, 10), fs);
%!   gross = score (f0, t, truef);
%!   assert (gross < 0.03, "f0 %d at 10 dB: gross error rate %g", f, gross);
%!   assert (abs (median (ap) - 1 / 11) < 0.05, "f0 %d: median aperiodicity %g", f, median (ap));
%!   [f0, ap, t] = lagkit_track (add_noise (x, 0), fs);
%!   gross = score (f0, t, truef);
%!   assert (gross < 0.15, "f0 %d at 0 dB: gross error rate %g", f, gross);
%! endfor

%!test
%! ## a tone whose second harmonic is three times stronger than its first,
%! ## and a missing fundamental: the period is the fundamental's, not half
%! rand ("seed", 18);
%! t = (0:fs-1)' / fs;
%! strong2 = @(h) (h == 1) * 0.3 + (h > 1) ./ max (1, h - 1);
%! missing1 = @(h) (h > 1) ./ h;
%! amps = {strong2, missing1};
%! for f = [100 150 200]
%!   for i = 1:numel (amps)
%!     x = harmonic_complex (2 * pi * f * t, f, fs, amps{i});
%!     [f0, ~, tt] = lagkit_track (x, fs);
%!     gross = score (f0, tt, @(u) f * ones (size (u)));
%!     assert (gross < 0.01, "f0 %d, amplitudes %d: gross error rate %g", f, i, gross);
%!   endfor
%! endfor

%!test
%! ## sharp onsets and offsets: tones that start and stop within a sample,
%! ## at levels 0 to -20 dB, after silence or faint noise; no octave errors
%! ## in any frame, voiced well inside each tone, unvoiced well outside
%! rand ("seed", 19);
%! randn ("seed", 19);
%! f = [120 240 180 90 300];
%! lev = [1 0.1 0.5 1 0.3];
%! x = zeros (0, 1);
%! truth = zeros (0, 1);
%! for i = 1:numel (f)
%!   x = [x; zeros(fs / 10, 1); lev(i) * make_signal(f(i), fs, 0.2)];
%!   truth = [truth; NaN(fs / 10, 1); f(i) * ones(fs / 5, 1)];
%! endfor
%! x = [x; zeros(fs / 10, 1)];
%! truth = [truth; NaN(fs / 10, 1)];
%! for noise = [0 1e-4]
%!   [f0, ~, t, pv] = lagkit_track (x + noise * randn (size (x)), fs);
%!   k = round (t * fs) + 1;
%!   tf = truth(k);
%!   both = ! isnan (f0) & ! isnan (tf);
%!   assert (all (abs (f0(both) ./ tf(both) - 1) < 0.05));
%!   ## well inside: 15 ms from either end of a tone; well outside: 30 ms
%!   ## (half the window and the longest period)
%!   inside = conv (double (! isnan (truth)), ones (481, 1), "same") == 481;
%!   outside = conv (double (isnan (truth)), ones (961, 1), "same") == 961;
%!   assert (all (! isnan (f0(inside(k)))));
%!   assert (all (isnan (f0(outside(k)))));
%!   assert (all (pv(outside(k)) < 0.5));
%! endfor

%!test
%! ## silence and white noise are unvoiced, with a low voicing probability;
%! ## silence has aperiodicity 1
%! randn ("seed", 13);
%! signals = {zeros(fs / 2, 1), randn(fs / 2, 1)};
%! for i = 1:2
%!   [f0, ap, t, pv] = lagkit_track (signals{i}, fs);
%!   assert (mean (isnan (f0)) >= 0.95, "signal %d: voiced fraction %g", i, mean (! isnan (f0)));
%!   assert (mean (pv < 0.5) >= 0.95);
%! endfor
%! [~, ap, ~, pv] = lagkit_track (zeros (fs / 2, 1), fs);
%! assert (ap, ones (size (ap)));
%! assert (pv, zeros (size (pv)));

%!test
%! ## f0 stays within [Lowest, Highest] even for tones just outside the range
%! rand ("seed", 20);
%! for c = {1004, 60, 1000; 45, 50, 400; 330, 200, 320; 190, 200, 320}'
%!   [f, lo, hi] = c{:};
%!   f0 = lagkit_track (make_signal (f, fs), fs, "Lowest", lo, "Highest", hi);
%!   f0 = f0(! isnan (f0));
%!   assert (all (f0 >= lo & f0 <= hi), "tone %d in [%d, %d]", f, lo, hi);
%! endfor

%!test
%! ## outputs: frames as rows, one column per channel for f0, ap and pv, one
%! ## shared column of times (window centres plus half a middle period); a
%! ## row, a column or integers give the same track; x is not changed
%! rand ("seed", 15);
%! x = make_signal (220, fs);
%! [f0, ap, t, pv] = lagkit_track (x, fs);
%! assert (columns (f0), 1);
%! assert (size (ap), size (f0));
%! assert (size (pv), size (f0));
%! assert (size (t), size (f0));
%! assert (diff (t), 80 / fs * ones (numel (t) - 1, 1), 1e-12);
%! assert (all (pv >= 0 & pv <= 1));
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
%! ## stereo: each column is tracked on its own, exactly as alone
%! rand ("seed", 21);
%! randn ("seed", 21);
%! x = [make_signal(150, fs), 0.5 * randn(fs / 2, 1), make_signal(300, fs)];
%! [f0, ap, t, pv] = lagkit_track (x, fs);
%! assert (columns (f0), 3);
%! assert (columns (ap), 3);
%! assert (columns (pv), 3);
%! assert (columns (t), 1);
%! for c = 1:3
%!   [f, a, tt, p] = lagkit_track (x(:, c), fs);
%!   assert (f0(:, c), f);
%!   assert (ap(:, c), a);
%!   assert (pv(:, c), p);
%!   assert (t, tt);
%! endfor
%! assert (abs (median (f0(:, 1)) - 150) < 1);
%! assert (mean (isnan (f0(:, 2))) > 0.9);
%! assert (abs (median (f0(:, 3)) - 300) < 1);

%!test
%! ## too short for one frame: empty tracks, one column per channel
%! [f0, ap, t, pv] = lagkit_track (ones (600, 2), fs);
%! assert (size (f0), [0 2]);
%! assert (size (ap), [0 2]);
%! assert (size (pv), [0 2]);
%! assert (size (t), [0 1]);
%! [f0, ap, t, pv] = lagkit_track (zeros (0, 1), fs);
%! assert (size (f0), [0 1]);
%! assert (size (t), [0 1]);

%!test
%! ## a NaN or Inf sample, or a run of them, makes unvoiced (ap NaN) only the
%! ## frames that reach it; every other frame keeps its aperiodicity exactly,
%! ## and its f0 too beyond a few frames from the gap
%! rand ("seed", 16);
%! randn ("seed", 16);
%! x = add_noise (make_signal (0, fs, 1), 20);
%! [f00, ap0, t, pv0] = lagkit_track (x, fs);
%! for c = {8000, NaN, 1; 8000, Inf, 1; 8000, -Inf, 1; 5000, NaN, 400; 0, NaN, 1; 15999, Inf, 1}'
%!   [at, v, len] = c{:};
%!   y = x;
%!   y(at + (1:len)) = v;
%!   [f0, ap, ~, pv] = lagkit_track (y, fs);
%!   ## distance of each frame's centre from the run of bad samples
%!   ctr = round (t * fs);
%!   dist = max ([at - ctr, ctr - (at + len - 1), zeros(size (ctr))], [], 2);
%!   gap = isnan (ap);
%!   ## frames reach half the window and half the longest lag (480 / 2 +
%!   ## 320 / 2), and at most a hop more (the coarse pass takes the window
%!   ## in whole blocks of a hop)
%!   assert (all (gap(dist <= 400)));
%!   assert (all (dist(gap) <= 480));
%!   assert (all (isnan (f0(gap)) & pv(gap) == 0));
%!   assert (ap(! gap), ap0(! gap));
%!   g = find (gap);
%!   near = false (size (gap));
%!   near(max (1, min (g) - 3):min (end, max (g) + 3)) = true;
%!   assert (f0(! near), f00(! near));
%! endfor

%!test
%! ## non-finite samples are looked for per channel: a NaN in one channel
%! ## leaves the others exactly as alone, and finite samples whose sum
%! ## overflows (single precision near its largest value) count as finite
%! rand ("seed", 24);
%! randn ("seed", 24);
%! x = [make_signal(150, fs, 1), make_signal(220, fs, 1)];
%! y = x;
%! y(4000, 1) = NaN;
%! [f0, ap, t, pv] = lagkit_track (y, fs);
%! [f2, a2, ~, p2] = lagkit_track (x(:, 2), fs);
%! assert (f0(:, 2), f2);
%! assert (ap(:, 2), a2);
%! assert (pv(:, 2), p2);
%! [f1, a1, ~, p1] = lagkit_track (y(:, 1), fs);
%! assert (f0(:, 1), f1);
%! assert (ap(:, 1), a1);
%! assert (any (isnan (ap(:, 1))) && ! any (isnan (ap(:, 2))));
%! s = single (x(:, 1));
%! s(1:20) = realmax ("single");
%! assert (isinf (sum (s)));
%! [fs1, as1, ~, ps1] = lagkit_track (s, fs);
%! [fd1, ad1, ~, pd1] = lagkit_track (double (s), fs);
%! assert (fs1, fd1);
%! assert (as1, ad1);
%! assert (ps1, pd1);
%! assert (! any (isnan (as1)));

%!test
%! ## calls one after another with other rates and options give what each
%! ## gives in a fresh session (nothing of one call's setup carries over)
%! rand ("seed", 25);
%! randn ("seed", 25);
%! x = make_signal (180, fs, 0.5);
%! y = x(1:2:end);
%! ## each call differs from the one before in one setting (the last in the
%! ## rate alone: the same hop and window in samples)
%! calls = {{x, fs, "Window", 0.03}, ...
%!          {x, fs, "Window", 0.03, "Hop", 0.01}, ...
%!          {x, fs, "Window", 0.03, "Hop", 0.01, "Lowest", 100}, ...
%!          {x, fs, "Window", 0.03, "Hop", 0.01, "Lowest", 100, "Highest", 500}, ...
%!          {x, fs, "Window", 0.02, "Hop", 0.01, "Lowest", 100, "Highest", 500}, ...
%!          {y, fs / 2, "Window", 0.04, "Hop", 0.02, "Lowest", 100, "Highest", 500}};
%! for i = 1:numel (calls)
%!   [f, a, t, p] = lagkit_track (calls{i}{:});
%!   clear lagkit_track
%!   [f1, a1, t1, p1] = lagkit_track (calls{i}{:});
%!   assert (f, f1);
%!   assert (a, a1);
%!   assert (t, t1);
%!   assert (p, p1);
%! endfor

%!test
%! ## a burst 140 dB above the tone that follows it changes nothing after
%! ## the frames that reach it: window sums are made afresh for each frame
%! rand ("seed", 22);
%! randn ("seed", 22);
%! x = make_signal (200, fs, 1);
%! y = x;
%! y(1:160) = 1e7 * randn (160, 1);
%! [f00, ap0] = lagkit_track (x, fs);
%! [f0, ap, t] = lagkit_track (y, fs);
%! later = t > (160 + 1000) / fs;
%! assert (ap(later), ap0(later));
%! assert (f0(later), f00(later));
%! assert (all (abs (f0(later) - 200) < 1));

%!test
%! ## a long recording is analysed in chunks: a frame does not depend on where
%! ## the signal starts, across the chunks' borders, away from the start
%! rand ("seed", 17);
%! randn ("seed", 17);
%! f = repmat ([120 200 160 250 140 100], 1, 4);  # 0.25 s each, 6 s
%! x = [];
%! for i = 1:numel (f)
%!   x = [x; make_signal(f(i), fs, 0.25)];
%! endfor
%! x = add_noise (x, 5);
%! [f0, ap, t] = lagkit_track (x, fs);
%! [f0e, ape] = lagkit_track (x(300 * 80 + 1:end), fs);  # from frame 300 on
%! k = 11:numel (f0e);
%! assert (f0e(k), f0(300 + k));
%! assert (ape(k), ap(300 + k));
%! assert (mean (abs (f0 ./ f(floor (t / 0.25) + 1)' - 1) < 0.2) > 0.9);

%!test
%! ## the same track whatever the number of threads the kernels use
%! rand ("seed", 23);
%! randn ("seed", 23);
%! rate = 44100;
%! x = add_noise (make_signal (0, rate, 6), 10);
%! old = getenv ("LAGKIT_THREADS");
%! unwind_protect
%!   setenv ("LAGKIT_THREADS", "1");
%!   [f1, a1, t1, p1] = lagkit_track (x, rate);
%!   setenv ("LAGKIT_THREADS", "4");
%!   [f4, a4, t4, p4] = lagkit_track (x, rate);
%! unwind_protect_cleanup
%!   if isempty (old)
%!     unsetenv ("LAGKIT_THREADS");
%!   else
%!     setenv ("LAGKIT_THREADS", old);
%!   endif
%! end_unwind_protect
%! assert (f4, f1);
%! assert (a4, a1);
%! assert (p4, p1);
%! assert (mean (! isnan (f1)) > 0.9);

%!test
%! ## a chunk of frames that holds one frame with exactly one dip: tones
%! ## across the range at lengths that leave one frame (or a few) in the
%! ## last chunk of 256 frames
%! for rate = [8000 16000]
%!   [~, ~, t] = lagkit_track (zeros (rate, 1), rate);
%!   c0 = round (t(1) * rate);                   # the first centre, the reach
%!   hop = round (0.005 * rate);
%!   for extra = [0 1 hop - 1 hop + 3]
%!     n = 2 * c0 + 1 + 256 * hop + extra;
%!     for f = 50:7.3:1000
%!       f0 = lagkit_track (sin (2 * pi * f * (0:n-1)' / rate), rate);
%!       assert (rows (f0), 257 + (extra >= hop));
%!       assert (abs (median (f0) / f - 1) < 0.01, "%g Hz at %d Hz", f, rate);
%!     endfor
%!   endfor
%! endfor
%! f0 = lagkit_track (sin (2 * pi * 300 * (0:66)' / 3000), 3000, "Lowest", 195.76);
%! assert (size (f0), [1 1]);

%!test
%! ## any level from the smallest normal number to the largest: a power of
%! ## two gives the very track of the signal at its own level, other scales
%! ## the same voicing and f0 within rounding
%! rand ("seed", 26);
%! randn ("seed", 26);
%! x = add_noise (make_signal (150, fs), 20);
%! x = x / max (abs (x));
%! [f00, ap0, ~, pv0] = lagkit_track (x, fs);
%! for s = [2^-1000 2^-300 2^300 2^1000]
%!   [f0, ap, ~, pv] = lagkit_track (x * s, fs);
%!   assert (f0, f00);
%!   assert (ap, ap0);
%!   assert (pv, pv0);
%! endfor
%! for s = [realmin 1e-200 1e-100 1e100 1e155 realmax]
%!   [f0, ap, ~, pv] = lagkit_track (x * s, fs);
%!   assert (isnan (f0), isnan (f00), sprintf ("scale %g", s));
%!   assert (f0, f00, -1e-9);
%!   assert (ap, ap0, 1e-9);
%! endfor

%!test
%! ## every numeric class gives the track of its values as doubles
%! rand ("seed", 27);
%! x = make_signal (200, fs);
%! classes = {"int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "single"};
%! for i = 1:numel (classes)
%!   if (strncmp (classes{i}, "u", 1))
%!     y = cast (round (100 * x + 120), classes{i});
%!   else
%!     y = cast (round (100 * x), classes{i});
%!   endif
%!   [f1, a1, t1, p1] = lagkit_track (y, fs);
%!   [f2, a2, t2, p2] = lagkit_track (double (y), fs);
%!   assert (f1, f2);
%!   assert (a1, a2);
%!   assert (p1, p2);
%!   assert (mean (! isnan (f1)) > 0.8, classes{i});
%! endfor
