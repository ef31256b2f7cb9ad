## -*- texinfo -*-
## @deftypefn  {} {} lagkit_accuracy ()
## @deftypefnx {} {@var{r} =} lagkit_accuracy (@var{name}, @var{value}, @dots{})
## The accuracy of lagkit_track, and of Praat's Pitch (ac) and (cc) where
## @command{praat} is installed, on synthetic signals of known fundamental.
##
## Every condition is a kind of signal (acc_signal), a rate and a noise
## (acc_noise); each is drawn for several seeds, and the frames of all seeds
## of a condition are pooled. Prints one line per condition and tracker, then
## the same pooled over kinds and rates per noise; writes the table as CSV;
## returns it as a struct array @var{r}.
##
## Options (name, default):
## @table @code
## @item Set        "test"
## @code{"test"}: seeds 1..Seeds; @code{"calib"}: seeds 101..100+Seeds. The
## seeds draw the contours, segments, vowels and noises, so the two sets
## share no signal.
## @item Seeds      4
## @item Kinds      all: male female child onset vibrato glide h2
## @item Rates      [8000 16000 44100]
## @item Noises     clean white20 white10 white5 white0 babble20 babble10
##                  babble5 babble0
## @item Praat      "auto" (true where praat is on the path), true, false
## @item Lowest, Highest, Step   50, 1000, 0.005: the range and frame step,
## the same for every tracker and condition
## @item Track      @{@}: more options for lagkit_track
## @item Function   @code{"lagkit_track"}: the tracker to measure (a name or
## handle called as lagkit_track)
## @item Csv        "": the file for the table (none when empty)
## @item Cache      "": a folder where Praat's frames are kept, keyed by the
## MD5 of the samples and settings, so that a second run skips Praat
## @item Jobs       nproc: parallel workers (parcellfun), 1 for a plain loop
## @end table
##
## Kinds, Noises and Rates also take a space-separated string, for use from
## the command line: @code{lagkit_accuracy ("Kinds", "male h2", "Rates", 16000)}.
## @end deftypefn

function r = lagkit_accuracy (varargin)
  opt = struct ("set", "test", "seeds", 4, ...
                "kinds", {{"male", "female", "child", "onset", "vibrato", "glide", "h2"}}, ...
                "rates", [8000 16000 44100], ...
                "noises", {{"clean", "white20", "white10", "white5", "white0", ...
                            "babble20", "babble10", "babble5", "babble0"}}, ...
                "praat", "auto", "lowest", 50, "highest", 1000, "step", 0.005, ...
                "track", {{}}, "function", "lagkit_track", "csv", "", "cache", "", ...
                "jobs", nproc ());
  if (mod (numel (varargin), 2) != 0)
    error ("lagkit_accuracy: options come in name, value pairs");
  endif
  for i = 1:2:numel (varargin)
    name = lower (varargin{i});
    if (! ischar (name) || ! isfield (opt, name))
      error ("lagkit_accuracy: unknown option '%s'", varargin{i});
    endif
    opt.(name) = varargin{i + 1};
  endfor
  for f = {"kinds", "noises"}
    if (ischar (opt.(f{1})))
      opt.(f{1}) = strsplit (strtrim (opt.(f{1})));
    endif
  endfor
  if (ischar (opt.rates))
    opt.rates = str2num (opt.rates);
  endif
  switch (opt.set)
    case "test"
      seeds = 1:opt.seeds;
    case "calib"
      seeds = 100 + (1:opt.seeds);
    otherwise
      error ("lagkit_accuracy: Set is 'test' or 'calib'");
  endswitch
  noises = cellfun (@parse_noise, opt.noises);
  if (ischar (opt.praat))
    opt.praat = system ("command -v praat >/dev/null 2>&1") == 0;
  endif
  if (ischar (opt.function))
    opt.function = str2func (opt.function);
  endif

  tmp = tempname ();
  mkdir (tmp);
  unwind_protect
    t0 = tic ();
    ## The babble of each rate and seed, made once for all kinds: 8 s, longer
    ## than any signal.
    [F, S] = ndgrid (opt.rates, seeds);
    babble = cell (size (F));
    if (any (strcmp ({noises.type}, "babble")))
      babble = run_jobs (@(j) acc_noise ("babble", round (8 * j(1)), j(1), j(2)), ...
                         num2cell ([F(:), S(:)], 2), opt);
      babble = reshape (babble, size (F));
    endif
    ## One job per kind, rate and seed: the clean signal once, then each noise.
    [K, F, S] = ndgrid (1:numel (opt.kinds), 1:numel (opt.rates), 1:numel (seeds));
    jobs = num2cell ([K(:), F(:), S(:)], 2);
    work = @(j) acc_job (opt.kinds{j(1)}, opt.rates(j(2)), seeds(j(3)), noises, ...
                         opt, tmp, babble{j(2), j(3)});
    res = run_jobs (work, jobs, opt);
    res = [res{:}];                             # jobs x noises, in one row
    printf ("synthesis and lagkit: %.1f s for %d signals\n", toc (t0), numel (res));
    trackers = {"lagkit"};
    if (opt.praat)
      t0 = tic ();
      res = run_praat (res, opt, tmp);
      printf ("praat: %.1f s\n", toc (t0));
      trackers = {"lagkit", "praat-ac", "praat-cc"};
    endif
  unwind_protect_cleanup
    confirm_recursive_rmdir (false, "local");
    rmdir (tmp, "s");
  end_unwind_protect

  r = tabulate (res, opt, noises, trackers);
  print_table (r, opt, seeds);
  if (! isempty (opt.csv))
    write_csv (opt.csv, r);
    printf ("table written to %s\n", opt.csv);
  endif
  if (nargout == 0)
    clear r
  endif
