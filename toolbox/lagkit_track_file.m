function [written, info] = lagkit_track_file(in, out, varargin)
% LAGKIT_TRACK_FILE  Track one recording and write its f0 track to a file.
%
%   lagkit_track_file(in, out)
%   lagkit_track_file(in, out, 'Name', value, ...)
%   [written, info] = lagkit_track_file(...)
%
%   Reads the recording IN (any format audioread reads), tracks every
%   channel with lagkit_track, and writes the result to OUT. Any option
%   below that is not this function's own goes to lagkit_track as it
%   stands ('Lowest', 'Highest', 'Hop', ...; see help lagkit_track), and
%   the tracker checks it.
%
%   Options of this function:
%     'Format'    'csv', 'tsv', 'pitchtier' or 'json'; default from OUT's
%                 extension (.csv, .tsv, .PitchTier, .json)
%     'Unvoiced'  'empty' (default) or 'nan': how CSV and TSV write a
%                 missing value (the f0 of an unvoiced frame, any other NaN)
%
%   Formats:
%     csv, tsv    a header line, then one line per frame: time in seconds,
%                 then each per-frame output of the tracker with one column
%                 per channel, channel by channel:
%                   time,f0_1,ap_1,pv_1,f0_2,ap_2,pv_2,...
%                 (pv: the voicing probability). Read back in Octave with
%                 dlmread(out, ',', 1, 0, 'emptyvalue', NaN).
%     pitchtier   Praat's short text PitchTier: the voiced frames as points
%                 (time, f0), over 0 .. the recording's duration. One file
%                 per channel: OUT itself for a single channel, otherwise
%                 OUT with _1, _2, ... before its extension.
%     json        one object: "file" (IN's name), "rate", "channels",
%                 "samples", "options" (the tracker's, as given),
%                 "lagkit_version", "time", and per output ("f0", "ap",
%                 ...) one array per channel; missing values are null.
%   Numbers are written with the fewest digits (15 to 17) that read back
%   as the same double.
%
%   Every output is written to a hidden temporary file in OUT's folder and
%   renamed to its name when complete, so an interrupted call leaves no
%   half-written file (at most a hidden .*.part file after a hard kill).
%   OUT's folder must exist. IN is never overwritten.
%
%   WRITTEN lists the files written. INFO has fields rate, channels,
%   samples, seconds (the recording's duration) and frames.
%
%   Errors carry identifiers lagkit:track_file:<what>: the arguments
%   ('in', 'out', 'options', 'format', 'unvoiced') are checked before
%   anything is read; a recording that cannot be read ('read'), has no
%   samples ('empty') or is too short for one frame ('short') is an error
%   naming the file, and nothing is written.
%
%   Example:
%     lagkit_track_file('hello.wav', 'hello.csv', 'Lowest', 75)
%
%   See also lagkit_track, lagkit_track_corpus, lagkit.

  if nargin < 2
    error('lagkit:track_file:usage', ...
          'lagkit_track_file: usage: lagkit_track_file(in, out, ''Name'', value, ...)');
  end
  [fmt, unvoiced, topts] = check_arguments(in, out, varargin);
  in = char(in);
  out = char(out);

  try
    [x, fs] = audioread(in);
  catch err
    error('lagkit:track_file:read', 'lagkit_track_file: %s: cannot read: %s', ...
          in, err.message);
  end
  if isempty(x)
    error('lagkit:track_file:empty', 'lagkit_track_file: %s: no samples', in);
  end

  [f0, ap, t, pv] = track(x, fs, topts);
  if isempty(t)
    error('lagkit:track_file:short', ...
          'lagkit_track_file: %s: too short: no frame fits in its %g s', ...
          in, size(x, 1) / fs);
  end

  nc = size(x, 2);
  seconds = size(x, 1) / fs;
  names = {'f0', 'ap', 'pv'};
  values = {f0, ap, pv};

  switch fmt
    case 'csv'
      files = {out};
      texts = {table_text(t, names, values, ',', unvoiced)};
    case 'tsv'
      files = {out};
      texts = {table_text(t, names, values, sprintf('\t'), unvoiced)};
    case 'pitchtier'
      files = pitchtier_names(out, nc);
      texts = cell(1, nc);
      for c = 1:nc
        texts{c} = pitchtier_text(t, f0(:, c), seconds);
      end
    case 'json'
      files = {out};
      texts = {json_text(in, fs, size(x), topts, t, names, values)};
  end
  if nc > 1 && strcmp(fmt, 'pitchtier')
    check_not_input(in, files);
  end
  write_atomic(files, texts);

  written = files;
  info = struct('rate', fs, 'channels', nc, 'samples', size(x, 1), ...
                'seconds', seconds, 'frames', numel(t));
end

function [fmt, unvoiced, topts] = check_arguments(in, out, args)
  % Every argument of this function, before anything is read.
  if ~is_text(in) || isempty(in)
    error('lagkit:track_file:in', 'lagkit_track_file: IN should be a file name');
  end
  in = char(in);
  if ~isfile(in)
    error('lagkit:track_file:in', 'lagkit_track_file: IN: %s: no such file', in);
  end
  if ~is_text(out) || isempty(out)
    error('lagkit:track_file:out', 'lagkit_track_file: OUT should be a file name');
  end
  out = char(out);
  [folder, ~, ext] = fileparts(out);
  if ~isempty(folder) && ~isfolder(folder)
    error('lagkit:track_file:out', 'lagkit_track_file: OUT: %s: no such folder', folder);
  end
  if isfolder(out)
    error('lagkit:track_file:out', 'lagkit_track_file: OUT: %s is a folder', out);
  end

  if mod(numel(args), 2) ~= 0
    error('lagkit:track_file:options', ...
          'lagkit_track_file: options come in name, value pairs');
  end
  fmt = '';
  unvoiced = 'empty';
  topts = {};
  for i = 1:2:numel(args)
    name = args{i};
    value = args{i + 1};
    if ~is_text(name) || isempty(name)
      error('lagkit:track_file:options', ...
            'lagkit_track_file: option names should be text (argument %d)', i + 2);
    end
    switch lower(char(name))
      case 'format'
        fmt = check_choice(value, {'csv', 'tsv', 'pitchtier', 'json'}, 'Format', 'format');
      case 'unvoiced'
        unvoiced = check_choice(value, {'empty', 'nan'}, 'Unvoiced', 'unvoiced');
      otherwise
        topts(end + 1 : end + 2) = {char(name), value};
    end
  end
  if isempty(fmt)
    known = {'.csv', 'csv'; '.tsv', 'tsv'; '.pitchtier', 'pitchtier'; '.json', 'json'};
    k = find(strcmpi(ext, known(:, 1)), 1);
    if isempty(k)
      error('lagkit:track_file:format', ...
            ['lagkit_track_file: no format for OUT''s extension ''%s'': ' ...
             'name one with ''Format'' (csv, tsv, pitchtier, json)'], ext);
    end
    fmt = known{k, 2};
  end
  check_not_input(in, {out});
end

function check_not_input(in, files)
  % An output never replaces the recording it comes from.
  a = canonical(in);
  for i = 1:numel(files)
    if strcmp(a, canonical(files{i}))
      error('lagkit:track_file:out', ...
            'lagkit_track_file: OUT: %s would overwrite the recording', files{i});
    end
  end
end

function p = canonical(file)
  % The file's path with symbolic links resolved, as far as it exists.
  [folder, name, ext] = fileparts(file);
  if isempty(folder)
    folder = '.';
  end
  if exist('OCTAVE_VERSION', 'builtin')
    f = canonicalize_file_name(folder);
  else
    f = char(java.io.File(folder).getCanonicalPath());
  end
  if isempty(f)
    f = folder;
  end
  p = fullfile(f, [name ext]);
  if isfile(p) && exist('OCTAVE_VERSION', 'builtin')
    q = canonicalize_file_name(p);
    if ~isempty(q)
      p = q;
    end
  end
end

function v = check_choice(value, choices, option, what)
  if ~is_text(value) || ~any(strcmpi(char(value), choices))
    error(['lagkit:track_file:' what], ...
          'lagkit_track_file: ''%s'' should be one of: %s', option, ...
          strjoin(choices, ', '));
  end
  v = lower(char(value));
end

function tf = is_text(v)
  tf = (ischar(v) && (isempty(v) || isrow(v))) || (isa(v, 'string') && isscalar(v));
end

function [f0, ap, t, pv] = track(x, fs, opts)
  % The tracker's outputs as written: frames in rows, one column per
  % channel for f0, ap and pv, t one column. The one place that knows the
  % tracker's call.
  [f0, ap, t, pv] = lagkit_track(x, fs, opts{:});
  t = t(:);
end

function txt = table_text(t, names, values, sep, unvoiced)
  % Header and one line per frame: time, then each output channel by channel.
  nc = size(values{1}, 2);
  nv = numel(names);
  head = {'time'};
  cols = zeros(numel(t), 1 + nc * nv);
  cols(:, 1) = t(:);
  k = 1;
  for c = 1:nc
    for v = 1:nv
      k = k + 1;
      head{k} = sprintf('%s_%d', names{v}, c);
      cols(:, k) = values{v}(:, c);
    end
  end
  body = num_rows(cols, sep, '\n');
  if strcmp(unvoiced, 'empty')
    % Every missing value is a whole "NaN" field, and none is the time's.
    body = strrep(body, [sep 'NaN'], sep);
  end
  txt = [strjoin(head, sep) sprintf('\n') body];
end

function txt = pitchtier_text(t, f0, seconds)
  % Praat's short text PitchTier: xmin, xmax, the number of points, then
  % time and value of each point; unvoiced frames have no point.
  v = ~isnan(f0);
  pts = [num_text(t(v), 'NaN'), num_text(f0(v), 'NaN')].';
  xmax = num_text(seconds, 'NaN');
  txt = [sprintf('File type = "ooTextFile"\nObject class = "PitchTier"\n\n') ...
         sprintf('0\n%s\n%d\n', xmax{1}, nnz(v)) sprintf('%s\n', pts{:})];
end

function files = pitchtier_names(out, nc)
  % One file per channel: OUT itself for one channel, else OUT_1, OUT_2 ...
  if nc == 1
    files = {out};
    return
  end
  [folder, name, ext] = fileparts(out);
  files = cell(1, nc);
  for c = 1:nc
    files{c} = fullfile(folder, sprintf('%s_%d%s', name, c, ext));
  end
end

function txt = json_text(in, fs, sz, topts, t, names, values)
  [~, name, ext] = fileparts(in);
  parts = { ...
    sprintf('  "file": %s', json_string([name ext])), ...
    sprintf('  "rate": %s', json_numbers(fs)), ...
    sprintf('  "channels": %d', sz(2)), ...
    sprintf('  "samples": %d', sz(1)), ...
    sprintf('  "options": %s', json_options(topts)), ...
    sprintf('  "lagkit_version": %s', json_string(lagkit_version())), ...
    sprintf('  "time": [%s]', json_numbers(t))};
  for v = 1:numel(names)
    chans = cell(1, sz(2));
    for c = 1:sz(2)
      chans{c} = ['[' json_numbers(values{v}(:, c)) ']'];
    end
    parts{end + 1} = sprintf('  "%s": [%s]', names{v}, strjoin(chans, ', '));
  end
  txt = sprintf('{\n%s\n}\n', strjoin(parts, sprintf(',\n')));
end

function s = json_options(topts)
  % The tracker's options as one JSON object, names in lower case.
  items = cell(1, numel(topts) / 2);
  for i = 1:2:numel(topts)
    items{(i + 1) / 2} = sprintf('%s: %s', json_string(lower(topts{i})), ...
                                 json_value(topts{i + 1}, topts{i}));
  end
  s = ['{' strjoin(items, ', ') '}'];
end

function s = json_value(v, name)
  if is_text(v)
    s = json_string(char(v));
  elseif islogical(v) && isscalar(v)
    if v, s = 'true'; else, s = 'false'; end
  elseif (isnumeric(v) || islogical(v)) && isreal(v)
    if isempty(v)
      s = 'null';
    elseif isscalar(v)
      s = json_numbers(double(v));
    else
      s = ['[' json_numbers(double(v(:))) ']'];
    end
  else
    error('lagkit:track_file:options', ...
          'lagkit_track_file: option ''%s'': a %s value cannot be recorded', ...
          name, class(v));
  end
end

function s = json_numbers(v)
  % Comma-separated, a missing or infinite value as null.
  v = double(v(:));
  v(isinf(v)) = NaN;
  s = strrep(num_rows(v, '', ','), 'NaN', 'null');
  s = s(1:end-1);
end

function s = json_string(s)
  % Backslash, quote and control characters escaped; other bytes as they are.
  s = strrep(s, '\', '\\');
  s = strrep(s, '"', '\"');
  ctl = find(s < 32);
  for k = fliplr(ctl)
    s = [s(1:k-1) sprintf('\\u%04x', double(s(k))) s(k+1:end)];
  end
  s = ['"' s '"'];
end

function c = num_text(v, missing)
  % Each value as text with the fewest of 15, 16, 17 significant digits
  % that reads back as the same double; non-finite values as MISSING
  % (NaN) and "Inf"/"-Inf" (or MISSING when that is JSON's null).
  v = double(v(:));
  if isempty(v)
    c = cell(0, 1);                         % (sprintf would print its format once)
    return
  end
  txt = sprintf('%.15g\n', v);
  c = split_lines(txt);
  back = read_numbers(txt, numel(v));
  for digits = [16 17]
    bad = find(back ~= v & isfinite(v));
    if isempty(bad)
      break
    end
    txt = sprintf(sprintf('%%.%dg\\n', digits), v(bad));
    c(bad) = split_lines(txt);
    back(bad) = read_numbers(txt, numel(bad));
  end
  c(isnan(v)) = {missing};
  if strcmp(missing, 'null')
    c(isinf(v)) = {missing};
  end
end

function txt = num_rows(m, sep, eol)
  % The rows of M as text, each value as num_text writes it (NaN as
  % "NaN"), the values of a row separated by SEP and each row ended by
  % EOL: one sprintf over the whole matrix, each value's digits given
  % with it.
  [nr, nc] = size(m);
  if nr == 0 || nc == 0
    txt = '';
    return
  end
  m = double(m);
  m(isnan(m)) = NaN;
  a = zeros(2 * nc, nr);
  a(1:2:end, :) = reshape(num_digits(m(:)), nr, nc).';
  a(2:2:end, :) = m.';
  txt = sprintf([repmat(['%.*g' sep], 1, nc - 1) '%.*g' eol], a);
end

function d = num_digits(v)
  % For each value of the column V the fewest of 15, 16, 17 significant
  % digits whose text reads back as the same double (15 for a value
  % that is not finite).
  d = repmat(15, size(v));
  back = read_numbers(sprintf('%.15g\n', v), numel(v));
  for digits = [16 17]
    bad = find(back ~= v & isfinite(v));
    if isempty(bad)
      break
    end
    d(bad) = digits;
    back(bad) = read_numbers(sprintf(sprintf('%%.%dg\\n', digits), v(bad)), numel(bad));
  end
end

function c = split_lines(s)
  % The lines of S, each ended by a newline, as a column of cells.
  if exist('OCTAVE_VERSION', 'builtin')
    c = ostrsplit(s(1:end-1), sprintf('\n')).';   % much faster than regexp
  else
    c = regexp(s(1:end-1), '\n', 'split').';
  end
end

function v = read_numbers(s, n)
  % The N numbers of S, one a line, as the text gives them.
  v = sscanf(s, '%f');
  if numel(v) ~= n
    v = str2double(split_lines(s));
  end
end

function write_atomic(files, texts)
  % Each text to a hidden temporary file beside its target, then every
  % temporary renamed to its target: a target exists only when complete.
  % The temporaries still there when this ends (by an error or an
  % interrupt) are removed.
  tmps = cell(size(files));
  tag = unique_tag();
  for i = 1:numel(files)
    [folder, name, ext] = fileparts(files{i});
    tmps{i} = fullfile(folder, sprintf('.%s%s.%s.part', name, ext, tag));
    if isfolder(files{i})
      error('lagkit:track_file:write', 'lagkit_track_file: %s: cannot write: a folder', ...
            files{i});
    end
  end
  cleanup = onCleanup(@() remove_files(tmps));
  for i = 1:numel(files)
    write_text(tmps{i}, texts{i}, files{i});
  end
  for i = 1:numel(files)
    move_file(tmps{i}, files{i});
  end
end

function write_text(file, txt, target)
  [fid, msg] = fopen(file, 'w', 'n', 'UTF-8');
  if fid < 0
    error('lagkit:track_file:write', 'lagkit_track_file: %s: cannot write: %s', ...
          target, msg);
  end
  fprintf(fid, '%s', txt);
  [msg, errnum] = ferror(fid);
  status = fclose(fid);
  if errnum ~= 0 || status ~= 0
    error('lagkit:track_file:write', 'lagkit_track_file: %s: cannot write: %s', ...
          target, msg);
  end
end

function move_file(from, to)
  if exist('OCTAVE_VERSION', 'builtin')
    [err, msg] = rename(from, to);
    ok = err == 0;
  else
    [ok, msg] = movefile(from, to, 'f');
  end
  if ~ok
    error('lagkit:track_file:write', 'lagkit_track_file: %s: cannot write: %s', to, msg);
  end
end

function remove_files(files)
  for i = 1:numel(files)
    if ~isempty(files{i}) && isfile(files{i})
      delete(files{i});
    end
  end
end

function s = unique_tag()
  % Distinct between processes (the id) and between calls in one (the clock).
  if exist('getpid', 'builtin') || exist('getpid', 'file')
    pid = getpid();
  else
    pid = feature('getpid');
  end
  s = sprintf('%d-%d', pid, tic());
end
