## -*- texinfo -*-
## @deftypefn {} {@var{f} =} acc_truth (@var{job}, @var{t})
## The true f0 at times @var{t} (s) of a job of acc_job: the grid point
## nearest each time, NaN outside the signal.
## @end deftypefn

function f = acc_truth (job, t)
  k = round (t / job.grid) + 1;
  f = NaN (size (t));
  in = k >= 1 & k <= numel (job.truth);
  f(in) = job.truth(k(in));
endfunction
