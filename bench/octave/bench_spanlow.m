## spanlow against a vectorised window minimum (the rows of a matrix of
## shifted copies, padded with Inf where the window is cut), on a row of
## 44100 samples with widths 3 and 200. The Octave code takes the first
## lowest position, so where X(i) ties the window's minimum it may differ:
## "max rel" counts positions only where the two values at them differ.
function rows = bench_spanlow ()
  n = 44100;
  t = (0:n - 1) / 44100;
  x = 0.5 * sin (2 * pi * 220 * t) + 0.3 * sin (2 * pi * 331 * t + 1) + 0.1 * sin (2 * pi * 1250 * t);
  rows = struct ("module", {}, "size", {}, "t_module", {}, "t_octave", {}, "maxrel", {});
  for w = [3 200]
    widths = w * ones (1, n);
    t_mod = best_time (@() one_output (x, widths));
    t_oct = best_time (@() by_shifts (x, w));
    p = spanlow (x, widths);
    q = by_shifts (x, w);
    rows(end + 1) = struct ("module", "spanlow", "size", sprintf ("1x%d, width %d", n, w), ...
                            "t_module", t_mod, "t_octave", t_oct, ...
                            "maxrel", max (abs (x(p) - x(q)) ./ max (abs (x(q)), realmin)));
  endfor
endfunction

## spanlow asks for its one output even when timed.
function p = one_output (x, widths)
  p = spanlow (x, widths);
endfunction

## What a user writes without the module: the window as columns of a matrix.
function p = by_shifts (x, w)
  n = numel (x);
  h = fix (w / 2);
  xp = [Inf(1, h), x, Inf(1, w)];
  idx = (1:n) + (0:w - 1)';          # w-by-n positions into xp
  [~, k] = min (xp(idx), [], 1);
  p = (1:n) - h + k - 1;
endfunction
