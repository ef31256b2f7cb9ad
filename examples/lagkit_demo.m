% LAGKIT_DEMO  Shows each lagkit module on a small worked example.
%
%   Run from the repository with the built module files on the path:
%     make demo

function lagkit_demo ()
  printf ("lagkit demo\n\n");

  % lagsqdist: squared differences of a signal with lagged copies of itself.
  X = [1; 2; 4; 7; 11];
  R = zeros (3, 1);
  lagsqdist (X, X, R, [1; 0]);
  printf ("lagsqdist: X = [%s], lag pair (1, 0), N = 1\n", num2str (X'));
  printf ("  R = [%s]   (the squares of 2-1, 4-2, 7-4)\n", num2str (R'));

  % The lag-domain squared-difference function of a periodic signal: its
  % dip at the period.
  fs = 8000; f0 = 200; period = fs / f0;
  t = (0:2047)' / fs;
  x = sin (2 * pi * f0 * t) + 0.5 * sin (2 * pi * 2 * f0 * t + 1);
  W = 512; taus = 0:100;
  d = zeros (1, numel (taus));
  lagsqdist (x, x, d, [zeros(1, numel (taus)); taus], W);
  [~, k] = min (d(2:end));
  printf ("lagsqdist: one %d-sample window of a %g Hz tone at %g Hz\n", W, f0, fs);
  printf ("  smallest difference at lag %d (the period is %g samples)\n\n", taus(k + 1), period);

  % boxtotal: running sums over a window that may be fractional, in place.
  x = [1; 2; 3; 4; 5] * 1;   % a fresh copy: the literal must not be written to
  boxtotal (x, 2.5);
  printf ("boxtotal: [1 2 3 4 5] with N = 2.5\n");
  printf ("  x = [%s]   (row 1 is 1 + 1.5*2; the last row is kept)\n\n", strtrim (sprintf ("%g ", x)));

  % multibox: repeated running means, full length or trimmed to the input.
  printf ("multibox: [1 2 3 4], SMOOTH = 2, NPASSES = 2\n");
  printf ("  full    [%s]\n", strtrim (sprintf ("%g ", multibox ([1; 2; 3; 4], 2, 2))));
  printf ("  trimmed [%s]\n", strtrim (sprintf ("%g ", multibox ([1; 2; 3; 4], 2, 2, "trim"))));
endfunction
