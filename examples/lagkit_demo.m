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
  % vertexfit: the parabola through a dip and its neighbours.
  [v, o] = vertexfit ([3; 1; 2]);
  printf ("vertexfit: X = [3; 1; 2]\n");
  printf ("  values = [%s], offsets = [%s]   (vertex at 1/6 of a sample)\n", ...
          num2str (v', "%g "), num2str (o', "%g "));

  % A period that is not a whole number of samples: refine the dip of the
  % squared-difference function between lags.
  f1 = 220; period1 = fs / f1;
  x1 = sin (2 * pi * f1 * t) + 0.5 * sin (2 * pi * 2 * f1 * t + 1);
  d1 = zeros (1, numel (taus));
  lagsqdist (x1, x1, d1, [zeros(1, numel (taus)); taus], W);
  [v1, o1] = vertexfit (d1');   % series are columns
  [~, k1] = min (d1(2:51));   % lags 1 to 50: one period, not two
  printf ("vertexfit: a %g Hz tone, dip at lag %d, refined to %.3f (the period is %.3f)\n", ...
          f1, taus(k1 + 1), taus(k1 + 1) + o1(k1 + 1), period1);

  % spanlow: the lowest value within a window of 3 around each element.
  p = spanlow ([5 3 4 1 2], 3 * ones (1, 5));
  printf ("spanlow: X = [5 3 4 1 2], width 3\n  positions = [%s]\n", num2str (p));

  % fracsample: values at fractional positions, written into the positions.
  q = [0.5; 1.25; -1; 2.5];
  printf ("fracsample: X = [10; 20; 40], positions [%s]\n", num2str (q', "%g "));
  fracsample ([10; 20; 40], q);
  printf ("  values = [%s]\n\n", num2str (q', "%g "));

  % boxtotal: running sums over a window that may be fractional, in place.
  x = [1; 2; 3; 4; 5] * 1;   % a fresh copy: the literal must not be written to
  boxtotal (x, 2.5);
  printf ("boxtotal: [1 2 3 4 5] with N = 2.5\n");
  printf ("  x = [%s]   (row 1 is 1 + 1.5*2; the last row is kept)\n\n", strtrim (sprintf ("%g ", x)));

  % multibox: repeated running means, full length or trimmed to the input.
  printf ("multibox: [1 2 3 4], SMOOTH = 2, NPASSES = 2\n");
  printf ("  full    [%s]\n", strtrim (sprintf ("%g ", multibox ([1; 2; 3; 4], 2, 2))));
  printf ("  trimmed [%s]\n", strtrim (sprintf ("%g ", multibox ([1; 2; 3; 4], 2, 2, "trim"))));

  % meanratio: normalise that difference function (as a column: one column
  % per frame) by its cumulative mean, in place; d is copied first.
  dn = d(:) * 1;
  meanratio (dn);
  printf ("meanratio: the normalised function is 1 at lag 0, %.3g at lag %d\n\n", ...
          dn(period + 1), period);

  % dippick and dippick2: the first acceptable dip of each frame, as a
  % 0-based row (a lag), between lags 2 and 100.
  printf ("dippick: lag of the first dip below 0.1: %d\n", dippick (dn, [2 numel(taus)], 0.1));
  printf ("dippick2: lag of the first dip below the minimum + 0.1: %d\n", ...
          dippick2 (dn, [2 numel(taus)], 0.1));
  frame = [9 8 7 6 0.4 0.3 0.35 0.2 0.25 0.1]';
  printf ("dippick on [%s] between rows 1 and 9, T = 1: row %d\n", ...
          num2str (frame', "%g "), dippick (frame, [1 10], 1));
  printf ("  (rows 7 and 9 are lower, but lie beyond the search limit floor(1.5*5))\n");
endfunction
