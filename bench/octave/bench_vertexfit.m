## vertexfit against its vectorised form (the three neighbours as shifted
## blocks of rows, a mask of the minima), on 882 lags by 1378 frames.
function rows = bench_vertexfit ()
  D = difference_frames ();
  t_mod = best_time (@() two_outputs (D));
  t_oct = best_time (@() by_masks (D));
  [v, o] = vertexfit (D);
  [w, q] = by_masks (D);
  rel = @(a, b) max (abs (a(:) - b(:)) ./ max (abs (b(:)), realmin));
  rows = struct ("module", "vertexfit", "size", sprintf ("%dx%d", size (D, 1), size (D, 2)), "t_module", t_mod, ...
                 "t_octave", t_oct, "maxrel", max (rel (v, w), rel (o, q)));
endfunction

## Both results, as a user who wants the offsets asks for them.
function [v, o] = two_outputs (D)
  [v, o] = vertexfit (D);
endfunction

## What a user writes without the module.
function [v, o] = by_masks (D)
  l = D(1:end - 2, :);
  c = D(2:end - 1, :);
  r = D(3:end, :);
  a = ((l + r) - 2 * c) * 0.5;
  b = (r - l) * 0.5;
  use = c <= l & c <= r & a != 0;
  v = D;
  o = zeros (size (D));
  vc = c;
  oc = zeros (size (c));
  vc(use) = c(use) - b(use) .^ 2 ./ (4 * a(use));
  oc(use) = -b(use) ./ (2 * a(use));
  v(2:end - 1, :) = vc;
  o(2:end - 1, :) = oc;
endfunction
