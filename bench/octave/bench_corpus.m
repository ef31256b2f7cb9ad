## bench_corpus ()
## bench_corpus (folder, jobs)
##
## Tracks a corpus of recordings with lagkit_track_corpus (CSV output, the
## tracker's defaults) with each number of worker processes in JOBS
## (default 1, 2, 4 and every core), each run twice into a fresh output
## folder, and prints per number of workers the better wall time, hours
## of audio per minute of wall time, the speed-up over one worker and
## the scaling efficiency (speed-up / workers); beside them, the
## speed-up the machine itself gives as many processes at that time
## (copies of a fixed loop run at once), and its load average before
## the runs: on a machine busy with other work, compare the speed-up
## with the machine's, not with the number of workers. (The parallel
## package keeps its worker processes between calls with the same
## number of workers, so the second run of each pair finds them
## started: a cold lagkit-track run adds their start, about 0.6 s for
## 8.) FOLDER defaults
## to the English prompts of Debian's asterisk-core-sounds-en-wav. The
## recordings are read once before the first run, so that every run
## finds them in the page cache. Then the start-up of the shell command
## lagkit-track: --help, one short recording on one worker, and
## Octave's own start, medians of 5.
function bench_corpus (folder, jobs)
  if (nargin < 1 || isempty (folder))
    folder = "/usr/share/asterisk/sounds/en_US_f_Allison";
    if (! isfolder (folder))
      folder = "/usr/share/asterisk/sounds/en";
    endif
  endif
  if (nargin < 2)
    jobs = unique ([1, 2, 4, nproc()]);
  endif
  if (! isfolder (folder))
    error ("bench_corpus: no corpus at %s (install asterisk-core-sounds-en-wav)", folder);
  endif

  files = list_files (folder);
  seconds = 0;
  for i = 1:numel (files)
    [x, fs] = audioread (files{i});
    seconds += rows (x) / fs;
  endfor
  printf ("corpus: %s\n%d files, %.1f min of audio; %s, %d cores\n\n", folder, ...
          numel (files), seconds / 60, cpu_name (), nproc ());

  base = tempname ();
  mkdir (base);
  cleanup = onCleanup (@() confirm_recursive_rmdir (false) || rmdir (base, "s"));
  printf ("%5s %9s %12s %9s %11s %9s %-22s %s\n", "jobs", "wall (s)", "audio h/min", ...
          "speed-up", "efficiency", "machine", "status", "load before");
  wall1 = NaN;
  for j = jobs
    out = fullfile (base, sprintf ("jobs%d", j));
    load = strtrim (fileread ("/proc/loadavg"));
    load = strjoin (strsplit (load)(1:3), " ");
    ## The best of two runs, each into a fresh folder: on a shared
    ## machine one run alone can land on a busy moment.
    wall = Inf;
    for rep = 1:2
      t0 = tic ();
      r = lagkit_track_corpus (folder, sprintf ("%s-%d", out, rep), ...
                               "Jobs", j, "Progress", false);
      wall = min (wall, toc (t0));
    endfor
    if (j == 1)
      wall1 = wall;
    endif
    speed = wall1 / wall;
    machine = machine_speedup (j);
    printf ("%5d %9.2f %12.2f %9.2f %11.2f %9.2f %-22s %s\n", j, wall, ...
            (r.seconds / 3600) / (wall / 60), speed, speed / j, machine, ...
            sprintf ("%d done, %d failed", numel (r.done), numel (r.failed)), load);
  endfor

  ## lagkit-track's start-up, from this source tree and its build folder.
  root = fileparts (fileparts (fileparts (mfilename ("fullpath"))));
  cmd = fullfile (root, "bin", "lagkit-track");
  setenv ("LAGKIT_BUILD", fileparts (fileparts (which ("lagsqdist"))));
  [~, i] = min (cellfun (@(f) dir (f).bytes, files));
  short = files{i};
  runs = {"octave-cli --norc --no-history --quiet --eval 1", "Octave's own start";
          sprintf("'%s' --help", cmd), "lagkit-track --help";
          sprintf("'%s' -q -j 1 -o '%s/one%%d' '%s'", cmd, base, short), ...
          sprintf("lagkit-track, one recording of %.2f s", audioinfo (short).Duration)};
  printf ("\n%-40s %s\n", "start-up (median of 5)", "wall (s)");
  for k = 1:rows (runs)
    t = zeros (1, 5);
    for n = 1:5
      c = runs{k, 1};
      if (any (c == "%"))
        c = sprintf (c, n + 10 * k);
      endif
      t0 = tic ();
      [st, out] = system ([c " > /dev/null 2>&1"]);
      t(n) = toc (t0);
      if (st != 0)
        error ("bench_corpus: %s failed", runs{k, 2});
      endif
    endfor
    printf ("%-40s %8.3f\n", runs{k, 2}, median (t));
  endfor
endfunction

## The speed-up the machine itself gives J processes at the time: J
## copies of a fixed loop in octave-cli at once, against one.
function s = machine_speedup (j)
  persistent one
  run = @(n) system (sprintf ("for i in $(seq %d); do octave-cli --norc --no-history --quiet --eval 'x = 0; for i = 1:2e6, x += i; end' & done; wait", n));
  if (isempty (one))
    t0 = tic (); run (1); one = toc (t0);
  endif
  t0 = tic ();
  run (j);
  s = j * one / toc (t0);
endfunction

function files = list_files (folder)
  files = {};
  d = dir (folder);
  for k = 1:numel (d)
    if (d(k).name(1) == ".")
      continue
    endif
    p = fullfile (folder, d(k).name);
    if (d(k).isdir)
      files = [files, list_files(p)];
    elseif (any (strcmpi (d(k).name(max (1, end-3):end), {".wav"})))
      files{end+1} = p;
    endif
  endfor
endfunction

function s = cpu_name ()
  s = "unknown processor";
  txt = fileread ("/proc/cpuinfo");
  m = regexp (txt, 'model name\s*:\s*([^\n]*)', "tokens", "once");
  if (! isempty (m))
    s = m{1};
  endif
endfunction
