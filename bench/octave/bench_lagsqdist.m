## lagsqdist against per-lag vectorised squared differences, X = Y a signal
## of 44100 + 1024 samples and lag pairs (0, tau), tau = 0..881.
function rows = bench_lagsqdist ()
  t = (0:44100 + 1023)' / 44100;
  X = 0.5 * sin (2 * pi * 220 * t) + 0.3 * sin (2 * pi * 331 * t + 1) + 0.1 * sin (2 * pi * 1250 * t);
  taus = 0:881;
  lags = [zeros(1, numel (taus)); taus];
  rows = struct ("module", {}, "size", {}, "t_module", {}, "t_octave", {}, "maxrel", {});
  for n = [32 1]
    mr = floor (44100 / n) - (n == 1) * 4;   # 1378 rows at N = 32, 44096 at N = 1
    R = zeros (mr, numel (taus));
    t_mod = best_time (@() lagsqdist (X, X, R, lags, n));
    t_oct = best_time (@() by_lag (X, X, mr, n, taus));
    S = by_lag (X, X, mr, n, taus);
    rows(end + 1) = struct ("module", "lagsqdist", "size", sprintf ("N=%d, R %dx%d", n, mr, numel (taus)), ...
                            "t_module", t_mod, "t_octave", t_oct, ...
                            "maxrel", max (abs (R(:) - S(:)) ./ max (abs (S(:)), realmin)));
  endfor
endfunction

## What a user writes without the module: one vectorised difference per lag.
function R = by_lag (X, Y, mr, n, taus)
  L = n * mr;
  x = X(1:L);
  R = zeros (mr, numel (taus));
  for i = 1:numel (taus)
    d = x - Y(taus(i) + 1:taus(i) + L);
    R(:, i) = sum (reshape (d .^ 2, n, mr), 1)';
  endfor
endfunction
