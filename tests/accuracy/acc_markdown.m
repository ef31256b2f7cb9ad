## -*- texinfo -*-
## @deftypefn {} {} acc_markdown (@var{csv})
## Prints the table that lagkit_accuracy wrote to @var{csv} as Markdown: the
## rows pooled per noise, one line per tracker, then one line per condition
## with the trackers side by side (lagkit / Praat ac / Praat cc).
## @end deftypefn

function acc_markdown (csv)
  fid = fopen (csv, "r");
  if (fid < 0)
    error ("acc_markdown: cannot read %s", csv);
  endif
  fgetl (fid);
  c = textscan (fid, "%s %s %f %s %s %f %f %f %f %f %f %f %f %f %f %f %f %f", ...
                "Delimiter", ",");
  fclose (fid);
  [set, kind, fs, noise, tracker] = c{1:5};
  v = [c{11:18}];          # gross up down fine_median fine_mean vde miss false

  printf ("| noise | tracker | gross %% | octave up %% | octave down %% | fine median ¢ | fine mean ¢ | VDE %% | misses %% | false alarms %% |\n");
  printf ("|---|---|--:|--:|--:|--:|--:|--:|--:|--:|\n");
  for i = find (fs == 0)'
    printf ("| %s | %s | %.2f | %.2f | %.2f | %.1f | %.1f | %.2f | %.2f | %.2f |\n", ...
            noise{i}, tracker{i}, v(i, :));
  endfor

  trackers = unique (tracker, "stable");
  printf ("\nEach cell: %s.\n\n", strjoin (trackers', " / "));
  printf ("| kind | kHz | noise | gross %% | fine median ¢ | VDE %% | misses %% | false alarms %% |\n");
  printf ("|---|--:|---|--:|--:|--:|--:|--:|\n");
  rows = find (fs != 0 & strcmp (tracker, trackers{1}))';
  cols = [1 4 6 7 8];
  fmt = {"%.1f", "%.1f", "%.1f", "%.1f", "%.1f"};
  for i = rows
    same = find (strcmp (kind, kind{i}) & fs == fs(i) & strcmp (noise, noise{i}));
    cells = cell (1, numel (cols));
    for k = 1:numel (cols)
      parts = arrayfun (@(j) sprintf (fmt{k}, v(j, cols(k))), same, "UniformOutput", false);
      cells{k} = strjoin (parts', " / ");
    endfor
    printf ("| %s | %g | %s | %s |\n", kind{i}, fs(i) / 1000, noise{i}, strjoin (cells, " | "));
  endfor
endfunction
