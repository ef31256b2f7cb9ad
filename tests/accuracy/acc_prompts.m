function p = acc_prompts(set, count, root)
% ACC_PROMPTS  The recorded prompts behind one set of lagkit_accuracy.
%
%   p = acc_prompts(set, count)
%   p = acc_prompts(set, count, root)
%
%   The prompts of Debian's asterisk-core-sounds-<lang>-wav packages (under
%   root, default /usr/share/asterisk/sounds, one folder per language whose
%   name starts with the language code) whose prosody, voicing and level the
%   speech-like signals follow (acc_speech). set is 'calib', 'test' or
%   'eval':
%     calib, test   Spanish, French and Russian prompts (es, fr, ru);
%     eval          English and Italian ones (en, it), used in no other set.
%   Each prompt falls in one pool by a hash of '<lang>/<name>', so that the
%   pools never share a prompt and a prompt stays in its pool when others
%   are added or removed:
%     es, fr, ru   0-2 calibration targets, 3-5 test targets,
%                  6-7 calibration babble, 8-9 test babble;
%     en, it       0-5 evaluation targets, 6-9 evaluation babble.
%   Only prompts in a language's top folder of 1.8 to 6 s count (no tones,
%   beeps or silences, no single digits or letters).
%
%   p.targets   count prompts per language, in the order of their hash
%   p.talkers   the babble pool: 4 prompts per language, the same order
%   p.langs     the languages
%   Both are cells of file names; an absent language is left out with a
%   warning, and a set with no prompt at all has empty cells.

  if nargin < 3 || isempty(root)
    root = '/usr/share/asterisk/sounds';
  end
  switch set
    case {'calib', 'test'}
      langs = {'es', 'fr', 'ru'};
      if strcmp(set, 'calib')
        tpool = 0:2;
        bpool = 6:7;
      else
        tpool = 3:5;
        bpool = 8:9;
      end
    case 'eval'
      langs = {'en', 'it'};
      tpool = 0:5;
      bpool = 6:9;
    otherwise
      error('acc_prompts: set is calib, test or eval');
  end
  p.langs = langs;
  p.targets = {};
  p.talkers = {};
  for i = 1:numel(langs)
    d = dir(fullfile(root, [langs{i} '*']));
    d = d([d.isdir]);
    if isempty(d)
      warning('acc_prompts: no prompts for %s in %s', langs{i}, root);
      continue;
    end
    folder = fullfile(root, d(1).name);
    files = dir(fullfile(folder, '*.wav'));
    names = sort({files.name});
    keep = false(size(names));
    h = zeros(size(names));
    for k = 1:numel(names)
      if ~isempty(regexp(names{k}, 'tone|beep|silence', 'once'))
        continue;
      end
      info = audioinfo(fullfile(folder, names{k}));
      keep(k) = info.Duration >= 1.8 && info.Duration <= 6;
      h(k) = str_hash([langs{i} '/' names{k}]);
    end
    names = names(keep);
    h = h(keep);
    [h, order] = sort(h);
    names = names(order);
    pool = mod(h, 10);
    t = names(ismember(pool, tpool));
    b = names(ismember(pool, bpool));
    t = t(1:min(count, numel(t)));
    b = b(1:min(4, numel(b)));
    p.targets = [p.targets, fullfile(folder, t)];
    p.talkers = [p.talkers, fullfile(folder, b)];
  end
end

function h = str_hash(s)
  % A fixed hash of a text (polynomial, modulo a prime below 2^31), the
  % same on every machine and host.
  h = 0;
  m = 2147483629;
  for c = double(s)
    h = mod(h * 131 + c, m);
  end
  h = mod(h * 2654435761, m);
end
