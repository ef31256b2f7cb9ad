## Every module on the path, called a few thousand times with random valid
## and invalid arguments (fixed seed) inside this one octave-cli process.
## Each call runs twice, each time on fresh copies of the same arguments, and
## both runs must end alike: the same error, or the same outputs, printed
## text and in-place change. A failed call must leave every argument as it
## was, a successful one every argument but the one written in place.
## A module whose file is not on the path is skipped. ctest runs the
## modules of the table in processes of their own (LAGKIT_STRESS_MODULES).

%!function v = stress_values (m, n)
%!  ## Values with ties, fractions, negatives and the odd NaN, Inf or -0.
%!  v = stress_int (-4, 4, m, n) .* (1 + (rand (m, n) < 0.3) * 0.5);
%!  odd = rand (m, n);
%!  v(odd < 0.03) = NaN;
%!  v(odd > 0.97) = Inf;
%!  v(odd > 0.95 & odd <= 0.97) = -Inf;
%!  v(odd > 0.5 & odd < 0.53) = -0;
%!endfunction

%!function v = stress_int (lo, hi, m = 1, n = 1)
%!  ## Random integers in lo..hi (randi's checks cost more than the calls).
%!  v = lo + floor (rand (m, n) * (hi - lo + 1));
%!endfunction

%!function x = stress_pick (c)
%!  x = c{stress_int(1, numel (c))};
%!endfunction

%!function x = stress_bad ()
%!  ## An argument that is not a real double matrix.
%!  x = stress_pick ({int32([1; 2]), single([1; 2]), complex([1; 2], [1; 0]), ...
%!                    sparse([1; 0; 2]), true(2, 1), "ab", {1, 2}, uint8(3)});
%!endfunction

%!function v = stress_edge ()
%!  ## Values at the ends of the 32-bit range and beyond.
%!  v = stress_pick ({NaN, Inf, -Inf, 2^31, 2^31 - 1, -2^31, -2^31 - 1, ...
%!                    2^32 + 2, 1e300, -1e300, 2^31 - 0.5, -0.5, 0.7, 1.5, 2.9});
%!endfunction

%!function args = stress_mutate (args)
%!  ## One way of breaking a call: an argument of another type or shape, or
%!  ## one argument too many or too few.
%!  k = stress_int (1, numel (args));
%!  switch (stress_int (1, 5))
%!    case 1
%!      args{k} = stress_bad ();
%!    case 2
%!      args{k} = args{k}.';
%!    case 3
%!      args{k} = [];
%!    case 4
%!      args{end+1} = 1;
%!    otherwise
%!      args(k) = [];
%!  endswitch
%!endfunction

%!function [args, nout] = gen_lagsqdist ()
%!  N = stress_pick ({1, 1, 2, 3, 2.9, 0, -1, NaN, [2 5]});
%!  mr = stress_int (1, 5); nr = stress_int (1, 4);
%!  n = max (1, fix (N(1)));
%!  mx = n * mr + stress_int (0, 8);
%!  X = stress_values (mx, 1);
%!  if (rand () < 0.5)
%!    Y = X;
%!  else
%!    Y = stress_values (max (0, mx + stress_int (-2, 4)), 1);
%!  endif
%!  lags = [stress_int(0, mx - n*mr, 1, nr); stress_int(0, max (0, rows (Y) - n*mr), 1, nr)];
%!  if (rand () < 0.3)
%!    lags(stress_int (1, numel (lags))) = stress_edge ();
%!  endif
%!  args = {X, Y, stress_values(mr, nr), lags};
%!  if (rand () < 0.6)
%!    args{end+1} = N;
%!  endif
%!  if (rand () < 0.25)
%!    args = stress_mutate (args);
%!  endif
%!  nout = stress_pick ({0, 0, 0, 1});
%!endfunction

%!function [args, nout] = gen_meanratio ()
%!  args = {stress_values(stress_int (0, 8), stress_int (0, 3))};
%!  if (rand () < 0.15)
%!    args = stress_mutate (args);
%!  endif
%!  nout = stress_pick ({0, 0, 0, 1});
%!endfunction

%!function [args, nout] = gen_picker ()
%!  m = stress_int (0, 12);
%!  D = stress_values (m, stress_int (0, 3));
%!  B = sort (stress_int (0, m, 1, 2));
%!  if (rand () < 0.3)
%!    B(stress_int (1, 2)) = stress_pick ({-1, m + 1, m + 3, 2 * m, stress_edge()});
%!  endif
%!  if (rand () < 0.2)
%!    B = B.';
%!  endif
%!  args = {D, B, stress_pick({0, 0.5, 1, 2.5, 100, -1, NaN, Inf})};
%!  if (rand () < 0.2)
%!    args = stress_mutate (args);
%!  endif
%!  nout = stress_int (0, 2);
%!endfunction

%!function [args, nout] = gen_vertexfit ()
%!  args = {stress_values(stress_int (0, 8), stress_int (0, 3))};
%!  if (rand () < 0.1)
%!    args = stress_mutate (args);
%!  endif
%!  nout = stress_pick ({0, 1, 2, 2, 3});
%!endfunction

