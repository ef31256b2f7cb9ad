## fracsample against interp1 (..., 'linear', 'extrap'), 44100 samples and
## 44100 random positions, a little beyond both ends too.
function rows = bench_fracsample ()
  m = 44100;
  t = (0:m - 1)' / 44100;
  x = 0.5 * sin (2 * pi * 220 * t) + 0.3 * sin (2 * pi * 331 * t + 1) + 0.1 * sin (2 * pi * 1250 * t);
  rand ("seed", 1);
  pos = -2 + (m + 3) * rand (m, 1);
  t_mod = best_time (@() fracsample (x, pos * 1));
  t_oct = best_time (@() interp1 ((0:m - 1)', x, pos, "linear", "extrap"));
  v = pos * 1;
  fracsample (x, v);
  w = interp1 ((0:m - 1)', x, pos, "linear", "extrap");
  rows = struct ("module", "fracsample", "size", sprintf ("%d samples, %d positions", m, m), ...
                 "t_module", t_mod, "t_octave", t_oct, "maxrel", max (abs (v - w) ./ max (abs (w), realmin)));
endfunction
