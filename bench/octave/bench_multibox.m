## multibox against repeated conv, one second of audio, SMOOTH 32 and
## NPASSES 1, 2 and 4, full form.
function rows = bench_multibox ()
  t = (0:44099)' / 44100;
  X = 0.5 * sin (2 * pi * 220 * t) + 0.3 * sin (2 * pi * 331 * t + 1) + 0.1 * sin (2 * pi * 1250 * t);
  s = 32;
  rows = struct ("module", {}, "size", {}, "t_module", {}, "t_octave", {}, "maxrel", {});
  for p = [1 2 4]
    t_mod = best_time (@() multibox (X, s, p));
    t_oct = best_time (@() by_conv (X, s, p));
    Y = multibox (X, s, p);
    Z = by_conv (X, s, p);
    rows(end + 1) = struct ("module", "multibox", "size", sprintf ("SMOOTH=%d, NPASSES=%d, X %dx1", s, p, numel (X)), ...
                            "t_module", t_mod, "t_octave", t_oct, ...
                            "maxrel", max (abs (Y(:) - Z(:))) / max (abs (Z(:))));
  endfor
endfunction

## What a user writes without the module: p full convolutions with a box.
function y = by_conv (x, s, p)
  y = x;
  for i = 1:p
    y = conv (y, ones (s, 1) / s);
  endfor
endfunction
