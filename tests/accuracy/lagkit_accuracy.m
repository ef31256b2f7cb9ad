## -*- texinfo -*-
## @deftypefn  {} {} lagkit_accuracy ()
## @deftypefnx {} {@var{r} =} lagkit_accuracy (@var{name}, @var{value}, @dots{})
## The accuracy of lagkit_track on signals of known fundamental, beside the
## peers that are installed: Praat's Pitch (ac) and (cc), SPTK's RAPT and
## SWIPE' (command @command{sptk}), optionally aubio's yinfft.
##
## Every condition is a kind of signal (acc_signal), a rate and a noise
## (acc_noise). The synthetic kinds are drawn for several seeds; the
## speech kinds ("speech-f", "speech-m") follow each of the set's recorded
## prompts (acc_prompts, acc_analyse). The frames of all seeds or prompts of
## a condition are pooled. Prints one line per condition and tracker, then
## the same pooled over kinds and rates per noise, then a summary against
## the peers; writes the table as CSV; returns it as a struct array @var{r}.
##
## Options (name, default):
## @table @code
## @item Set        "test"
## @code{"test"}: seeds 1..Seeds and the held-out Spanish, French and
## Russian prompts; @code{"calib"}: seeds 101..100+Seeds and the
## calibration prompts of the same languages; @code{"eval"}: the English
## and Italian prompts (speech kinds only by default; seeds 201.. for
## synthetic kinds asked for). The sets share no signal, no prompt and no
## babble talker.
## @item Seeds      4
## @item Prompts    4: prompts per language
## @item Kinds      all: male female child onset vibrato glide h2 fastglide
##                  speech-f speech-m (eval: speech-f speech-m)
## @item Rates      [8000 16000 44100]
## @item Noises     clean white20 white10 white5 white0 babble20 babble10
##                  babble5 babble0
## @item Peers      "auto": praat-ac praat-cc (where praat is on the path),
## rapt swipe (where sptk is); or a list of those and aubio; @{@} for none
## @item Praat      (older form) false drops Praat from the peers
## @item Lowest, Highest   []: the range, 60-600 Hz for the speech kinds
## and 50-1000 Hz for the synthetic ones; a value sets it for all kinds
## @item Step       0.005: the frame step of every tracker
## @item Track      @{@}: more options for lagkit_track
## @item Function   @code{"lagkit_track"}: the tracker to measure (a name or
## handle called as lagkit_track)
## @item Csv        "": the file for the table (none when empty)
## @item Cache      "": a folder where the peers' frames (keyed by the MD5
## of the samples and settings), the prompts' analyses and the babbles
## (acc_babble) are kept, so that a second run tracks only with lagkit
## @item Jobs       min (4, nproc): parallel workers (parcellfun) and peer
## processes, 1 for a plain loop
## @end table
##
## Kinds, Noises, Rates and Peers also take a space-separated string, for
## use from the command line:
## @code{lagkit_accuracy ("Kinds", "male h2", "Rates", 16000)}.
## @end deftypefn