endfunction

function n = parse_noise (name)
  ## "clean", "white<dB>" or "babble<dB>".
  tok = regexp (name, '^(white|babble)(-?\d+)$', "tokens", "once");
  if (strcmp (name, "clean"))
    tok = {"clean", "Inf"};
  elseif (isempty (tok))
    error ("lagkit_accuracy: unknown noise '%s'", name);
  endif
  n.name = name;
  n.type = tok{1};
  n.snr = str2double (tok{2});
endfunction

function res = run_jobs (work, jobs, opt)
  ## work(jobs{i}) for each job, on opt.jobs workers where parcellfun is
  ## installed. Each result travels in a cell: parcellfun takes a struct
  ## result apart.
  cell_work = @(j) {work(j)};
  if (opt.jobs > 1 && numel (jobs) > 1 && have_parallel ())
    res = parcellfun (min (opt.jobs, numel (jobs)), cell_work, jobs, ...
                      "UniformOutput", false, "VerboseLevel", 0, ...
                      "ErrorHandler", @job_failed);
  else
    res = cellfun (cell_work, jobs, "UniformOutput", false);
  endif
  res = [res{:}];
endfunction

function ok = have_parallel ()
  ok = true;
  try
    pkg load parallel
  catch
    ok = false;
  end_try_catch
endfunction

function res = run_praat (res, opt, tmp)
  ## One praat process per batch of files, the batches side by side.
  todo = find (! cellfun (@isempty, {res.wav}));
  if (! isempty (todo))
    nb = min (opt.jobs, numel (todo));
    script = fullfile (fileparts (mfilename ("fullpath")), "acc_praat.praat");
    cmd = "";
    for b = 1:nb
      list = fullfile (tmp, sprintf ("list%d.txt", b));
      fid = fopen (list, "w");
      fprintf (fid, "%s\n", res(todo(b:nb:end)).wav);
      fclose (fid);
      cmd = [cmd, sprintf("praat --run %s %s %.17g %.17g %.17g & ", quote (script), ...
                          quote (list), opt.step, opt.lowest, opt.highest)];
    endfor
    [status, text] = system (["(", cmd, "wait) 2>&1"]);
    if (status != 0)
      error ("lagkit_accuracy: praat failed: %s", text);
    endif
  endif
  for i = 1:numel (res)
    for m = {"ac", "cc"}
      if (! isempty (res(i).wav))
        file = [res(i).wav "." m{1} ".txt"];
        if (! exist (file, "file"))
          error ("lagkit_accuracy: praat left no frames for %s", res(i).wav);
        endif
        if (! isempty (opt.cache))
          if (! exist (opt.cache, "dir"))
            mkdir (opt.cache);
          endif
          copyfile (file, fullfile (opt.cache, [res(i).key "." m{1} ".txt"]));
        endif
      else
        file = fullfile (opt.cache, [res(i).key "." m{1} ".txt"]);
      endif
      fr = load (file);
      if (isempty (fr))
        fr = zeros (0, 2);
      endif
      res(i).(["praat_" m{1}]) = acc_score (fr(:, 2), acc_truth (res(i), fr(:, 1)));
    endfor
  endfor
endfunction

function q = quote (path)
  ## A path as one word of the shell, whatever it holds.
  q = ["'", strrep(path, "'", "'\\''"), "'"];
endfunction

