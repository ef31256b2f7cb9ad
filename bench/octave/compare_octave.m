## compare_octave: times each module against the vectorised Octave code a
## user would write instead, on the same data, and prints one table. Every
## bench_<module>.m in this folder whose <module> is a module file on the
## path adds its rows (a struct array with fields module, size, t_module,
## t_octave, maxrel); the folder's other benchmarks (bench_corpus, make
## bench-corpus) are left out. Run from the repository with the module
## files on the path: make bench-octave.
function compare_octave ()
  here = fileparts (mfilename ("fullpath"));
  files = dir (fullfile (here, "bench_*.m"));
  printf ("%-11s %-30s %12s %12s %9s %10s\n", "module", "size", "module", "octave", "ratio", "max rel");
  for f = files'
    [~, name] = fileparts (f.name);
    if (exist (name(7:end)) != 3)
      continue;
    endif
    rows = feval (name);
    for r = rows
      printf ("%-11s %-30s %9.3f ms %9.3f ms %8.1fx %10.1e\n", r.module, r.size, 1e3 * r.t_module, ...
              1e3 * r.t_octave, r.t_octave / r.t_module, r.maxrel);
    endfor
  endfor
  printf ("times: best of %d runs; ratio: Octave code time / module time;\n", best_time ());
  printf ("max rel: largest relative difference between the two results.\n");
endfunction
