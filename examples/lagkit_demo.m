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
endfunction
