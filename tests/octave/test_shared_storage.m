## Where Octave shares a matrix's storage, an in-place module changes every
## matrix that shares it; where it hands the module a temporary, the result
## is lost. Each case below, and that a private copy made with * 1 (or, for
## eye, full) keeps the original as it was. docs/in-place.md lists them.

%!function shared_arg (v)
%!  boxtotal (v, 2);
%!endfunction

%!function private_arg (v)
%!  v = v * 1;
%!  boxtotal (v, 2);
%!endfunction

%!function x = shared_literal ()
%!  x = [1; 2; 3; 4; 5];
%!  boxtotal (x, 2.5);
%!endfunction

%!function x = private_literal ()
%!  x = [1; 2; 3; 4; 5] * 1;
%!  boxtotal (x, 2.5);
%!endfunction

%!test
%! ## column slices, runs of rows in a column, x(:) and reshape share the
%! ## storage of the matrix they come from
%! M0 = [1 2; 3 4; 5 6; 7 8];
%! M = M0 * 1;
%! boxtotal (M(:, 2), 2);
%! assert (M, [1 6; 3 10; 5 14; 7 8]);
%! M = M0 * 1;
%! boxtotal (M(2:4, 1), 2);
%! assert (M, [1 2; 8 4; 12 6; 7 8]);
%! x = [5 2 4] * 1;
%! meanratio (x(:));
%! assert (x, [1 1 4/3]);
%! x = [1 2 3 4] * 1;
%! boxtotal (reshape (x, 2, 2), 2);
%! assert (x, [3 2 7 4]);
%! idx = [0.5 1.5] * 1;
%! fracsample ([10; 20; 40], idx(:));
%! assert (idx, [15 30]);
%! ## R and LAGS as column slices of one matrix is refused outright
%! M = zeros (2, 3);
%! fail ("lagsqdist ((1:10)' * 1, (1:10)' * 3, M(:, 2:3), M(:, 1:2))", ...
%!       "R should not share storage with LAGS");
%! assert (M, zeros (2, 3));

%!test
%! ## the same calls on a copy made with * 1 leave the original as it was
%! M0 = [1 2; 3 4; 5 6; 7 8];
%! M = M0 * 1;
%! c = M(:, 2) * 1;
%! boxtotal (c, 2);
%! assert (c, [6; 10; 14; 8]);
%! c = M(2:4, 1) * 1;
%! boxtotal (c, 2);
%! assert (c, [8; 12; 7]);
%! assert (M, M0);
%! x = [5 2 4] * 1;
%! c = x(:) * 1;
%! meanratio (c);
%! assert (x, [5 2 4]);
%! x = [1 2 3 4] * 1;
%! c = reshape (x, 2, 2) * 1;
%! boxtotal (c, 2);
%! assert (x, [1 2 3 4]);
%! assert (c, [3 7; 2 4]);
%! idx = [0.5 1.5] * 1;
%! c = idx(:) * 1;
%! fracsample ([10; 20; 40], c);
%! assert (idx, [0.5 1.5]);
%! assert (c, [15; 30]);

%!test
%! ## an argument changed in place inside a function changes the caller's
%! ## variable, unless the function copies it first
%! v = [1; 2; 3] * 1;
%! shared_arg (v);
%! assert (v, [3; 5; 3]);
%! v = [1; 2; 3] * 1;
%! private_arg (v);
%! assert (v, [1; 2; 3]);

%!test
%! ## copies of a struct field or of a cell element change together
%! s.a = [1; 2; 3] * 1;
%! t = s;
%! boxtotal (t.a, 2);
%! assert (s.a, [3; 5; 3]);
%! c = {[1; 2; 3] * 1};
%! d = c;
%! boxtotal (d{1}, 2);
%! assert (c{1}, [3; 5; 3]);
%! ## with a private copy of the field or element first, they do not
%! s.a = [1; 2; 3] * 1;
%! t = s;
%! t.a = t.a * 1;
%! boxtotal (t.a, 2);
%! assert ([s.a t.a], [1 3; 2 5; 3 3]);
%! c = {[1; 2; 3] * 1};
%! d = c;
%! d{1} = d{1} * 1;
%! boxtotal (d{1}, 2);
%! assert ([c{1} d{1}], [1 3; 2 5; 3 3]);

%!test
%! ## a matrix literal in a function is stored once: the in-place call
%! ## changes what it gives on the next run; made with * 1 it does not
%! assert (shared_literal ()', [4 6.5 9 11.5 5]);
%! assert (shared_literal ()', [13.75 20 26.25 19 5]);
%! assert (shared_literal ()', [43.75 59.375 54.75 26.5 5]);
%! for k = 1:3
%!   assert (private_literal ()', [4 6.5 9 11.5 5]);
%! endfor

%!test
%! ## ranges and diagonal matrices are not stored as full matrices: the
%! ## module writes into a temporary, the variable stays and the result is
%! ## lost. * 1 makes a range a matrix, but leaves eye diagonal; full does.
%! r = 1:5;
%! meanratio (r);
%! assert (r, 1:5);
%! r = (1:5) * 1;
%! meanratio (r);
%! assert (r, ones (1, 5));
%! e = eye (4);
%! boxtotal (e, 2);
%! assert (e, eye (4));
%! e = eye (4) * 1;
%! boxtotal (e, 2);
%! assert (e, eye (4));
%! e = full (eye (4));
%! boxtotal (e, 2);
%! assert (e, [1 1 0 0; 0 1 1 0; 0 0 1 1; 0 0 0 1]);

%!test
%! ## what copies and what does not: unary plus, double, x(:, :), [x] and
%! ## full share; * 1, + 0 and - 0 copy (+ 0 and - 0 turn -0 into +0)
%! M0 = [1 2; 3 4; 5 6; 7 8];
%! shares = {@(x) +x, @(x) double (x), @(x) x(:, :), @(x) [x], @(x) full(x)};
%! for k = 1:numel (shares)
%!   M = M0 * 1;
%!   y = shares{k} (M);
%!   boxtotal (y, 2);
%!   assert (isequal (M, [4 6; 8 10; 12 14; 7 8]), func2str (shares{k}));
%! endfor
%! copies = {@(x) x * 1, @(x) x + 0, @(x) x - 0};
%! for k = 1:numel (copies)
%!   M = M0 * 1;
%!   y = copies{k} (M);
%!   boxtotal (y, 2);
%!   assert (isequal (M, M0) && isequal (y, [4 6; 8 10; 12 14; 7 8]), func2str (copies{k}));
%! endfor
%! assert (signbit ([-0 * 1, -0 + 0]), [true false]);