%!function [args, nout] = gen_spanlow ()
%!  n = stress_int (0, 12);
%!  w = stress_int (-3, 2*n+2, 1, n) + (rand (1, n) < 0.2) * 0.7;
%!  odd = rand (1, n) < 0.15;
%!  for i = find (odd)
%!    w(i) = stress_edge ();
%!  endfor
%!  args = {stress_values(1, n), w};
%!  if (rand () < 0.2)
%!    args = stress_mutate (args);
%!  endif
%!  nout = stress_pick ({1, 1, 1, 0, 2});
%!endfunction

%!function [args, nout] = gen_framediff ()
%!  n = stress_int (0, 40); w = stress_int (1, 8);
%!  nf = stress_int (0, 5); nl = stress_int (0, 6);
%!  starts = stress_int (0, max (0, n - w - 4), 1, nf);
%!  if (rand () < 0.5)
%!    lags = stress_int (0, 4, nl, 1);
%!  else
%!    lags = stress_int (0, 4, nl, nf);
%!  endif
%!  if (rand () < 0.1 && numel (starts))
%!    starts(stress_int (1, numel (starts))) = stress_edge ();
%!  endif
%!  if (rand () < 0.1 && numel (lags))
%!    lags(stress_int (1, numel (lags))) = stress_edge ();
%!  endif
%!  args = {stress_values(n, 1), starts, stress_pick({w, w, w, w, w, w, 0, NaN, [w w]}), lags};
%!  if (rand () < 0.2)
%!    args = stress_mutate (args);
%!  endif
%!  nout = stress_pick ({1, 1, 2, 2, 0, 3});
%!endfunction

%!function [args, nout] = gen_framepath ()
%!  k = stress_int (0, 4); nf = stress_int (0, 12);
%!  V = stress_int (-3, 3, k, nf) / 2;
%!  V(rand (k, nf) < 0.2) = -Inf;
%!  LL = stress_int (0, 4, k, nf) / 4;
%!  U = stress_int (-2, 2, 1, nf) / 2;
%!  if (rand () < 0.1 && numel (V))
%!    V(stress_int (1, numel (V))) = stress_pick ({NaN, Inf});
%!  endif
%!  args = {V, LL, U, stress_pick({1, 0, 0.5, 2, 1, -1, NaN}), stress_pick({0.5, 0, 2, 1, 1, Inf})};
%!  if (rand () < 0.2)
%!    args = stress_mutate (args);
%!  endif
%!  nout = stress_pick ({1, 1, 2, 2, 0, 3});
%!endfunction

%!function [args, nout] = gen_fracsample ()
%!  m = stress_int (0, 8);
%!  k = stress_int (0, 6);
%!  idx = (rand (k, 1) * (m + 4)) - 2;
%!  odd = rand (k, 1) < 0.2;
%!  for i = find (odd).'
%!    idx(i) = stress_edge ();
%!  endfor
%!  args = {stress_values(m, 1), idx};
%!  if (rand () < 0.2)
%!    args = stress_mutate (args);
%!  endif
%!  nout = stress_pick ({0, 0, 0, 1});
%!endfunction

%!function [args, nout] = gen_boxtotal ()
%!  m = stress_int (0, 9);
%!  N = stress_pick ({stress_int(1, max (1, m)), stress_int(1, max (1, m)) + 0.5, m + 1, 0.5, 0, -1, ...
%!                    NaN, Inf, -Inf, 2^31, [2 3], []});
%!  args = {stress_values(m, stress_int (0, 3)), N};
%!  if (rand () < 0.15)
%!    args = stress_mutate (args);
%!  endif
%!  nout = stress_pick ({0, 0, 0, 1});
%!endfunction

%!function [args, nout] = gen_multibox ()
%!  ## Valid sizes stay small; the huge ones make no usable size and fail.
%!  S = stress_pick ({1, 2, 3, 5, 1.9, 2.9, 0.5, NaN, Inf, 2^31, 2^31 - 1, [2 3], [], int32(2)});
%!  args = {stress_values(stress_int (0, 7), stress_int (0, 3)), S};
%!  if (rand () < 0.6)
%!    P = stress_pick ({1, 2, 3, 1.9, 0, 0.5, -1, NaN, [1 2], []});
%!    if (isscalar (S) && S >= 2)
%!      P = stress_pick ({P, 2^31, Inf, 2^31 - 1});
%!    endif
%!    args{end+1} = P;
%!    if (rand () < 0.5)
%!      args{end+1} = stress_pick ({[], "trim", 0, {}});
%!    endif
%!  endif
%!  if (rand () < 0.15)
%!    args = stress_mutate (args);
%!  endif
%!  nout = stress_pick ({0, 1, 1, 1, 2});
%!endfunction

%!function y = stress_copy (x)
%!  ## A fresh copy: numeric data is copied; other classes are never written.
%!  if (isnumeric (x))
%!    y = x * 1;
%!  else
%!    y = x;
%!  endif
%!endfunction

