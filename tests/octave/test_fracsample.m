## fracsample in Octave, as a user calls it.

%!test
%! p = [0.5; 1.25; -1; 2.5];
%! fracsample ([10; 20; 40], p);
%! assert (p, [15; 25; 0; 50]);

%!test
%! ## in place: seen through every variable sharing IDX's storage, not
%! ## through a copy made with * 1, and X is not changed
%! X = [10; 20; 40];
%! XC = X * 1;
%! p = [0; 2; 3; -0.5];
%! q = p;
%! c = p * 1;
%! fracsample (X, p);
%! assert (q, [10; 40; 60; 5]);
%! assert (c, [0; 2; 3; -0.5]);
%! assert (X, XC);

%!test
%! ## agrees with interp1 inside and with its linear extrapolation outside
%! rand ("seed", 4);
%! x = rand (30, 1);
%! pos = [rand(200, 1) * 40 - 5; NaN; Inf; -Inf];
%! p = pos * 1;
%! fracsample (x, p);
%! want = interp1 (0:29, x, pos, "linear", "extrap");
%! want(end-1) = x(end) + Inf * (x(end) - x(end-1));
%! want(end) = x(1) + -Inf * (x(2) - x(1));
%! assert (p, want, 1e-12);

%!test
%! p = zeros (0, 1);
%! fracsample ([1; 2], p);
%! assert (size (p), [0 1]);

%!test
%! ## asking for a result fails before IDX is written
%! p = [0.5; 2.5] * 1;
%! try
%!   v = fracsample ([10; 20; 40], p);
%!   error ("fracsample returned a result");
%! catch err
%!   assert (err.message, "fracsample: FRACSAMPLE returns no output: IDX is changed in place");
%! end_try_catch
%! assert (p, [0.5; 2.5]);

%!error <FRACSAMPLE: X should have at least two samples> fracsample (5, [0.5])
%!error <FRACSAMPLE: Y should be doubles> fracsample ([1; 2], single (0.5))