function r = tabulate (res, opt, noises, trackers)
  ## Pools the counts of all seeds per condition and tracker, then per noise
  ## over all kinds and rates (kind "all", fs 0).
  fields = strrep (trackers, "-", "_");
  r = struct ([]);
  conds = {};
  for k = 1:numel (opt.kinds)
    for f = opt.rates(:)'
      for n = 1:numel (noises)
        conds(end+1, :) = {opt.kinds{k}, f, noises(n).name};
      endfor
    endfor
  endfor
  for n = 1:numel (noises)
    conds(end+1, :) = {"all", 0, noises(n).name};
  endfor
  for c = 1:rows (conds)
    sel = strcmp ({res.noise}, conds{c, 3});
    if (! strcmp (conds{c, 1}, "all"))
      sel &= strcmp ({res.kind}, conds{c, 1}) & [res.fs] == conds{c, 2};
    endif
    for k = 1:numel (trackers)
      s = [res(sel).(fields{k})];
      row = struct ("set", opt.set, "kind", conds{c, 1}, "fs", conds{c, 2}, ...
                    "noise", conds{c, 3}, "tracker", trackers{k}, "signals", numel (s));
      for f = {"frames", "voiced", "unvoiced", "both", "gross", "up", "down", "miss", "false"}
        row.(f{1}) = sum ([s.(f{1})]);
      endfor
      cents = vertcat (s.cents);
      row.gross_pct = 100 * row.gross / row.both;
      row.up_pct = 100 * row.up / row.both;
      row.down_pct = 100 * row.down / row.both;
      row.fine_median = median (cents);
      row.fine_mean = mean (cents);
      row.vde_pct = 100 * (row.miss + row.false) / row.frames;
      row.miss_pct = 100 * row.miss / row.voiced;
      row.false_pct = 100 * row.false / row.unvoiced;
      r = [r, row];
    endfor
  endfor
endfunction

function print_table (r, opt, seeds)
  printf ("\nset %s, seeds %s, range %g-%g Hz, step %g s%s\n", opt.set, ...
          mat2str (seeds), opt.lowest, opt.highest, opt.step, track_text (opt));
  head = sprintf ("%-22s %-9s %6s %7s %6s %6s %7s %7s %6s %6s %6s\n", "condition", ...
                  "tracker", "frames", "gross%", "oct+%", "oct-%", "fine¢md", ...
                  "fine¢mn", "VDE%", "miss%", "FA%");
  printf ("%s", head);
  last = "";
  for i = 1:numel (r)
    if (r(i).fs == 0)
      cond = sprintf ("all %s", r(i).noise);
    else
      cond = sprintf ("%s %gk %s", r(i).kind, r(i).fs / 1000, r(i).noise);
    endif
    if (r(i).fs == 0 && (i == 1 || r(i - 1).fs != 0))
      printf ("\npooled over kinds and rates\n%s", head);
    endif
    shown = cond;
    if (strcmp (cond, last))
      shown = "";
    endif
    last = cond;
    printf ("%-22s %-9s %6d %7.2f %6.2f %6.2f %7.1f %7.1f %6.2f %6.2f %6.2f\n", shown, ...
            r(i).tracker, r(i).frames, r(i).gross_pct, r(i).up_pct, r(i).down_pct, ...
            r(i).fine_median, r(i).fine_mean, r(i).vde_pct, r(i).miss_pct, r(i).false_pct);
  endfor
endfunction

function s = track_text (opt)
  s = "";
  if (! isempty (opt.track))
    parts = cellfun (@(v) disp_value (v), opt.track, "UniformOutput", false);
    s = [", lagkit options: ", strjoin(parts, " ")];
  endif
endfunction

function s = disp_value (v)
  if (ischar (v))
    s = v;
  else
    s = mat2str (v);
  endif
endfunction

function write_csv (file, r)
  fid = fopen (file, "w");
  if (fid < 0)
    error ("lagkit_accuracy: cannot write %s", file);
  endif
  fprintf (fid, ["set,kind,fs,noise,tracker,signals,frames,voiced,unvoiced,both,", ...
                 "gross_pct,octave_up_pct,octave_down_pct,fine_median_cents,", ...
                 "fine_mean_cents,vde_pct,miss_pct,false_alarm_pct\n"]);
  for i = 1:numel (r)
    fprintf (fid, "%s,%s,%d,%s,%s,%d,%d,%d,%d,%d,%.3f,%.3f,%.3f,%.2f,%.2f,%.3f,%.3f,%.3f\n", ...
             r(i).set, r(i).kind, r(i).fs, r(i).noise, r(i).tracker, r(i).signals, ...
             r(i).frames, r(i).voiced, r(i).unvoiced, r(i).both, r(i).gross_pct, ...
             r(i).up_pct, r(i).down_pct, r(i).fine_median, r(i).fine_mean, ...
             r(i).vde_pct, r(i).miss_pct, r(i).false_pct);
  endfor
  fclose (fid);
endfunction

function varargout = job_failed (err, varargin)
  ## parcellfun's workers only say that a result is missing: say why.
  fprintf (stderr, "lagkit_accuracy: a job failed: %s (%s)\n", err.message, err.identifier);
  [varargout{1:nargout}] = deal ({});
endfunction