function r = lagkit_accuracy (varargin)
  opt = struct ("set", "test", "seeds", 4, "prompts", 4, "kinds", "", ...
                "rates", [8000 16000 44100], ...
                "noises", {{"clean", "white20", "white10", "white5", "white0", ...
                            "babble20", "babble10", "babble5", "babble0"}}, ...
                "peers", "auto", "praat", true, "lowest", [], "highest", [], ...
                "step", 0.005, "track", {{}}, "function", "lagkit_track", "csv", "", ...
                "cache", "", "jobs", min (4, nproc ()));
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
  if (isempty (opt.kinds))
    if (strcmp (opt.set, "eval"))
      opt.kinds = {"speech-f", "speech-m"};
    else
      opt.kinds = {"male", "female", "child", "onset", "vibrato", "glide", "h2", ...
                   "fastglide", "speech-f", "speech-m"};
    endif
  endif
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
    case "eval"
      seeds = 200 + (1:opt.seeds);
    otherwise
      error ("lagkit_accuracy: Set is 'test', 'calib' or 'eval'");
  endswitch
  noises = cellfun (@parse_noise, opt.noises);
  opt.peers = find_peers (opt);
  if (ischar (opt.function))
    opt.function = str2func (opt.function);
  endif
  speech = ismember (opt.kinds, {"speech-f", "speech-m"});
  need_prompts = any (speech) || any (strcmp ({noises.type}, "babble"));
  if (! isempty (opt.cache) && ! exist (opt.cache, "dir"))
    mkdir (opt.cache);
  endif

  tmp = tempname ();
  mkdir (tmp);
  unwind_protect
    t0 = tic ();
    targets = struct ([]);
    talkers = struct ([]);
    if (need_prompts)
      pr = acc_prompts (opt.set, opt.prompts);
      targets = acc_analyse (pr.targets, opt.cache, opt.jobs);
      talkers = acc_analyse (pr.talkers, opt.cache, opt.jobs);
      printf ("prompts: %d targets, %d babble talkers (%s), analysed in %.1f s\n", ...
              numel (targets), numel (talkers), strjoin (pr.langs, " "), toc (t0));
    endif
    ## The babble of each rate and seed, made once for all kinds: 8 s, longer
    ## than any signal; a speech signal takes the babble of seed
    ## 1 + mod (prompt - 1, Seeds), from a delay of its own.
    [F, S] = ndgrid (opt.rates, 1:numel (seeds));
    babble = cell (size (F));
    if (any (strcmp ({noises.type}, "babble")))
      t1 = tic ();
      cache = opt.cache;
      babble = run_jobs (@(j) acc_babble (round (8 * j(1)), j(1), seeds(j(2)), talkers, cache), ...
                         num2cell ([F(:), S(:)], 2), opt);
      babble = reshape (babble, size (F));
      printf ("babble: %.1f s\n", toc (t1));
    endif
    ## One job per kind, rate and seed (or prompt): the clean signal once,
    ## then each noise. A job is [kind, rate, seed, babble, prompt] (indices;
    ## prompt 0 for the synthetic kinds).
    jobs = {};
    for k = 1:numel (opt.kinds)
      for f = 1:numel (opt.rates)
        if (speech(k))
          for s = 1:numel (targets)
            jobs{end+1, 1} = [k, f, s, 1 + mod(s - 1, numel (seeds)), s];
          endfor
        else
          for s = 1:numel (seeds)
            jobs{end+1, 1} = [k, f, seeds(s), s, 0];
          endfor
        endif
      endfor
    endfor
    kopt = cell (1, numel (opt.kinds));
    for k = 1:numel (opt.kinds)
      kopt{k} = kind_options (opt, speech(k));
    endfor
    ## parcellfun's workers call no subfunction: acc_job directly.
    kinds = opt.kinds;
    rates = opt.rates;
    work = @(j) acc_job (kinds{j(1)}, rates(j(2)), j(3), noises, kopt{j(1)}, tmp, ...
                         babble{j(2), j(4)}, targets(find ((1:numel (targets)) == j(5))));
    t1 = tic ();
    res = run_jobs (work, jobs, opt);
    res = [res{:}];                             # jobs x noises, in one row
    printf ("synthesis and lagkit: %.1f s for %d signals\n", toc (t1), numel (res));
    trackers = [{"lagkit"}, opt.peers];
    if (! isempty (opt.peers))
      t1 = tic ();
      res = run_peers (res, opt, tmp);
      printf ("peers: %.1f s\n", toc (t1));
    endif
  unwind_protect_cleanup
    confirm_recursive_rmdir (false, "local");
    rmdir (tmp, "s");
  end_unwind_protect

  r = tabulate (res, opt, noises, trackers);
  print_table (r, opt, seeds);
  print_summary (r, trackers);
  if (! isempty (opt.csv))
    write_csv (opt.csv, r);
    printf ("table written to %s\n", opt.csv);
  endif
  if (nargout == 0)
    clear r
  endif
endfunction

function o = kind_options (opt, speech)
  ## The range of a kind: 60-600 Hz for speech, 50-1000 Hz for the
  ## synthetic kinds, unless set for all.
  o = opt;
  if (isempty (o.lowest))
    o.lowest = 50 + 10 * speech;
  endif
  if (isempty (o.highest))
    o.highest = 1000 - 400 * speech;
  endif
endfunction

