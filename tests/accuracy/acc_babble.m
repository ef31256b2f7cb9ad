function v = acc_babble(n, fs, seed, talkers, cache)
% ACC_BABBLE  acc_noise('babble', n, fs, seed, talkers), kept in the folder
%   cache (when not empty) as <md5>.babble.f64: the key covers the
%   arguments, the talkers' analyses and the text of acc_signal.m and
%   acc_noise.m, so a change to the synthesis makes a new babble. The
%   samples are stored as doubles, so a kept babble is the one made. A file
%   of its own, since parcellfun's workers cannot call a subfunction.

  if nargin < 5 || isempty(cache)
    v = acc_noise('babble', n, fs, seed, talkers);
    return;
  end
  here = fileparts(mfilename('fullpath'));
  code = [fileread(fullfile(here, 'acc_signal.m')), fileread(fullfile(here, 'acc_noise.m'))];
  data = '';
  for k = 1:numel(talkers)
    data = [data, talkers(k).name, sprintf(' %.17g', talkers(k).len, talkers(k).t, ...
                                           talkers(k).f0, talkers(k).level), '|']; %#ok<AGROW>
  end
  key = hash('md5', [sprintf('babble %d %.17g %d|', n, fs, seed), data, code]);
  file = fullfile(cache, [key '.babble.f64']);
  fid = fopen(file, 'r');
  if fid >= 0
    v = fread(fid, Inf, 'double');
    fclose(fid);
    if numel(v) == n
      return;
    end
  end
  v = acc_noise('babble', n, fs, seed, talkers);
  % Written under a name of its own, then renamed: a reader never sees a
  % partial file.
  part = [file, sprintf('.%d.part', getpid())];
  fid = fopen(part, 'w');
  if fid >= 0
    fwrite(fid, v, 'double');
    fclose(fid);
    movefile(part, file, 'f');
  end
end
