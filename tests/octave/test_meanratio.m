## meanratio in Octave, as a user calls it.

%!test
%! x = [5; 2; 4; 0; -3; 6];
%! meanratio (x);
%! assert (x, [1; 1; 4/3; 0; 0; 2.5]);

%!test
%! ## every column on its own; row 1 is always 1
%! X = [NaN 9; 7 0; 0 3; -1 3];
%! meanratio (X);
%! assert (X, [1 1; 1 1; 0 3/(3/2); 0 3/(6/3)]);

%!test
%! ## in place: seen through a variable sharing the storage, not through a
%! ## copy made with * 1
%! x = [3; 1; 2] * 1;
%! s = x;
%! c = x * 1;
%! meanratio (x);
%! assert (s, [1; 1; 2/(3/2)]);
%! assert (c, [3; 1; 2]);

%!test
%! ## the normalised difference function of a periodic signal dips below 1
%! ## near the period
%! x = sin (2 * pi * (0:399)' / 20);
%! taus = 0:40;
%! d = zeros (1, numel (taus));
%! lagsqdist (x, x, d, [zeros(1, numel (taus)); taus], 200);
%! d = d(:) * 1;
%! meanratio (d);
%! assert (d(1), 1);
%! [~, k] = min (d(2:end));
%! assert (taus(k + 1), 20);
%! assert (d(21) < 1e-12);

%!test
%! ## asking for a result fails before X is written
%! x = [3; 1; 2] * 1;
%! try
%!   y = meanratio (x);
%!   error ("meanratio returned a result");
%! catch err
%!   assert (err.message, "meanratio: CUMSUM_INPLACE returns no output: X is changed in place");
%! end_try_catch
%! assert (x, [3; 1; 2]);

%!error <CUMSUM_INPLACE: input matrix is empty> meanratio (zeros (0, 3))
%!error <CUMSUM_INPLACE takes 1 input argument> meanratio ([1; 2], [3; 4])
%!error <CUMSUM_INPLACE: X should be doubles> meanratio (single ([1; 2]))
