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

## The truth of every kind is a period of the signal: the mean squared
## difference at the true period, over two periods around the middle of
## each voiced stretch, is a small part of the signal's power there, and a
## smaller one than at half the period.
%!test
%! fs = 16000;
%! for kind = {"male", "female", "child", "onset", "vibrato", "glide", "h2"}
%!   [x, truth] = acc_signal (kind{1}, fs, 7);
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
