function status = lagkit_track_cli(args)
% LAGKIT_TRACK_CLI  The shell command lagkit-track, run inside Octave.
%
%   status = lagkit_track_cli(args)
%
%   ARGS are the command's arguments, as text in a cell array, exactly as
%   the shell passed them (lagkit-track hands them over through argv, so
%   no name or value is ever read as code). Tracks the recordings with
%   lagkit_track_corpus, prints each failure to standard error as
%   "lagkit-track: <file>: <reason>", and returns the exit status: 0 when
%   every recording was tracked (or was current already), 1 when one or
%   more failed, 2 when the arguments are wrong.
%
%   Arguments (see lagkit-track --help):
%     FILE|DIR ...          recordings and folders of recordings
%     -o, --output DIR      the output folder (needed)
%     -f, --format F        csv (default), tsv, pitchtier or json
%     -j, --jobs N          worker processes (default: every core)
%     --list FILE           more recordings, one path a line
%     --summary FILE        where the summary file goes
%     --root DIR            the folder whose tree the output mirrors
%     --unvoiced empty|nan  how csv and tsv write missing values
%     --quiet               no progress lines
%     --tracker-help        the tracker's help text, its options
%     --NAME VALUE          any other option goes to the tracker as
%                           'NAME', VALUE (--lowest 75, --relative true);
%                           VALUE is read as a number where it is one,
%                           true/false as logical, '' as [], else text
%     --                    every later argument is a recording
%   Options also take the form --NAME=VALUE.
%
%   See also lagkit_track_corpus, lagkit_track_file, lagkit.

  % A signal stops the run without leaving Octave's workspace dump in the
  % current folder.
  if exist('OCTAVE_VERSION', 'builtin')
    sigterm_dumps_octave_core(false);
    sighup_dumps_octave_core(false);
    crash_dumps_octave_core(false);
  end
  try
    a = parse(args);
  catch err
    fprintf(stderr_id(), 'lagkit-track: %s\n', err.message);
    fprintf(stderr_id(), 'Try lagkit-track --help.\n');
    status = 2;
    return
  end
  if a.tracker_help
    help('lagkit_track');
    status = 0;
    return
  end

  opts = {'Format', a.format, 'Progress', ~a.quiet};
  if ~isempty(a.jobs), opts(end + 1 : end + 2) = {'Jobs', a.jobs}; end
  if ~isempty(a.list), opts(end + 1 : end + 2) = {'List', a.list}; end
  if ~isempty(a.summary), opts(end + 1 : end + 2) = {'Summary', a.summary}; end
  if ~isempty(a.root), opts(end + 1 : end + 2) = {'Root', a.root}; end
  if ~isempty(a.unvoiced), opts(end + 1 : end + 2) = {'Unvoiced', a.unvoiced}; end
  try
    r = lagkit_track_corpus(a.inputs, a.output, opts{:}, a.topts{:});
  catch err
    fprintf(stderr_id(), 'lagkit-track: %s\n', strip_function(err.message));
    status = 2;
    return
  end

  if isempty(r.files)
    fprintf(stderr_id(), 'lagkit-track: no recordings found\n');
  end
  failed = r.files(strcmp({r.files.status}, 'failed'));
  for i = 1:numel(failed)
    fprintf(stderr_id(), 'lagkit-track: %s: %s\n', failed(i).input, failed(i).reason);
  end
  fprintf('lagkit-track: %d done, %d skipped, %d failed; %.1f s of audio tracked in %.1f s; summary in %s\n', ...
          numel(r.done), numel(r.skipped), numel(r.failed), r.seconds, r.wall, r.summary);
  status = double(~isempty(failed));
end

function a = parse(args)
  a = struct('inputs', {{}}, 'output', '', 'format', 'csv', 'jobs', [], 'list', '', ...
             'summary', '', 'root', '', 'unvoiced', '', 'quiet', false, ...
             'tracker_help', false, 'topts', {{}});
  i = 1;
  n = numel(args);
  while i <= n
    s = args{i};
    i = i + 1;
    if strcmp(s, '--')
      a.inputs = [a.inputs, args(i:end)];
      break
    end
    if numel(s) < 2 || s(1) ~= '-'
      a.inputs{end + 1} = s;
      continue
    end
    % --name=value, or --name value, or a short option and its value.
    eq = strfind(s, '=');
    if strncmp(s, '--', 2) && ~isempty(eq)
      name = s(3 : eq(1) - 1);
      value = s(eq(1) + 1 : end);
      given = true;
    else
      name = regexprep(s, '^--?', '');
      value = '';
      given = false;
    end
    switch name
      case {'quiet', 'q', 'tracker-help'}
        if given
          error('--%s takes no value', name);
        end
        a.quiet = a.quiet || ~strcmp(name, 'tracker-help');
        a.tracker_help = a.tracker_help || strcmp(name, 'tracker-help');
        continue
    end
    if ~given
      if i > n
        error('%s needs a value', s);
      end
      value = args{i};
      i = i + 1;
    end
    switch name
      case {'o', 'output'}
        a.output = value;
      case {'f', 'format'}
        a.format = value;
      case {'j', 'jobs'}
        a.jobs = str2double(value);
        if ~(a.jobs >= 1) || a.jobs ~= fix(a.jobs) || isinf(a.jobs)
          error('--jobs should be a whole number, at least 1 (not ''%s'')', value);
        end
      case 'list'
        a.list = value;
      case 'summary'
        a.summary = value;
      case 'root'
        a.root = value;
      case 'unvoiced'
        a.unvoiced = value;
      otherwise
        if ~strncmp(s, '--', 2) || isempty(regexp(name, '^[A-Za-z]\w*$', 'once'))
          error('unknown option %s', s);
        end
        a.topts(end + 1 : end + 2) = {name, option_value(value)};
    end
  end
  if a.tracker_help
    return
  end
  if isempty(a.output)
    error('no output folder: name one with -o DIR');
  end
  if isempty(a.inputs) && isempty(a.list)
    error('no recordings: name files or folders, or --list FILE');
  end
end

function v = option_value(s)
  % A tracker option's value: a number where it reads as one, true or
  % false as logical, an empty text as [], anything else as text.
  if any(strcmpi(s, {'true', 'false'}))
    v = strcmpi(s, 'true');
  elseif isempty(s)
    v = [];
  else
    v = str2double(s);
    if isnan(v) && ~strcmpi(strtrim(s), 'nan')
      v = s;
    end
  end
end

function s = strip_function(msg)
  % "lagkit_track_corpus: text" -> "text"
  s = regexprep(msg, '^lagkit_track_corpus: ', '');
end

function id = stderr_id()
  id = 2;
end
