## lagkit_track on short synthetic signals of known f0 (tests/accuracy), and
## the harness's own parts: the truth of the synthesis and the scoring.

%!function s = track_score (x, truth, fs)
%!  [f0, ~, t] = lagkit_track (x, fs);
%!  s = acc_score (f0(:), truth(round (t(:) * fs) + 1));
%!  s.gross_pct = 100 * s.gross / s.both;
%!  s.vde_pct = 100 * (s.miss + s.false) / s.frames;
%!endfunction

## Clean speech-like signals, glides and vibrato: hardly any gross error,
## fine error of a few cents, voicing right on nine frames in ten.
%!test
%! cases = {"male",    16000, 1
%!          "female",   8000, 2
%!          "child",   44100, 3
%!          "onset",   16000, 4
%!          "glide",   16000, 1
%!          "glide",    8000, 2
%!          "vibrato", 16000, 1};
%! for i = 1:rows (cases)
%!   [kind, fs, seed] = cases{i, :};
%!   [x, truth] = acc_signal (kind, fs, seed);
%!   s = track_score (x, truth, fs);
%!   msg = sprintf ("%s at %d Hz: ", kind, fs);
%!   assert (s.both > 0.5 * s.voiced, [msg "too few voiced frames"]);
%!   assert (s.gross_pct < 2, sprintf ("%sgross %.1f %%", msg, s.gross_pct));
%!   assert (median (s.cents) < 15, sprintf ("%sfine %.1f cents", msg, median (s.cents)));
%!   assert (s.vde_pct < 10, sprintf ("%svoicing error %.1f %%", msg, s.vde_pct));
%! endfor

## A tone whose second harmonic is 18 dB above the first: the period is the
## fundamental's, not half of it.
%!test
%! for fs = [16000 44100]
%!   [x, truth] = acc_signal ("h2", fs, 1);
%!   s = track_score (x, truth, fs);
%!   assert (s.gross_pct < 5, sprintf ("at %d Hz: gross %.1f %%, %.1f %% an octave up", ...
%!           fs, s.gross_pct, 100 * s.up / s.both));
%! endfor

## White noise at 10 dB SNR with the default options: no drift to an octave
## down.
%!test
%! fs = 16000;
%! [x, truth] = acc_signal ("female", fs, 5);
%! x = acc_mix (x, truth, acc_noise ("white", numel (x), fs, 5), 10);
%! s = track_score (x, truth, fs);
%! assert (s.gross_pct < 5, sprintf ("gross %.1f %%, %.1f %% an octave down", ...
%!         s.gross_pct, 100 * s.down / s.both));

## A prompt's analysis as acc_analyse gives it, made by hand: two voiced
## runs (0.2-0.7 s and 0.85-1.3 s) on a rise and fall around 200 Hz, at
## -20 dB, the second one fading to -45 dB over its last 150 ms.
%!function a = fixture_prompt ()
%!  a.name = "fixture/prompt.wav";
%!  a.t = (0.015:0.005:1.485)';
%!  a.len = 1.5;
%!  a.f0 = 200 * (1 + 0.2 * sin (pi * a.t / 1.5));
%!  a.f0(! ((a.t >= 0.2 & a.t < 0.7) | (a.t >= 0.85 & a.t < 1.3))) = NaN;
%!  a.level = -50 + 30 * ! isnan (a.f0);
%!  fade = a.t >= 1.15 & a.t < 1.3;
%!  a.level(fade) = -20 - 25 * (a.t(fade) - 1.15) / 0.15;
%!endfunction

