## boxtotal in Octave, as a user calls it.

%!test
%! x = [1; 2; 3; 4; 5] * 1;
%! boxtotal (x, 2.5);
%! assert (x, [4; 6.5; 9; 11.5; 5]);

%!test
%! ## each column on its own; the last k-1 rows keep their values
%! x = [1 10; 2 20; 3 30; 4 40; 5 50] * 1;
%! boxtotal (x, 3);
%! assert (x, [6 60; 9 90; 12 120; 4 40; 5 50]);

%!test
%! ## the change is seen through every variable sharing x's storage, and
%! ## not through a copy made with * 1
%! x = [1; 2; 3; 4; 5] * 1;
%! s = x;
%! c = x * 1;
%! boxtotal (x, 2);
%! assert (s, [3; 5; 7; 9; 5]);
%! assert (c, [1; 2; 3; 4; 5]);

%!test
%! ## a window below one row is refused and x is left as it was
%! x = ones (5, 1);
%! try
%!   boxtotal (x, 0.5);
%!   error ("boxtotal accepted N = 0.5");
%! catch err
%!   assert (err.message, "boxtotal: BOXTOTAL: N should be at least 1");
%! end_try_catch
%! assert (x, ones (5, 1));

%!test
%! ## asking for a result fails before X is written: a retry does not sum twice
%! x = [1; 2; 3; 4; 5] * 1;
%! try
%!   y = boxtotal (x, 2);
%!   error ("boxtotal returned a result");
%! catch err
%!   assert (err.message, "boxtotal: BOXTOTAL returns no output: X is changed in place");
%! end_try_catch
%! assert (x, [1; 2; 3; 4; 5]);
%! boxtotal (x, 2);
%! assert (x, [3; 5; 7; 9; 5]);

%!error <BOXTOTAL: X should have at least N rows> boxtotal ([1 2 3], 2)
%!error <BOXTOTAL takes 2 input arguments> boxtotal ([1; 2; 3])

%!test
%! ## agrees with the window sums written in Octave
%! randn ("seed", 5);
%! x = randn (50, 4);
%! y = x * 1;
%! boxtotal (y, 6);
%! want = x;
%! for i = 1:45
%!   want(i, :) = sum (x(i:i+5, :), 1);
%! endfor
%! assert (y, want, 1e-12);
