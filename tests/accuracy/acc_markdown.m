function acc_markdown(csv)
% ACC_MARKDOWN  Prints the table that lagkit_accuracy wrote to csv as
%   Markdown:
%   - the rows pooled over rates for the speech kinds, the synthetic kinds
%     and the fast glides, per noise, one line per tracker;
%   - one line per condition (kind, rate, noise) with the trackers side by
%     side, each cell "gross % / VDE % / fine median cents";
%   - the conditions where lagkit's gross error is above the best of Praat
%     (ac), (cc) and RAPT, or its voicing error above Praat (ac)'s, with the
%     margins.

  fid = fopen(csv, 'r');
  if fid < 0
    error('acc_markdown: cannot read %s', csv);
  end
  fgetl(fid);
  c = textscan(fid, '%s %s %f %s %s %f %f %f %f %f %f %f %f %f %f %f %f %f', ...
               'Delimiter', ',');
  fclose(fid);
  kind = c{2};
  fs = c{3};
  noise = c{4};
  tracker = c{5};
  v = [c{11:18}];          % gross up down fine_median fine_mean vde miss false
  trackers = unique(tracker, 'stable');

  fprintf('| kinds | noise | tracker | gross %% | octave up %% | octave down %% | fine median ¢ | fine mean ¢ | VDE %% | misses %% | false alarms %% |\n');
  fprintf('|---|---|---|--:|--:|--:|--:|--:|--:|--:|--:|\n');
  for pool = {'speech', 'synthetic', 'fastglide'}
    for i = find(fs == 0 & strcmp(kind, pool{1}))'
      fprintf('| %s | %s | %s | %.2f | %.2f | %.2f | %.1f | %.1f | %.2f | %.2f | %.2f |\n', ...
              kind{i}, noise{i}, tracker{i}, v(i, :));
    end
  end

  fprintf('\nEach cell: gross %% / VDE %% / fine median ¢.\n\n');
  fprintf('| kind | kHz | noise | %s |\n', strjoin(trackers', ' | '));
  fprintf('|---|--:|---|%s\n', repmat('--:|', 1, numel(trackers)));
  first = find(fs ~= 0 & strcmp(tracker, trackers{1}))';
  for i = first
    cells = cell(1, numel(trackers));
    for k = 1:numel(trackers)
      j = find(strcmp(kind, kind{i}) & fs == fs(i) & strcmp(noise, noise{i}) ...
               & strcmp(tracker, trackers{k}));
      cells{k} = sprintf('%.2f / %.2f / %.1f', v(j, 1), v(j, 6), v(j, 4));
    end
    fprintf('| %s | %g | %s | %s |\n', kind{i}, fs(i) / 1000, noise{i}, strjoin(cells, ' | '));
  end

  need = {'lagkit', 'praat-ac', 'praat-cc', 'rapt'};
  if ~all(ismember(need, trackers))
    return;
  end
  fprintf('\nWhere lagkit stays behind: gross %% against the best of Praat ac/cc and RAPT, VDE %% against Praat ac.\n\n');
  fprintf('| kind | kHz | noise | gross %%: lagkit / best (who) | VDE %%: lagkit / Praat ac |\n');
  fprintf('|---|--:|---|--:|--:|\n');
  for i = first
    same = strcmp(kind, kind{i}) & fs == fs(i) & strcmp(noise, noise{i});
    row = @(t) find(same & strcmp(tracker, t));
    g = v(row('lagkit'), 1);
    peers = [v(row('praat-ac'), 1), v(row('praat-cc'), 1), v(row('rapt'), 1)];
    [gb, b] = min(peers);
    vd = v(row('lagkit'), 6);
    vb = v(row('praat-ac'), 6);
    if g > gb || vd > vb
      gs = sprintf('%.2f / %.2f (%s)', g, gb, need{1 + b});
      if g <= gb
        gs = '';
      end
      vs = sprintf('%.2f / %.2f', vd, vb);
      if vd <= vb
        vs = '';
      end
      fprintf('| %s | %g | %s | %s | %s |\n', kind{i}, fs(i) / 1000, noise{i}, gs, vs);
    end
  end
end