function peers = find_peers (opt)
  ## The peers asked for and installed.
  all = {"praat-ac", "praat-cc", "rapt", "swipe", "aubio"};
  have_praat = system ("command -v praat >/dev/null 2>&1") == 0;
  have_sptk = system ("command -v sptk >/dev/null 2>&1") == 0;
  have_aubio = system ("command -v aubio >/dev/null 2>&1") == 0;
  have = [have_praat, have_praat, have_sptk, have_sptk, have_aubio];
  if (ischar (opt.peers) && strcmp (opt.peers, "auto"))
    peers = all(have & [true true true true false]);
  else
    peers = opt.peers;
    if (ischar (peers))
      peers = strsplit (strtrim (peers));
    endif
    peers = peers(! cellfun (@isempty, peers));
    for p = peers
      i = find (strcmp (p{1}, all));
      if (isempty (i))
        error ("lagkit_accuracy: unknown peer '%s'", p{1});
      elseif (! have(i))
        error ("lagkit_accuracy: peer '%s' is not installed", p{1});
      endif
    endfor
  endif
  if (isequal (opt.praat, false))
    peers = setdiff (peers, {"praat-ac", "praat-cc"}, "stable");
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

function res = run_peers (res, opt, tmp)
  ## Every mix that a peer has not yet tracked (not in the cache), in
  ## min (Jobs, mixes) shell scripts run side by side: one praat process
  ## per script for its share of the WAV files, then one sptk or aubio
  ## command per file. The frames of each peer then go into the cache as
  ## <key>.<peer>.txt (time and f0 per frame, 0 where unvoiced), and are
  ## scored against the truth at their own times.
  todo = find (! cellfun (@isempty, {res.todo}));
  if (! isempty (todo))
    nb = min (opt.jobs, numel (todo));
    praat = fullfile (fileparts (mfilename ("fullpath")), "acc_praat.praat");
    for b = 1:nb
      mine = todo(b:nb:end);
      lines = {};
      list = fullfile (tmp, sprintf ("praat%d.txt", b));
      fid = fopen (list, "w");
      for i = mine
        if (any (ismember (res(i).todo, {"praat-ac", "praat-cc"})))
          fprintf (fid, "%.17g %.17g %s\n", res(i).lowest, res(i).highest, res(i).wav);
        endif
        hop = round (opt.step * res(i).fs);
        for p = res(i).todo
          switch (p{1})
            case {"rapt", "swipe"}
              lines{end+1} = sprintf ("sptk pitch -a %d -s %.17g -p %d -L %.17g -H %.17g -o 1 %s > %s", ...
                                      strcmp (p{1}, "swipe"), res(i).fs / 1000, hop, ...
                                      res(i).lowest, res(i).highest, quote (res(i).raw), ...
                                      quote ([res(i).raw "." p{1}]));
            case "aubio"
              lines{end+1} = sprintf ("aubio pitch -m yinfft -r %d -H %d -B %d %s > %s", ...
                                      res(i).fs, hop, aubio_buffer (res(i).fs), ...
                                      quote (res(i).wav), quote ([res(i).wav ".aubio"]));
          endswitch
        endfor
      endfor
      fclose (fid);
      fid = fopen (fullfile (tmp, sprintf ("peers%d.sh", b)), "w");
      fprintf (fid, "set -e\n");
      if (any (cellfun (@(t) any (ismember (t, {"praat-ac", "praat-cc"})), {res(mine).todo})))
        fprintf (fid, "praat --run %s %s %.17g\n", quote (praat), quote (list), opt.step);
      endif
      fprintf (fid, "%s\n", lines{:});
      fclose (fid);
    endfor
    ## Each script's status is waited for, so that a failure anywhere is seen.
    cmd = "fail=0; ";
    for b = 1:nb
      cmd = [cmd, sprintf("sh %s & p%d=$!; ", quote (fullfile (tmp, sprintf ("peers%d.sh", b))), b)];
    endfor
    for b = 1:nb
      cmd = [cmd, sprintf("wait $p%d || fail=1; ", b)];
    endfor
    [status, text] = system (["(", cmd, "exit $fail) 2>&1"]);
    if (status != 0)
      error ("lagkit_accuracy: a peer failed: %s", text);
    endif
  endif
  for i = 1:numel (res)
    for p = opt.peers
      ## The frames are always scored as the cache holds them (time to the
      ## µs, f0 to 0.1 mHz), so a run gives the same table whether they come
      ## from the peer or from the cache.
      if (isempty (opt.cache))
        cached = fullfile (tmp, [res(i).key "." p{1} ".txt"]);
      else
        cached = fullfile (opt.cache, [res(i).key "." p{1} ".txt"]);
      endif
      if (ismember (p{1}, res(i).todo))
        fr = read_peer (p{1}, res(i), opt);
        fid = fopen (cached, "w");
        fprintf (fid, "%.6f %.4f\n", fr');
        fclose (fid);
      endif
      fr = read_frames (cached);
      if (isempty (fr))
        fr = zeros (0, 2);
      endif
      res(i).(strrep (p{1}, "-", "_")) = acc_score (fr(:, 2), acc_truth (res(i), fr(:, 1)));
    endfor
  endfor
endfunction

function fr = read_peer (peer, job, opt)
  ## A peer's frames as [time f0], f0 0 where unvoiced. Frame times:
  ## Praat writes its own (window centres); SPTK's frame j (from 0) is
  ## taken at j * hop / fs, plus 6.5 ms for RAPT, and aubio's line time plus
  ## (hop - buffer / 2) / fs: the delays that match glides of 4 octaves per
  ## second best at 8, 16 and 44.1 kHz (RAPT 6.5-6.7 ms whatever the hop and
  ## range; SWIPE' within 0.1 ms of 0).
  hop = round (opt.step * job.fs);
  switch (peer)
    case {"praat-ac", "praat-cc"}
      file = [job.wav "." peer(7:8) ".txt"];
      if (! exist (file, "file"))
        error ("lagkit_accuracy: praat left no frames for %s", job.wav);
      endif
      fr = load (file);
    case {"rapt", "swipe"}
      fid = fopen ([job.raw "." peer], "r");
      if (fid < 0)
        error ("lagkit_accuracy: sptk left no frames for %s", job.raw);
      endif
      f = fread (fid, Inf, "single");
      fclose (fid);
      t = (0:numel (f) - 1)' * hop / job.fs + 0.0065 * strcmp (peer, "rapt");
      fr = [t, f];
    case "aubio"
      fr = load ([job.wav ".aubio"]);
      fr(:, 1) += (hop - aubio_buffer (job.fs) / 2) / job.fs;
  endswitch
  if (isempty (fr))
    fr = zeros (0, 2);
  endif
endfunction

function fr = read_frames (file)
  ## A cached file of frames, "time f0" per line (faster than load).
  fid = fopen (file, "r");
  if (fid < 0)
    error ("lagkit_accuracy: cannot read %s", file);
  endif
  fr = fscanf (fid, "%f", [2, Inf])';
  fclose (fid);
endfunction

function b = aubio_buffer (fs)
  ## aubio's window: the power of two nearest 64 ms.
  b = 2 ^ round (log2 (0.064 * fs));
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
  ## Pooled over rates: all kinds, the speech kinds, the synthetic ones,
  ## and each kind.
  speech = ismember ({res.kind}, {"speech-f", "speech-m"});
  pools = [{"all", "speech", "synthetic"}, opt.kinds];
  for k = 1:numel (pools)
    for n = 1:numel (noises)
      conds(end+1, :) = {pools{k}, 0, noises(n).name};
    endfor
  endfor
  for c = 1:rows (conds)
    sel = strcmp ({res.noise}, conds{c, 3});
    if (conds{c, 2} != 0)
      sel &= strcmp ({res.kind}, conds{c, 1}) & [res.fs] == conds{c, 2};
    elseif (strcmp (conds{c, 1}, "speech"))
      sel &= speech;
    elseif (strcmp (conds{c, 1}, "synthetic"))
      sel &= ! speech;
    elseif (! strcmp (conds{c, 1}, "all"))
      sel &= strcmp ({res.kind}, conds{c, 1});
    endif
    if (! any (sel))
      continue;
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
      ## No frame voiced in both (a tracker silent in heavy noise): NaN.
      row.fine_median = NaN;
      row.fine_mean = NaN;
      if (! isempty (cents))
        row.fine_median = median (cents);
        row.fine_mean = mean (cents);
      endif
      row.vde_pct = 100 * (row.miss + row.false) / row.frames;
      row.miss_pct = 100 * row.miss / row.voiced;
      row.false_pct = 100 * row.false / row.unvoiced;
      r = [r, row];
    endfor
  endfor
endfunction

function print_table (r, opt, seeds)
  range = "60-600 Hz for speech, 50-1000 Hz for synthetic kinds";
  if (! isempty (opt.lowest) || ! isempty (opt.highest))
    o = kind_options (opt, true);
    range = sprintf ("%g-%g Hz", o.lowest, o.highest);
  endif
  printf ("\nset %s, seeds %s, %d prompts per language, range %s, step %g s%s\n", opt.set, ...
          mat2str (seeds), opt.prompts, range, opt.step, track_text (opt));
  head = sprintf ("%-24s %-9s %6s %7s %6s %6s %7s %7s %6s %6s %6s\n", "condition", ...
                  "tracker", "frames", "gross%", "oct+%", "oct-%", "fine¢md", ...
                  "fine¢mn", "VDE%", "miss%", "FA%");
  printf ("%s", head);
  last = "";
  for i = 1:numel (r)
    if (r(i).fs == 0)
      cond = sprintf ("%s %s", r(i).kind, r(i).noise);
    else
      cond = sprintf ("%s %gk %s", r(i).kind, r(i).fs / 1000, r(i).noise);
    endif
    if (r(i).fs == 0 && (i == 1 || r(i - 1).fs != 0))
      printf ("\npooled over rates (and over kinds: all, speech, synthetic)\n%s", head);
    endif
    shown = cond;
    if (strcmp (cond, last))
      shown = "";
    endif
    last = cond;
    printf ("%-24s %-9s %6d %7.2f %6.2f %6.2f %7.1f %7.1f %6.2f %6.2f %6.2f\n", shown, ...
            r(i).tracker, r(i).frames, r(i).gross_pct, r(i).up_pct, r(i).down_pct, ...
            r(i).fine_median, r(i).fine_mean, r(i).vde_pct, r(i).miss_pct, r(i).false_pct);
  endfor
endfunction

function print_summary (r, trackers)
  ## lagkit against its peers over the conditions (kind, rate, noise):
  ## gross error at or below the best of Praat's two methods and RAPT,
  ## voicing error at or below Praat (ac); the fast glides' gross error;
  ## babble at 5 dB against SWIPE'; the median fine error against Praat (ac).
  printf ("\nsummary\n");
  cond = r([r.fs] != 0);
  pooled = r([r.fs] == 0);
  get = @(rows, tr, f) arrayfun (@(x) x.(f), rows(strcmp ({rows.tracker}, tr)));
  best = {"praat-ac", "praat-cc", "rapt"};
  if (all (ismember (best, trackers)))
    g = get (cond, "lagkit", "gross_pct");
    v = get (cond, "lagkit", "vde_pct");
    gb = min ([get(cond, "praat-ac", "gross_pct"); get(cond, "praat-cc", "gross_pct"); ...
               get(cond, "rapt", "gross_pct")]);
    vb = get (cond, "praat-ac", "vde_pct");
    kinds = {cond(strcmp ({cond.tracker}, "lagkit")).kind};
    sp = ismember (kinds, {"speech-f", "speech-m"});
    okg = g <= gb;
    okv = v <= vb;
    for grp = {{"all", true(size (sp))}, {"speech", sp}, {"synthetic", ! sp}}
      m = grp{1}{2};
      if (any (m))
        printf (["%-9s lagkit at or below the peers in %d of %d conditions: gross error ", ...
                 "<= best of Praat ac/cc and RAPT in %d, VDE <= Praat ac in %d\n"], ...
                grp{1}{1}, nnz (okg(m) & okv(m)), nnz (m), nnz (okg(m)), nnz (okv(m)));
      endif
    endfor
  endif
  for kind = {"fastglide", "glide"}
    rows = pooled(strcmp ({pooled.kind}, kind{1}) & strcmp ({pooled.noise}, "clean"));
    if (! isempty (rows))
      parts = arrayfun (@(x) sprintf ("%s %.2f", x.tracker, x.gross_pct), rows, "UniformOutput", false);
      printf ("%s, clean, all rates: gross %% %s\n", kind{1}, strjoin (parts, ", "));
    endif
  endfor
  if (ismember ("swipe", trackers))
    for grp = {"speech", "synthetic"}
      rows = pooled(strcmp ({pooled.kind}, grp{1}) & strcmp ({pooled.noise}, "babble5"));
      if (! isempty (rows))
        gl = get (rows, "lagkit", "gross_pct");
        gs = get (rows, "swipe", "gross_pct");
        printf ("%s babble 5 dB: gross %% lagkit %.2f, SWIPE' %.2f (%.1fx)\n", grp{1}, gl, gs, gl / gs);
      endif
    endfor
  endif
  if (ismember ("praat-ac", trackers))
    for grp = {"speech", "synthetic"}
      rows = pooled(strcmp ({pooled.kind}, grp{1}) & strcmp ({pooled.noise}, "clean"));
      if (! isempty (rows))
        printf ("%s clean: fine median cents lagkit %.2f, Praat ac %.2f\n", grp{1}, ...
                get (rows, "lagkit", "fine_median"), get (rows, "praat-ac", "fine_median"));
      endif
    endfor
  endif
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
