## boxtotal against differences of cumulative sums, on 1378 frames of 882
## samples with N = 32 and 32.5.
function rows = bench_boxtotal ()
  m = 1378;
  q = 882;
  t = (0:m * q - 1)' / 44100;
  X = reshape (0.5 * sin (2 * pi * 220 * t) + 0.3 * sin (2 * pi * 331 * t + 1), m, q);
  rows = struct ("module", {}, "size", {}, "t_module", {}, "t_octave", {}, "maxrel", {});
  for n = [32 32.5]
    Y = X * 1;
    ## In place: the timed calls keep summing the sums of one scratch copy,
    ## which costs the same whatever the values.
    W = X * 1;
    t_mod = best_time (@() boxtotal (W, n));
    t_oct = best_time (@() by_cumsum (X, n));
    boxtotal (Y, n);
    Z = by_cumsum (X, n);
    rows(end + 1) = struct ("module", "boxtotal", "size", sprintf ("N=%g, X %dx%d", n, m, q), ...
                            "t_module", t_mod, "t_octave", t_oct, ...
                            "maxrel", max (abs (Y(:) - Z(:)) ./ max (abs (Z(:)), realmin)));
  endfor
endfunction

## What a user writes without the module: window sums as differences of
## cumulative sums, the fraction on the window's last element.
function Y = by_cumsum (X, n)
  k = floor (n);
  f = n - k;
  m = rows (X);
  C = cumsum ([zeros(1, columns (X)); X]);
  Y = X;
  Y(1:m - k + 1, :) = C(k + 1:end, :) - C(1:m - k + 1, :) + f * X(k:m, :);
endfunction