## A recorded prompt resynthesised: voiced where the prompt is (but for the
## ramps at the ends of each run), the contour's shape kept and scaled into
## the kind's range, the level following the prompt's through the fade, and
## the same utterance at every rate.
%!test
%! a = fixture_prompt ();
%! for c = {"speech-f", 180, 240, 8000; "speech-m", 95, 130, 16000}'
%!   [kind, lo, hi, fs] = c{:};
%!   [x, truth] = acc_signal (kind, fs, 2, a);
%!   tt = (0:numel (x) - 1)' / fs;
%!   pv = interp1 (a.t, double (! isnan (a.f0)), tt, "nearest", 0) > 0.5;
%!   v = ! isnan (truth);
%!   assert (! any (v & ! pv), [kind ": voiced outside the prompt's voicing"]);
%!   assert (nnz (pv & ! v) < 4 * 0.01 * fs, [kind ": more unvoiced than the ramps"]);
%!   r = truth(v) ./ interp1 (a.t, a.f0, tt(v), "linear", "extrap");
%!   assert (max (r) / min (r), 1, 0.01);
%!   assert (median (truth(v)) >= lo * 0.97 && median (truth(v)) <= hi * 1.03, kind);
%!   ## The level: 30 ms RMS against the prompt's, in dB, inside the runs.
%!   for tc = [0.3 0.45 0.6 0.95 1.1 1.2 1.25]
%!     k = round ((tc - 0.015) * fs):round ((tc + 0.015) * fs);
%!     got = 10 * log10 (mean (x(k) .^ 2));
%!     want = interp1 (a.t, a.level, tc);
%!     assert (abs (got - want) < 2, sprintf ("%s at %.2f s: %.1f dB, want %.1f", kind, tc, got, want));
%!   endfor
%!   [~, t2] = acc_signal (kind, 2 * fs, 2, a);
%!   k = find (v);
%!   both = ! isnan (t2(2 * k - 1));
%!   assert (truth(k(both)), t2(2 * k(both) - 1), 1e-9);
%!   assert (nnz (both) > 0.95 * numel (k));
%! endfor
%!error <needs a prompt> acc_signal ("speech-f", 8000, 1)

## The fast glides move at up to 10 octaves per second and no faster, up
## and down, over one and two octaves.
%!test
%! fs = 16000;
%! [~, truth] = acc_signal ("fastglide", fs, 3);
%! v = ! isnan (truth);
%! rate = diff (log2 (truth)) * fs;
%! rate = rate(v(1:end-1) & v(2:end));
%! assert (max (rate), 10, 0.05);
%! assert (min (rate), -10, 0.05);
%! on = find (diff ([0; v]) == 1);
%! off = find (diff ([v; 0]) == -1);
%! span = arrayfun (@(i) log2 (max (truth(on(i):off(i))) / min (truth(on(i):off(i)))), 1:numel (on));
%! assert (sort (span), [1 1.5 2 2], 0.01);

## Prompt cleaning: short gaps filled, short runs dropped, an octave error
## inside a run undone; a plain contour left as it is but for the smoothing.
%!test
%! f = 200 * ones (20, 1);
%! g = f; g(8:9) = 0;
%! c = acc_contour (g);
%! assert (c, f, 1e-9);
%! g = f; g(8:10) = 0;
%! c = acc_contour (g);
%! assert (all (isnan (c(8:10))) && ! any (isnan (c([1:7 11:20]))));
%! g = [zeros(5, 1); 200 * ones(5, 1); zeros(10, 1)];
%! assert (all (isnan (acc_contour (g))));
%! g = f; g(12) = 400;
%! assert (acc_contour (g), f, 1e-9);
%! g = f; g(12) = 100;
%! assert (acc_contour (g), f, 1e-9);

## Babble of resynthesised prompts: unit power, fixed by its seed; it needs
## talkers.
%!test
%! a = fixture_prompt ();
%! v = acc_noise ("babble", 20000, 8000, 1, [a, a]);
%! assert (mean (v .^ 2), 1, 1e-12);
%! assert (isequal (v, acc_noise ("babble", 20000, 8000, 1, [a, a])));
%! assert (! isequal (v, acc_noise ("babble", 20000, 8000, 2, [a, a])));
%!error <needs talkers> acc_noise ("babble", 10, 8000, 1)

