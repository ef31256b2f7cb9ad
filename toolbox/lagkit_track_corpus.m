function report = lagkit_track_corpus(inputs, outdir, varargin)
% LAGKIT_TRACK_CORPUS  Track a folder or list of recordings on every core.
%
%   report = lagkit_track_corpus(inputs, outdir)
%   report = lagkit_track_corpus(inputs, outdir, 'Name', value, ...)
%
%   Tracks every recording of INPUTS with lagkit_track_file and writes
%   one output per recording under OUTDIR, in a tree that mirrors the
%   recordings' tree below the root folder. INPUTS is a folder, a file, or
%   a cell array of folders and files ({} when 'List' names them all). A
%   folder is searched through all its subfolders for recordings
%   (extensions .wav .flac .ogg .oga .opus .mp3 .au .snd .aif .aiff .aifc
%   .caf .w64 .rf64 .voc, any case; names starting with '.' are passed
%   over); a file named on its own is tracked whatever its extension.
%   Each output is named after its recording with the format's extension
%   (dir/a.wav -> OUTDIR/dir/a.csv).
%
%   Options of this function (any other option goes to the tracker, as
%   in lagkit_track_file; 'Format' and 'Unvoiced' as there):
%     'Format'    'csv' (default), 'tsv', 'pitchtier' or 'json'
%     'Unvoiced'  'empty' (default) or 'nan', for csv and tsv
%     'Jobs'      number of worker processes; default every core. Uses
%                 Octave's parallel package (parcellfun) when it loads,
%                 and tracks serially where it is absent or Jobs is 1.
%                 Each worker's modules run on at most cores/Jobs
%                 threads (LAGKIT_THREADS in the worker), so that the
%                 workers together use the cores once.
%                 In MATLAB the files go through a parfor loop, which
%                 runs in parallel where the Parallel Computing Toolbox
%                 is present (untested: no MATLAB here).
%     'List'      a text file of recordings to track, one path a line
%                 (relative paths are relative to the current folder);
%                 added to INPUTS
%     'Root'      the folder whose tree OUTDIR mirrors; every recording
%                 must lie below it. Default: INPUTS itself when it is one
%                 folder, otherwise the deepest folder holding every
%                 input. A run split into parts (a Slurm shard, say)
%                 names the same root in every part.
%     'Summary'   where to write the summary file; default
%                 OUTDIR/lagkit-summary.tsv
%     'Shard'     [K, N]: track only the K-th of N parts of the recordings:
%                 numbers K, K+N, K+2N, ... in a fixed order (inputs in
%                 the order given, each folder's recordings sorted by
%                 path, paths that do not exist last). Every part finds the same recordings, the same
%                 root and the same output names, so N runs with the same
%                 arguments and K = 1..N (and their own 'Summary') track
%                 each recording once. Default [1, 1].
%     'Progress'  true (default): on runs longer than a few seconds,
%                 print files done, hours of audio done, the rate and the
%                 estimated time left, every few seconds
%
%   Resuming: beside each output, lagkit_track_corpus keeps a small
%   record, <output>.lagkit (JSON, written after the output and renamed
%   into place, like every file written here): the recording's path,
%   size and modification time, the format, the options, the lagkit
%   version and the files written with their sizes. A recording is
%   skipped when its record matches all of these and every file it lists
%   is there with its size; otherwise it is tracked again (the old record
%   is removed first), so a rerun resumes where a run stopped, and a run
%   with other options or an edited recording does not keep stale
%   results.
%
%   A recording that cannot be tracked (unreadable, empty, too short, a
%   path that does not exist, an output name another recording already
%   takes) is reported with its reason and the run goes on.
%
%   REPORT is a struct with fields
%     files    a struct array, one element per recording, in input order:
%              status ('done', 'skipped' or 'failed'), input, output,
%              reason ('' unless failed), seconds (duration of audio)
%     done, skipped, failed   the inputs of each status (cell arrays)
%     summary  the summary file's path
%     seconds  the hours of audio tracked in this run, in seconds
%     wall     the run's wall time in seconds
%
%   The summary file (TSV, UTF-8) is written once, when the run ends, to a
%   temporary name and renamed: if it exists, the run finished. Its first
%   line is the header
%     status<TAB>input<TAB>output<TAB>reason
%   then one line per recording, in input order: status (done, skipped,
%   failed), the recording's absolute path, the absolute path of its
%   output (for a PitchTier of several channels, the name the channel
%   files _1, _2, ... are made from; empty when no output name could be
%   made), and for a failure the reason. Inside a field, a backslash is
%   written \\, a tab \t, a newline \n and a carriage return \r.
%
%   The outputs are the same whatever the number of workers: each
%   recording is tracked on its own by the same code.
%
%   Example:
%     r = lagkit_track_corpus('recordings', 'tracks', 'Format', 'json', ...
%                             'Lowest', 75, 'Highest', 600);
%     r.failed
%
%   See also lagkit_track_file, lagkit_track, lagkit.

  t0 = tic();
  if nargin < 2
    error('lagkit:track_corpus:usage', ...
          'lagkit_track_corpus: usage: lagkit_track_corpus(inputs, outdir, ''Name'', value, ...)');
  end
  opt = check_arguments(inputs, outdir, varargin);
  probe_tracker(opt.topts);

  [files, missing] = expand_inputs(opt.inputs);
  root = opt.root;
  if isempty(root)
    root = default_root(opt.inputs, files);
  end
  tasks = make_tasks(files, missing, root, opt);
  tasks = tasks(opt.shard(1) : opt.shard(2) : end);

  if ~isfolder(opt.outdir)
    [ok, msg] = mkdir(opt.outdir);
    if ~ok
      error('lagkit:track_corpus:outdir', 'lagkit_track_corpus: OUTDIR: %s: %s', ...
            opt.outdir, msg);
    end
  end

  results = run_tasks(tasks, opt, t0);

  report = make_report(results, opt.summary, toc(t0));
  write_summary(opt.summary, results);
