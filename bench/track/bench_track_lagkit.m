## -*- texinfo -*-
## @deftypefn {} {} bench_track_lagkit (@var{file}, @var{reps})
## Times lagkit_track on the samples of @var{file} in memory: @var{reps}
## runs, each timed by tic/toc around the call alone, with the range and
## step Praat is given (50-1000 Hz, 0.005 s); prints the times in seconds
## on one line.
## @end deftypefn

function bench_track_lagkit (file, reps)
  [x, fs] = audioread (file);
  t = zeros (1, reps);
  for r = 1:reps
    t0 = tic ();
    f0 = lagkit_track (x, fs, "Lowest", 50, "Highest", 1000, "Hop", 0.005);
    t(r) = toc (t0);
    clear f0
  endfor
  printf ("%.6f ", t);
  printf ("\n");
endfunction
