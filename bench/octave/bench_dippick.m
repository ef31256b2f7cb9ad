## dippick and dippick2 against a loop over frames with vectorised searches
## (cummin for the lowest value so far, find for the dips), on 882 lags by
## 1378 frames, bounds (20, 882), T 0.1. The picks must agree exactly.
function rows = bench_dippick ()
  D = difference_frames ();
  B = [20 882];
  T = 0.1;
  rows = struct ("module", {}, "size", {}, "t_module", {}, "t_octave", {}, "maxrel", {});
  for relative = [false true]
    if (relative)
      name = "dippick2";
      f = @() dippick2 (D, B, T);
    else
      name = "dippick";
      f = @() dippick (D, B, T);
    endif
    t_mod = best_time (f);
    t_oct = best_time (@() by_frames (D, B, T, relative));
    p = f ();
    q = by_frames (D, B, T, relative);
    rows(end + 1) = struct ("module", name, "size", sprintf ("%dx%d, B (%d, %d), T %g", size (D, 1), size (D, 2), ...
                                                             B, T), ...
                            "t_module", t_mod, "t_octave", t_oct, "maxrel", max (abs (p - q)));
  endfor
endfunction

## What a user writes without the module: 0-based picked rows.
function p = by_frames (D, B, T, relative)
  lo = B(1);
  hi = B(2);
  p = zeros (1, columns (D));
  for j = 1:columns (D)
    x = D(lo + 1:hi, j);
    h = T;
    if (relative)
      h = min (x) + T;
    endif
    before = cummin ([x(1); x(1:end - 1)]);   # lowest value before each row
    dips = find (x < h & x <= before) - 1 + lo;
    stop = hi;
    for k = dips'
      if (k >= stop)
        break;
      endif
      stop = min (k + floor (k / 2), hi);
    endfor
    [~, at] = min (x(1:stop - lo));
    p(j) = lo + at - 1;
  endfor
endfunction
