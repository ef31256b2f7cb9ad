## meanratio against its vectorised form with cumsum, on 882 lags by 1378
## frames of a non-negative difference function.
function rows = bench_meanratio ()
  m = 882;
  n = 1378;
  t = (0:m + n - 1)' / 44100;
  a = 0.5 * sin (2 * pi * 220 * t) + 0.3 * sin (2 * pi * 331 * t + 1);
  X = a(bsxfun (@plus, (1:m)', 0:n - 1)) .^ 2 + 1e-3 * (0:m - 1)';
  Y = X * 1;
  ## In place: the timed calls keep normalising one scratch copy.
  W = X * 1;
  t_mod = best_time (@() meanratio (W));
  t_oct = best_time (@() by_cumsum (X));
  meanratio (Y);
  Z = by_cumsum (X);
  rows = struct ("module", "meanratio", "size", sprintf ("X %dx%d", m, n), "t_module", t_mod, ...
                 "t_octave", t_oct, "maxrel", max (abs (Y(:) - Z(:)) ./ max (abs (Z(:)), realmin)));
endfunction

## What a user writes without the module.
function Y = by_cumsum (X)
  c = X(2:end, :);
  c(!(c > 0)) = 0;
  S = cumsum (c);
  Y = c ./ (S ./ (1:rows (c))');
  Y(!(S > 0)) = 1;
  Y = [ones(1, columns (X)); Y];
endfunction