end

function opt = check_arguments(inputs, outdir, args)
  % Every argument, before any work.
  if is_text(inputs)
    inputs = {char(inputs)};
  elseif iscell(inputs) && all(cellfun(@is_text, inputs(:)))
    inputs = cellfun(@char, inputs(:).', 'UniformOutput', false);
  else
    error('lagkit:track_corpus:inputs', ...
          'lagkit_track_corpus: INPUTS should be a file or folder name, or a cell array of them');
  end
  if any(cellfun(@isempty, inputs))
    error('lagkit:track_corpus:inputs', 'lagkit_track_corpus: INPUTS: an empty name');
  end
  if ~is_text(outdir) || isempty(outdir)
    error('lagkit:track_corpus:outdir', 'lagkit_track_corpus: OUTDIR should be a folder name');
  end
  outdir = char(outdir);
  if isfile(outdir)
    error('lagkit:track_corpus:outdir', 'lagkit_track_corpus: OUTDIR: %s is a file', outdir);
  end

  if mod(numel(args), 2) ~= 0
    error('lagkit:track_corpus:options', ...
          'lagkit_track_corpus: options come in name, value pairs');
  end
  opt = struct('format', 'csv', 'unvoiced', 'empty', 'jobs', [], 'list', '', ...
               'root', '', 'summary', '', 'progress', true, 'shard', [1, 1]);
  topts = {};
  for i = 1:2:numel(args)
    name = args{i};
    value = args{i + 1};
    if ~is_text(name) || isempty(name)
      error('lagkit:track_corpus:options', ...
            'lagkit_track_corpus: option names should be text (argument %d)', i + 2);
    end
    key = lower(char(name));
    switch key
      case 'format'
        opt.format = check_choice(value, {'csv', 'tsv', 'pitchtier', 'json'}, 'Format');
      case 'unvoiced'
        opt.unvoiced = check_choice(value, {'empty', 'nan'}, 'Unvoiced');
      case 'jobs'
        if ~isnumeric(value) || ~isscalar(value) || ~isreal(value) || ...
           ~(value >= 1) || value ~= fix(value) || isinf(value)
          error('lagkit:track_corpus:jobs', ...
                'lagkit_track_corpus: ''Jobs'' should be a whole number, at least 1');
        end
        opt.jobs = double(value);
      case {'list', 'root', 'summary'}
        if ~is_text(value) || isempty(value)
          error(['lagkit:track_corpus:' key], ...
                'lagkit_track_corpus: ''%s'' should be a file or folder name', name);
        end
        opt.(key) = char(value);
      case 'shard'
        if ~isnumeric(value) || numel(value) ~= 2 || ~isreal(value) || ...
           any(value ~= fix(value)) || ~(value(1) >= 1 && value(1) <= value(2)) || isinf(value(2))
          error('lagkit:track_corpus:shard', ...
                'lagkit_track_corpus: ''Shard'' should be [K, N], whole numbers with 1 <= K <= N');
        end
        opt.shard = double(value(:).');
      case 'progress'
        if ~(islogical(value) || isnumeric(value)) || ~isscalar(value) || isnan(value)
          error('lagkit:track_corpus:progress', ...
                'lagkit_track_corpus: ''Progress'' should be true or false');
        end
        opt.progress = logical(value);
      otherwise
        topts(end + 1 : end + 2) = {char(name), value};
    end
  end

  if ~isempty(opt.list)
    inputs = [inputs, read_list(opt.list)];
  end
  if isempty(inputs)
    error('lagkit:track_corpus:inputs', 'lagkit_track_corpus: no recordings given');
  end
  if ~isempty(opt.root)
    if ~isfolder(opt.root)
      error('lagkit:track_corpus:root', 'lagkit_track_corpus: ''Root'': %s: no such folder', ...
            opt.root);
    end
    opt.root = absolute(opt.root);
    for i = 1:numel(inputs)
      if isempty(relative_to(absolute(inputs{i}), opt.root))
        error('lagkit:track_corpus:root', ...
              'lagkit_track_corpus: %s does not lie below ''Root'' %s', inputs{i}, opt.root);
      end
    end
  end
  opt.outdir = absolute(outdir);
  if isempty(opt.summary)
    opt.summary = fullfile(opt.outdir, 'lagkit-summary.tsv');
  else
    opt.summary = absolute(opt.summary);
    folder = fileparts(opt.summary);
    if ~isfolder(folder)
      error('lagkit:track_corpus:summary', ...
            'lagkit_track_corpus: ''Summary'': %s: no such folder', folder);
    end
  end
  if isempty(opt.jobs)
    opt.jobs = cpu_count();
  end
  opt.inputs = inputs;
  opt.topts = topts;
end

function probe_tracker(topts)
  % The tracker checks its own options: one call on a short silence makes
  % it do so before any recording is read. The rate is high enough for
  % any range a recording could allow.
  try
    lagkit_track(zeros(9600, 1), 192000, topts{:});
  catch err
    error('lagkit:track_corpus:options', 'lagkit_track_corpus: tracker options: %s', ...
          err.message);
  end
end

function list = read_list(file)
  % The paths of a list file, one a line; empty lines left out.
  [fid, msg] = fopen(file, 'r', 'n', 'UTF-8');
  if fid < 0
    error('lagkit:track_corpus:list', 'lagkit_track_corpus: ''List'': %s: %s', file, msg);
  end
  txt = fread(fid, Inf, '*char').';
  fclose(fid);
  list = regexp(txt, '\r?\n', 'split');
  list = list(~cellfun(@isempty, list));
end

function [files, missing] = expand_inputs(inputs)
  % Absolute paths of every recording: files as named, folders searched.
  % Paths that do not exist are returned apart, to be reported.
  files = {};
  missing = {};
  for i = 1:numel(inputs)
    p = absolute(inputs{i});
    if isfolder(p)
      files = [files, find_recordings(p, {})];
    elseif isfile(p)
      files{end + 1} = p;
    else
      missing{end + 1} = p;
    end
  end
  % The same recording named twice is tracked once.
  [~, first] = unique(files, 'first');
  files = files(sort(first));
end

function files = find_recordings(folder, seen)
  % Recordings below FOLDER, sorted by name in each folder; a folder
  % reached again through a link is not searched twice.
  exts = {'.wav', '.flac', '.ogg', '.oga', '.opus', '.mp3', '.au', '.snd', ...
          '.aif', '.aiff', '.aifc', '.caf', '.w64', '.rf64', '.voc'};
  files = {};
  real = folder;
  if exist('OCTAVE_VERSION', 'builtin')
    real = canonicalize_file_name(folder);
  end
  if any(strcmp(real, seen))
    return
  end
  seen{end + 1} = real;
  if exist('OCTAVE_VERSION', 'builtin')
    names = readdir(folder).';       % much faster than dir
  else
    d = dir(folder);
    names = {d.name};
  end
  names = sort(names(~strncmp(names, '.', 1)));
  if isempty(names)
    return
  end
  if folder(end) ~= filesep
    folder = [folder filesep];
  end
  paths = strcat(folder, names);
  % A name's extension as fileparts gives it: from its last dot.
  e = regexp(names, '\.[^.]*$', 'match', 'once');
  wanted = ismember(lower(e), exts);
  for k = 1:numel(names)
    if isfolder(paths{k})
      files = [files, find_recordings(paths{k}, seen)];
    elseif wanted(k)
      files{end + 1} = paths{k};
    end
  end
end

function root = default_root(inputs, files)
  % One folder given: that folder. Otherwise the deepest folder holding
  % every input.
  if numel(inputs) == 1 && isfolder(inputs{1})
    root = absolute(inputs{1});
    return
  end
  dirs = cell(1, numel(inputs) + numel(files));
  for i = 1:numel(inputs)
    p = absolute(inputs{i});
    if isfolder(p)
      dirs{i} = p;
    else
      dirs{i} = fileparts(p);
    end
  end
  for i = 1:numel(files)
    dirs{numel(inputs) + i} = fileparts(files{i});
  end
  parts = strsplit(dirs{1}, filesep);
  n = numel(parts);
  for i = 2:numel(dirs)
    q = strsplit(dirs{i}, filesep);
    m = min(n, numel(q));
    k = find(~strcmp(parts(1:m), q(1:m)), 1);
    if isempty(k)
      n = m;
    else
      n = k - 1;
    end
  end
  root = strjoin(parts(1:n), filesep);
  if isempty(root)
    root = filesep;
  end
end

function tasks = make_tasks(files, missing, root, opt)
  % One task per recording, and a failed one per missing path.
  ext = struct('csv', '.csv', 'tsv', '.tsv', 'pitchtier', '.PitchTier', 'json', '.json');
  n = numel(files);
  outs = cell(1, n);
  bytes = zeros(1, n);
  last = [];                           % the previous recording's folder
  for i = 1:n
    rel = relative_to(files{i}, root);
    % rel's folder, name and extension as fileparts splits them
    s = find(rel == filesep, 1, 'last');
    if isempty(s)
      s = 0;
    end
    e = find(rel == '.', 1, 'last');
    if isempty(e) || e <= s
      e = numel(rel) + 1;
    end
    folder = rel(1 : max(s - 1, s == 1));
    if ~isequal(folder, last)
      % fullfile(outdir, folder, N) for any name N without a separator
      prefix = fullfile(opt.outdir, folder, 'N');
      prefix = prefix(1:end-1);
      last = folder;
    end
    outs{i} = [prefix rel(s + 1 : e - 1) ext.(opt.format)];
    bytes(i) = file_bytes(files{i});
  end
  reasons = repmat({''}, 1, n);
  % An output name taken by an earlier recording fails the later ones.
  [~, first, j] = unique(outs, 'first');
  first = first(j);
  for i = find(first(:).' ~= 1:n)
    reasons{i} = sprintf('output %s is already that of %s', outs{i}, files{first(i)});
  end
  reasons(end + 1 : end + numel(missing)) = {'no such file or folder'};
  outs(end + 1 : end + numel(missing)) = {''};
  bytes(end + 1 : end + numel(missing)) = 0;
  tasks = struct('input', [files, missing], 'output', outs, 'reason', reasons, ...
                 'format', opt.format, 'unvoiced', opt.unvoiced, ...
                 'topts', {opt.topts}, 'options', options_text(opt.topts), ...
                 'version', lagkit_version(), 'bytes', num2cell(bytes), 'worker', false, ...
                 'threads', 1);
end

function b = file_bytes(file)
  % The file's size (a link's target's), 0 when it cannot be read.
  b = 0;
  if exist('OCTAVE_VERSION', 'builtin')
    [st, err] = stat(file);
    if err == 0
      b = st.size;
    end
  else
    d = dir(file);
    if ~isempty(d)
      b = d(1).bytes;
    end
  end
end

function results = run_tasks(tasks, opt, t0)
  % Each task's record checked here; the rest through track_one, the
  % biggest recordings first to keep the workers evenly loaded, in
  % batches of about ten seconds when progress is shown (one batch
  % otherwise: every batch costs the workers a restart of their path).
  n = numel(tasks);
  results = repmat(struct('status', '', 'input', '', 'output', '', 'reason', '', ...
                          'seconds', 0), n, 1);
  todo = false(1, n);
  for i = 1:n
    results(i) = check_record(tasks(i));
    todo(i) = isempty(results(i).status);
  end
  todo = find(todo);
  [~, k] = sort(-[tasks(todo).bytes]);
  todo = todo(k);

  jobs = min(opt.jobs, max(1, numel(todo)));
  octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
  parallel = jobs > 1 && (~octave || load_parallel());
  [tasks.worker] = deal(parallel && octave);
  [tasks.threads] = deal(max(1, floor(cpu_count() / jobs)));
  p = struct('t0', t0, 'shown', 0, 'count', 0, 'total', sum([tasks(todo).bytes]), ...
             'bytes', 0, 'n', n, 'show', opt.progress);
  k = 0;
  per_second = [];
  while k < numel(todo)
    if ~parallel
      m = 1;
    elseif ~opt.progress
      m = numel(todo) - k;
    elseif isempty(per_second)
      m = 2 * jobs;
    else
      % bytes of about ten seconds' work, at least one file per worker
      c = cumsum([tasks(todo(k+1:end)).bytes]);
      m = max(jobs, find(c >= 10 * per_second, 1));
      if isempty(m), m = numel(c); end
    end
    idx = todo(k + 1 : min(end, k + m));
    part = num2cell(tasks(idx));
    tb = tic();
    if ~parallel
      out = {track_one(part{1})};
    elseif octave
      % One recording at a time, biggest first, to whichever worker is
      % free: the last ones to finish are the shortest. Only text goes
      % to the workers and back (what is common to every task travels
      % once, in the function): passing structs costs the parent about a
      % millisecond per recording, which the workers would wait for.
      common = rmfield(tasks(idx(1)), {'input', 'output', 'reason', 'bytes'});
      one = @track_job;
      [st, why, sec] = parcellfun(jobs, @(in, out) one(common, in, out), ...
                                  {tasks(idx).input}, {tasks(idx).output}, ...
                                  'UniformOutput', false);
      out = cellfun(@(i, o, a, b, c) struct('status', a, 'input', i, 'output', o, ...
                                            'reason', b, 'seconds', c), ...
                    {tasks(idx).input}, {tasks(idx).output}, st(:).', why(:).', sec(:).', ...
                    'UniformOutput', false);
    else
      out = cell(size(part));
      parfor j = 1:numel(part)
        out{j} = track_one(part{j});
      end
    end
    results(idx) = [out{:}];
    k = k + numel(idx);
    bytes = sum([tasks(idx).bytes]);
    per_second = bytes / max(toc(tb), 1e-3);
    p.bytes = p.bytes + bytes;
    p = show_progress(results, p, false);
  end
  show_progress(results, p, true);
end

function p = show_progress(results, p, last)
  % A line every 5 s once the run has lasted 5 s, and a closing line
  % when any was shown.
  if ~p.show
    return
  end
  wall = toc(p.t0);
  st = {results.status};
  count = sum(~cellfun(@isempty, st));
  if (last && (p.shown == 0 || p.count == count)) || (~last && (wall < 5 || wall - p.shown < 5))
    return
  end
  hours = sum([results(strcmp(st, 'done')).seconds]) / 3600;
  left = '';
  if ~last && p.bytes > 0 && p.bytes < p.total
    left = sprintf(', about %s left', duration_text(wall * (p.total - p.bytes) / p.bytes));
  end
  fprintf(['lagkit_track_corpus: %d/%d files (%d skipped, %d failed), ' ...
           '%.3g h of audio tracked, %.3g h/min%s\n'], ...
          count, p.n, sum(strcmp(st, 'skipped')), ...
          sum(strcmp(st, 'failed')), hours, hours / (wall / 60), left);
  if exist('OCTAVE_VERSION', 'builtin')
    fflush(stdout);
  end
  p.shown = wall;
  p.count = count;
end

function s = duration_text(sec)
  if sec < 90
    s = sprintf('%.0f s', sec);
  elseif sec < 5400
    s = sprintf('%.0f min', sec / 60);
  else
    s = sprintf('%.1f h', sec / 3600);
  end
end

function r = check_record(task)
  % The result of a task that needs no tracking: failed already, or
  % skipped because its record says its output is current. Status ''
  % when it must be tracked.
  r = struct('status', '', 'input', task.input, 'output', task.output, ...
             'reason', task.reason, 'seconds', 0);
  if ~isempty(task.reason)
    r.status = 'failed';
    return
  end
  try
    record = [task.output '.lagkit'];
    old = read_record(record);
    if ~isempty(old) && current(old, record_key(task, stat_file(task.input)), ...
                                fileparts(record))
      r.status = 'skipped';
      r.seconds = old.seconds;
    end
  catch err
    r.status = 'failed';
    r.reason = strip_prefix(err.message, task.input);
  end
end

function r = track_one(task)
  % One recording tracked, its old record removed first and the new one
  % written after its outputs; a failure becomes the result's reason.
  [status, reason, seconds] = track_job(task, task.input, task.output);
  r = struct('status', status, 'input', task.input, 'output', task.output, ...
             'reason', reason, 'seconds', seconds);
end

function [status, reason, seconds] = track_job(task, input, output)
  % track_one's work for recording INPUT and output name OUTPUT, the rest
  % of the task from TASK.
  task.input = input;
  task.output = output;
  status = 'failed';
  reason = '';
  seconds = 0;
  if task.worker
    % A worker stopped by a signal leaves no workspace dump behind, and
    % its modules share the cores with the other workers' (a module that
    % runs large calls on threads takes LAGKIT_THREADS of them).
    sigterm_dumps_octave_core(false);
    sighup_dumps_octave_core(false);
    setenv('LAGKIT_THREADS', sprintf('%d', task.threads));
  end
  try
    record = [task.output '.lagkit'];
    key = record_key(task, stat_file(task.input));
    if isfile(record)
      delete(record);
    end
    folder = fileparts(task.output);
    if ~isfolder(folder)
      % Workers tracking two files of one folder create it at the same
      % time: the one that loses the race finds it made, which is fine.
      [ok, msg] = mkdir(folder);
      if ~ok && ~isfolder(folder)
        error('lagkit:track_corpus:outdir', '%s: %s', folder, msg);
      end
    end
    [written, info] = lagkit_track_file(task.input, task.output, ...
                                        'Format', task.format, ...
                                        'Unvoiced', task.unvoiced, task.topts{:});
    write_record(record, task.input, key, written, info.seconds);
    status = 'done';
    seconds = info.seconds;
  catch err
    reason = strip_prefix(err.message, task.input);
  end
end

function key = record_key(task, src)
  % What an output depends on: the recording's size and time, the format
  % and the options, the version. (Not the recording's path: a corpus
  % moved elsewhere keeps its outputs.)
  key = struct('size', src.size, 'mtime', src.mtime, ...
               'format', task.format, 'unvoiced', task.unvoiced, ...
               'options', task.options, 'lagkit_version', task.version);
end

function s = options_text(topts)
  % The tracker's options by lower-case name, the last value of a name
  % kept, as the tracker reads them.
  names = lower(topts(1:2:end));
  values = topts(2:2:end);
  [names, last] = unique(names, 'last');
  values = values(last);
  items = cell(1, numel(names));
  for i = 1:numel(names)
    v = values{i};
    if ischar(v)
      t = ['''' v ''''];
    elseif islogical(v)
      t = sprintf('logical(%s)', mat2str(double(v)));
    elseif isnumeric(v)
      t = sprintf('%s(%s)', class(v), mat2str(double(v), 17));
    else
      t = class(v);
    end
    items{i} = sprintf('%s=%s', names{i}, t);
  end
  s = strjoin(items, ' ');
end

function ok = current(old, key, folder)
  % The record matches KEY and every file it lists is there, whole.
  ok = false;
  f = fieldnames(key);
  for i = 1:numel(f)
    if ~isfield(old, f{i}) || ~isequal(old.(f{i}), key.(f{i}))
      return
    end
  end
  if ~isfield(old, 'outputs') || ~isfield(old, 'seconds') || isempty(old.outputs)
    return
  end
  outs = old.outputs;
  if ~iscell(outs)
    outs = num2cell(outs);
  end
  for i = 1:numel(outs)
    if ~is_file_of_size([folder filesep outs{i}.file], outs{i}.size)
      return
    end
  end
  ok = true;
end

function ok = is_file_of_size(file, bytes)
  % FILE is there, not a folder, and has BYTES bytes.
  if exist('OCTAVE_VERSION', 'builtin')
    [st, err] = stat(file);
    ok = err == 0 && ~S_ISDIR(st.mode) && st.size == bytes;
  else
    d = dir(file);
    ok = numel(d) == 1 && ~d.isdir && d.bytes == bytes;
  end
end

function old = read_record(file)
  old = [];
  if ~isfile(file)
    return
  end
  try
    old = jsondecode(fileread(file));
  catch
    old = [];
  end
end

function write_record(file, input, key, written, seconds)
  outs = cell(1, numel(written));
  for i = 1:numel(written)
    [~, name, ext] = fileparts(written{i});
    outs{i} = struct('file', [name ext], 'size', file_bytes(written{i}));
  end
  rec = key;
  rec.input = input;
  rec.outputs = outs;
  rec.seconds = seconds;
  write_text_atomic(file, jsonencode(rec));
end

function s = stat_file(file)
  % Size in bytes and modification time in whole seconds.
  if exist('OCTAVE_VERSION', 'builtin')
    [st, err, msg] = stat(file);
    if err ~= 0
      error('lagkit:track_corpus:read', 'cannot read: %s', msg);
    end
    s = struct('size', st.size, 'mtime', st.mtime);
  else
    d = dir(file);
    s = struct('size', d.bytes, 'mtime', round((d.datenum - 719529) * 86400));
  end
end

function s = strip_prefix(msg, input)
  % "lagkit_track_file: <input>: reason" -> "reason".
  p = ['lagkit_track_file: ' input ': '];
  if strncmp(msg, p, numel(p))
    s = msg(numel(p) + 1 : end);
  else
    s = msg;
  end
end

function report = make_report(results, summary, wall)
  st = {results.status};
  inputs = {results.input};
  of = @(status) reshape(inputs(strcmp(st, status)), 1, []);
  report = struct('files', results, ...
                  'done', {of('done')}, ...
                  'skipped', {of('skipped')}, ...
                  'failed', {of('failed')}, ...
                  'summary', summary, ...
                  'seconds', sum([results(strcmp(st, 'done')).seconds]), ...
                  'wall', wall);
end

function write_summary(file, results)
  lines = cell(1, numel(results) + 1);
  lines{1} = sprintf('status\tinput\toutput\treason\n');
  for i = 1:numel(results)
    r = results(i);
    lines{i + 1} = sprintf('%s\t%s\t%s\t%s\n', r.status, tsv_field(r.input), ...
                           tsv_field(r.output), tsv_field(r.reason));
  end
  write_text_atomic(file, [lines{:}]);
end

function s = tsv_field(s)
  s = strrep(s, '\', '\\');
  s = strrep(s, sprintf('\t'), '\t');
  s = strrep(s, sprintf('\n'), '\n');
  s = strrep(s, sprintf('\r'), '\r');
end

function write_text_atomic(file, txt)
  [folder, name, ext] = fileparts(file);
  tmp = fullfile(folder, sprintf('.%s%s.%d-%d.part', name, ext, process_id(), tic()));
  [fid, msg] = fopen(tmp, 'w', 'n', 'UTF-8');
  if fid < 0
    error('lagkit:track_corpus:write', 'lagkit_track_corpus: %s: cannot write: %s', file, msg);
  end
  fprintf(fid, '%s', txt);
  [msg, errnum] = ferror(fid);
  if fclose(fid) ~= 0 || errnum ~= 0
    delete(tmp);
    error('lagkit:track_corpus:write', 'lagkit_track_corpus: %s: cannot write: %s', file, msg);
  end
  if exist('OCTAVE_VERSION', 'builtin')
    [err, msg] = rename(tmp, file);
    ok = err == 0;
  else
    [ok, msg] = movefile(tmp, file, 'f');
  end
  if ~ok
    delete(tmp);
    error('lagkit:track_corpus:write', 'lagkit_track_corpus: %s: cannot write: %s', file, msg);
  end
end

function ok = load_parallel()
  % Octave's parallel package, loaded when installed.
  ok = false;
  if ~exist('OCTAVE_VERSION', 'builtin')
    return
  end
  if ~exist('parcellfun', 'file')
    try
      pkg('load', 'parallel');
    catch
      return
    end
  end
  ok = exist('parcellfun', 'file') ~= 0;
end

function id = process_id()
  if exist('getpid', 'builtin') || exist('getpid', 'file')
    id = getpid();
  else
    id = feature('getpid');
  end
end

function n = cpu_count()
  if exist('nproc', 'builtin') || exist('nproc', 'file')
    n = nproc();
  else
    n = feature('numcores');
  end
end

function p = absolute(p)
  % An absolute path with . and .. resolved by name (links kept).
  if exist('OCTAVE_VERSION', 'builtin')
    p = make_absolute_filename(p);
    if numel(p) > 1 && p(end) == filesep
      p = p(1:end-1);
    end
    return
  end
  if ~(strncmp(p, filesep, 1) || (numel(p) > 1 && p(2) == ':'))
    p = fullfile(pwd, p);
  end
  parts = strsplit(p, filesep);
  keep = {};
  for i = 1:numel(parts)
    switch parts{i}
      case {'', '.'}
        if i == 1, keep{end + 1} = ''; end
      case '..'
        if numel(keep) > 1, keep(end) = []; end
      otherwise
        keep{end + 1} = parts{i};
    end
  end
  p = strjoin(keep, filesep);
end

function rel = relative_to(p, root)
  % P below ROOT as a relative path; empty when it does not lie below.
  if strcmp(root, filesep)
    rel = p(2:end);
    return
  end
  r = [root filesep];
  if strncmp(p, r, numel(r))
    rel = p(numel(r) + 1 : end);
  elseif strcmp(p, root)
    rel = '.';
  else
    rel = '';
  end
end

function v = check_choice(value, choices, option)
  if ~is_text(value) || ~any(strcmpi(char(value), choices))
    error(['lagkit:track_corpus:' lower(option)], ...
          'lagkit_track_corpus: ''%s'' should be one of: %s', option, ...
          strjoin(choices, ', '));
  end
  v = lower(char(value));
end

function tf = is_text(v)
  tf = (ischar(v) && (isempty(v) || isrow(v))) || (isa(v, 'string') && isscalar(v));
end
