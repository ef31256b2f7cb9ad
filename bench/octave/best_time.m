## t = best_time (f): the shortest of several timed calls of f (seconds).
## best_time () returns the number of calls.
function t = best_time (f)
  reps = 5;
  if (nargin == 0)
    t = reps;
    return;
  endif
  t = Inf;
  for i = 1:reps
    t0 = tic ();
    f ();
    t = min (t, toc (t0));
  endfor
endfunction