## The sets' prompts: no prompt in two pools; the English and Italian ones
## only in the evaluation set, which has no other.
%!test
%! if (! exist ("/usr/share/asterisk/sounds", "dir"))
%!   return;
%! endif
%! c = acc_prompts ("calib", 3);
%! t = acc_prompts ("test", 3);
%! e = acc_prompts ("eval", 3);
%! every = [c.targets, c.talkers, t.targets, t.talkers, e.targets, e.talkers];
%! assert (numel (unique (every)), numel (every));
%! en_it = @(list) ! cellfun (@isempty, regexp (list, '/(en|it)[^/]*/[^/]*$', "once"));
%! assert (! any (en_it ([c.targets, c.talkers, t.targets, t.talkers])));
%! assert (all (en_it ([e.targets, e.talkers])));

## The truth of every kind is a period of the signal: the mean squared
## difference at the true period, over two periods around the middle of
## each voiced stretch, is a small part of the signal's power there, and a
## smaller one than at half the period.
%!test
%! fs = 16000;
%! for kind = {"male", "female", "child", "onset", "vibrato", "glide", "h2", ...
%!             "fastglide", "speech-f", "speech-m"}
%!   [x, truth] = acc_signal (kind{1}, fs, 7, fixture_prompt ());
%!   v = ! isnan (truth);
%!   on = find (diff ([0; v]) == 1);
%!   off = find (diff ([v; 0]) == -1);
%!   for j = find ((off - on) / fs > 0.08)'
%!     c = round ((on(j) + off(j)) / 2);
%!     tau = round (fs / truth(c));
%!     k = c - tau : c + tau;
%!     d = mean ((x(k) - x(k + tau)) .^ 2) / mean (x(k) .^ 2);
%!     half = mean ((x(k) - x(k + round (tau / 2))) .^ 2) / mean (x(k) .^ 2);
%!     assert (d < 0.15, sprintf ("%s at %.2f s: %.3f", kind{1}, c / fs, d));
%!     assert (half > 2 * d, sprintf ("%s at %.2f s: half period %.3f", kind{1}, c / fs, half));
%!   endfor
%! endfor

## The same seed gives the same signal, and the same contour at every rate;
## the noises have unit power and follow their seed.
%!test
%! [a, ta] = acc_signal ("female", 8000, 3);
%! [b, tb] = acc_signal ("female", 8000, 3);
%! assert (isequal (a, b) && isequaln (ta, tb));
%! [c, tc] = acc_signal ("female", 16000, 3);
%! k = (0:numel (ta) - 1)';
%! both = ! isnan (ta) & ! isnan (tc(2 * k + 1));
%! assert (nnz (both) > 0.95 * nnz (! isnan (ta)));
%! assert (ta(both), tc(2 * k(both) + 1), 1e-9);
%! assert (! isequal (acc_signal ("female", 8000, 4)(1:1000), a(1:1000)));
%! for type = {"white", "synbabble"}
%!   v = acc_noise (type{1}, 4000, 8000, 1);
%!   assert (mean (v .^ 2), 1, 1e-12);
%!   assert (isequal (v, acc_noise (type{1}, 4000, 8000, 1)));
%!   assert (! isequal (v, acc_noise (type{1}, 4000, 8000, 2)));
%! endfor

## Mixing at an SNR: measured against the voiced samples' power.
%!test
%! x = [zeros(100, 1); 2 * ones(100, 1)];
%! truth = [NaN(100, 1); 100 * ones(100, 1)];
%! n = [ones(100, 1); -ones(100, 1)];
%! y = acc_mix (x, truth, n, 10);
%! assert (mean ((y - x) .^ 2), 4 / 10, 1e-12);

## Scoring: a hand-counted table of frames (truth, estimate).
%!test
%! truth = [100 100 100 100 100 100 NaN NaN NaN 200 200];
%! est   = [100 130 199 50  NaN 110 NaN 150 0   202 NaN];
%! s = acc_score (est, truth);
%! assert ([s.frames s.voiced s.unvoiced s.both], [11 8 3 6]);
%! assert ([s.gross s.up s.down s.miss s.false], [3 1 1 2 1]);
%! assert (sort (s.cents), sort (abs (1200 * log2 ([1; 1.1; 1.01]))), 1e-9);

%!error <unknown kind> acc_signal ("whistle", 8000, 1)
%!error <unknown noise> acc_noise ("pink", 10, 8000, 1)
