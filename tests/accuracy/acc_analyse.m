function a = acc_analyse(files, cache, jobs)
% ACC_ANALYSE  The f0 contour, voicing and level of recorded prompts.
%
%   a = acc_analyse(files, cache, jobs)
%
%   For each file (a cell of WAV file names), frames of 5 ms:
%     a(i).t      frame times (s)
%     a(i).f0     Praat's To Pitch (ac) with its standard settings and the
%                 range 60-600 Hz, then cleaned (acc_contour): NaN where
%                 unvoiced
%     a(i).level  the recording's level in dB re full scale: the RMS of a
%                 30 ms Hann window centred on the frame
%     a(i).len    the recording's duration (s)
%     a(i).name   '<folder>/<file>' of the recording
%   Praat runs once per recording: its frames and the levels are kept in
%   the folder cache (when not empty) as <md5 of the file>.prompt.txt, so
%   later runs only read them. jobs Praat processes run side by side.
%   Needs praat on the path for recordings not in the cache, and Octave's
%   hash for the cache key.

  if nargin < 2
    cache = '';
  end
  if nargin < 3
    jobs = 1;
  end
  step = 0.005;
  keys = cell(size(files));
  todo = false(size(files));
  for i = 1:numel(files)
    fid = fopen(files{i}, 'r');
    if fid < 0
      error('acc_analyse: cannot read %s', files{i});
    end
    bytes = fread(fid, Inf, 'uint8=>char')';
    fclose(fid);
    keys{i} = hash('md5', ['prompt 0.005 60 600|' bytes]);
    todo(i) = isempty(cache) || ~exist(fullfile(cache, [keys{i} '.prompt.txt']), 'file');
  end
  if ~isempty(cache) && ~exist(cache, 'dir')
    mkdir(cache);
  end
  tmp = '';
  if any(todo)
    tmp = tempname();
    mkdir(tmp);
    wavs = cell(1, 0);
    for i = find(todo)
      wavs{end + 1} = fullfile(tmp, [keys{i} '.wav']);
      copyfile(files{i}, wavs{end});
    end
    nb = min(jobs, numel(wavs));
    script = fullfile(fileparts(mfilename('fullpath')), 'acc_praat.praat');
    cmd = '';
    for b = 1:nb
      list = fullfile(tmp, sprintf('list%d.txt', b));
      fid = fopen(list, 'w');
      fprintf(fid, '60 600 %s\n', wavs{b:nb:end});
      fclose(fid);
      cmd = [cmd, sprintf('praat --run ''%s'' ''%s'' %g & ', script, list, step)]; %#ok<AGROW>
    end
    [status, text] = system(['(', cmd, 'wait) 2>&1']);
    if status ~= 0
      error('acc_analyse: praat failed: %s', text);
    end
  end
  a = struct('name', {}, 't', {}, 'f0', {}, 'level', {}, 'len', {});
  for i = 1:numel(files)
    % The analysis is always used as its file holds it, so that a run
    % gives the same signals whether it comes from Praat or the cache.
    if isempty(cache)
      file = fullfile(tmp, [keys{i} '.prompt.txt']);
    else
      file = fullfile(cache, [keys{i} '.prompt.txt']);
    end
    if todo(i)
      fr = load(fullfile(tmp, [keys{i} '.wav.ac.txt']));
      [x, fs] = audioread(files{i});
      x = x(:, 1);
      level = frame_level(x, fs, fr(:, 1));
      data = [fr(:, 1:2), level, repmat(numel(x) / fs, size(level))];
      fid = fopen(file, 'w');
      fprintf(fid, '%.6f %.4f %.3f %.6f\n', data');
      fclose(fid);
    end
    fid = fopen(file, 'r');
    data = fscanf(fid, '%f', [4, Inf])';
    fclose(fid);
    [folder, name, ext] = fileparts(files{i});
    [~, folder] = fileparts(folder);
    a(i).name = [folder '/' name ext];
    a(i).t = data(:, 1);
    a(i).f0 = acc_contour(data(:, 2));
    a(i).level = data(:, 3);
    a(i).len = data(1, 4);
  end
  if ~isempty(tmp)
    if exist('confirm_recursive_rmdir', 'builtin') || exist('confirm_recursive_rmdir', 'file')
      confirm_recursive_rmdir(false, 'local');
    end
    rmdir(tmp, 's');
  end
end

function level = frame_level(x, fs, t)
  % RMS of a 30 ms Hann window centred on each time, in dB re full scale.
  h = round(0.015 * fs);
  w = 0.5 * (1 - cos(2 * pi * (1:2 * h + 1)' / (2 * h + 2)));
  w = w / sum(w);
  p = conv([zeros(h, 1); x .^ 2; zeros(h, 1)], w, 'valid');
  k = min(max(round(t * fs) + 1, 1), numel(p));
  level = 10 * log10(p(k) + 1e-12);
end