%!function t = stress_same (a, b)
%!  ## Equal class, size and values bit for bit (-0 and 0 told apart, any NaN
%!  ## matching any NaN).
%!  t = strcmp (class (a), class (b)) && size_equal (a, b) ...
%!      && issparse (a) == issparse (b) && iscomplex (a) == iscomplex (b);
%!  if (! t)
%!    return;
%!  endif
%!  if (isfloat (a))
%!    a = full (a(:)); b = full (b(:));
%!    na = isnan (a);
%!    t = all (na == isnan (b)) && all (a(! na) == b(! na)) ...
%!        && all (signbit (real (a(! na))) == signbit (real (b(! na))));
%!  else
%!    t = isequal (a, b);
%!  endif
%!endfunction

%!function r = stress_run (name, args, nout)
%!  ## One call on fresh copies: its error, printed text, outputs and
%!  ## arguments afterwards.
%!  a = cellfun (@stress_copy, args, "UniformOutput", false);
%!  out = cell (1, nout);
%!  err = "";
%!  if (nout == 0)
%!    printed = evalc ("try, feval (name, a{:}); catch e, err = e.message; end");
%!  else
%!    printed = evalc ("try, [out{1:nout}] = feval (name, a{:}); catch e, err = e.message; end");
%!  endif
%!  ## A module that stores fewer outputs than were asked for leaves the rest
%!  ## of out holding no value at all; mark them so they can be compared.
%!  for i = 1:nout
%!    try
%!      v = out{i};
%!    catch
%!      out{i} = "(not assigned)";
%!    end_try_catch
%!  endfor
%!  r = struct ("err", err, "printed", printed, "out", {out}, "after", {a});
%!endfunction

%!function [ok, why] = stress_alike (r1, r2)
%!  ok = strcmp (r1.err, r2.err) && strcmp (r1.printed, r2.printed);
%!  why = "a different error or printed text";
%!  for i = 1:numel (r1.out)
%!    if (ok && ! stress_same (r1.out{i}, r2.out{i}))
%!      ok = false; why = sprintf ("output %d differs", i);
%!    endif
%!  endfor
%!  for i = 1:numel (r1.after)
%!    if (ok && ! stress_same (r1.after{i}, r2.after{i}))
%!      ok = false; why = sprintf ("argument %d differs after the call", i);
%!    endif
%!  endfor
%!endfunction

%!test
%! ## name, generator, argument written in place (0: none)
%! modules = {"lagsqdist",  @gen_lagsqdist,  3;
%!            "meanratio",  @gen_meanratio,  1;
%!            "dippick",    @gen_picker,     0;
%!            "dippick2",   @gen_picker,     0;
%!            "vertexfit",  @gen_vertexfit,  0;
%!            "spanlow",    @gen_spanlow,    0;
%!            "fracsample", @gen_fracsample, 2;
%!            "boxtotal",   @gen_boxtotal,   1;
%!            "multibox",   @gen_multibox,   0;
%!            "framediff",  @gen_framediff,  0;
%!            "framepath",  @gen_framepath,  0};
%! ## LAGKIT_STRESS_MODULES names the modules to call (comma-separated), all
%! ## of the table when unset: ctest runs one process per module, at once.
%! only = getenv ("LAGKIT_STRESS_MODULES");
%! if (! isempty (only))
%!   keep = ismember (modules(:, 1), strsplit (only, ","));
%!   assert (any (keep), "LAGKIT_STRESS_MODULES names no module of the table: %s", only);
%!   modules = modules(keep, :);
%! endif
%! ## LAGKIT_STRESS_CALLS sets a smaller count (the sanitizer run).
%! calls = str2double (getenv ("LAGKIT_STRESS_CALLS"));
%! if (isnan (calls))
%!   calls = 1500;
%! endif
%! rand ("state", 7);
%! present = 0;
%! for k = 1:rows (modules)
%!   [name, gen, inplace] = modules{k, :};
%!   if (exist (name) != 3)
%!     printf ("  %s: not built, skipped\n", name);
%!     continue;
%!   endif
%!   present++;
%!   failed = 0;
%!   for c = 1:calls
%!     [args, nout] = gen ();
%!     r1 = stress_run (name, args, nout);
%!     r2 = stress_run (name, args, nout);
%!     [ok, why] = stress_alike (r1, r2);
%!     if (! ok)
%!       assert (false, "%s, call %d: %s", name, c, why);
%!     endif
%!     if (! isempty (r1.err))
%!       failed++;
%!       if (! strncmp (r1.err, [name ": "], numel (name) + 2))
%!         assert (false, "%s, call %d: an error from outside the module: %s", name, c, r1.err);
%!       endif
%!     endif
%!     for i = 1:numel (args)
%!       if ((i != inplace || ! isempty (r1.err)) && ! stress_same (r1.after{i}, args{i}))
%!         assert (false, "%s, call %d: argument %d changed (%s)", name, c, i, r1.err);
%!       endif
%!     endfor
%!   endfor
%!   printf ("  %s: %d calls, %d failed as expected of their arguments\n", name, calls, failed);
%!   assert (failed > 0 && failed < calls, [name ": the generator made only one kind of call"]);
%! endfor
%! assert (present > 0, "no module is on the path");
