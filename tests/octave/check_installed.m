## check_installed (PREFIX, ROOT): with an installed lagkit on the path,
## checks that every module of the source tree ROOT (modules/*.cpp) runs from
## a module file under PREFIX with its help file beside it and shows its own
## help text; that lagkit_version and every toolbox function and example
## (toolbox/*.m, examples/*.m) resolve to files under PREFIX; that help lagkit
## lists each of them and every module, one line each; and that the tracker
## finds a known period. Returns the version text.
function version = check_installed (prefix, root)
  under = @(f) strncmp (f, prefix, numel (prefix));

  srcs = dir (fullfile (root, "modules", "*.cpp"));
  assert (numel (srcs) > 0);
  for i = 1:numel (srcs)
    [~, name] = fileparts (srcs(i).name);
    file = which (name);
    assert (under (file), "%s resolves to '%s', not under %s", name, file, prefix);
    [folder, ~, ext] = fileparts (file);
    assert (ext, ".mex");
    assert (isfile (fullfile (folder, [name ".m"])), "no help file beside %s", file);
    want = first_help_line (fullfile (root, "modules", [name ".m"]));
    text = evalc (sprintf ("help %s", name));
    assert (! isempty (strfind (text, want)), "help %s does not show '%s'", name, want);
    [got, expected] = call_module (name);
    assert (got, expected, 1e-12);
  endfor

  mfiles = [dir(fullfile (root, "toolbox", "*.m")); dir(fullfile (root, "examples", "*.m"))];
  functions = [{"lagkit_version"}, cellfun(@(n) n(1:end-2), {mfiles.name}, "uniformoutput", false)];
  for f = functions
    assert (exist (f{1}, "file") == 2, "%s is not a function file", f{1});
    assert (under (which (f{1})), "%s does not resolve under %s", f{1}, prefix);
  endfor

  ## help lagkit: one line "name - what it does" for every function but itself
  text = evalc ("help lagkit");
  modules = cellfun (@(n) n(1:end-4), {srcs.name}, "uniformoutput", false);
  for f = setdiff ([modules, functions], {"lagkit"})
    assert (numel (regexp (text, ['^\s+' f{1} '\s+- \S'], "lineanchors")) == 1,
            "help lagkit should list %s once", f{1});
  endfor
  version = lagkit_version ();
  assert (ischar (version) && ! isempty (regexp (version, '^\d+\.\d+\.\d+$', "once")));

  ## The tracker, installed as a module: a harmonic complex at 200 Hz, half
  ## a second at 16 kHz.
  assert (ismember ("lagkit_track", modules));
  fs = 16000;
  t = (0:fs/2-1)' / fs;
  x = sin (2*pi*200*t) + 0.5 * sin (2*pi*400*t + 1) + 0.3 * sin (2*pi*600*t + 2);
  [f0, ap, ft] = lagkit_track (x, fs);
  assert (numel (f0), numel (ft));
  assert (numel (ap), numel (ft));
  voiced = f0(! isnan (f0));
  assert (numel (voiced) >= 0.8 * numel (f0));
  assert (abs (median (voiced) - 200) < 2);
endfunction

## The first line of a help file, without its comment sign.
function line = first_help_line (file)
  text = fileread (file);
  line = strtrim (regexp (text, '^\s*%+([^\n]*)', "tokens", "once"){1});
endfunction

## One small worked example per module: what it gives and what it should.
## In-place modules get matrices made fresh with * 1 or zeros.
function [got, want] = call_module (name)
  switch (name)
    case "lagsqdist"
      R = zeros (3, 1);
      lagsqdist ([1; 2; 4; 7; 11], [1; 2; 4; 7; 11], R, [1; 0]);
      got = R;  want = [1; 4; 9];
    case "meanratio"
      X = [5; 2; 4; 0; -3; 6] * 1;
      meanratio (X);
      got = X;  want = [1; 1; 4/3; 0; 0; 2.5];
    case "dippick"
      got = dippick ([9 8 7 6 0.4 0.3 0.35 0.2 0.25 0.1]', [1 10], 1);
      want = 5;
    case "dippick2"
      got = dippick2 ([90 80 70 60 4 3 3.5 2 2.5 1]', [1 10], 2.5);
      want = 5;
    case "boxtotal"
      X = [1; 2; 3; 4; 5] * 1;
      boxtotal (X, 2);
      got = X;  want = [3; 5; 7; 9; 5];
    case "multibox"
      got = multibox ([1; 2; 3; 4], 2);
      want = [0.5; 1.5; 2.5; 3.5; 2];
    case "vertexfit"
      [v, o] = vertexfit ([3; 1; 2]);
      got = [v, o];  want = [3, 0; 23/24, 1/6; 2, 0];
    case "spanlow"
      got = spanlow ([5 3 4 1 2], [3 3 3 3 3]);
      want = [2 2 4 4 4];
    case "fracsample"
      IDX = [0.5; 1.25; -1; 2.5] * 1;
      fracsample ([10; 20; 40], IDX);
      got = IDX;  want = [15; 25; 0; 50];
    case "framediff"
      [D, P] = framediff ([1 2 4 7 11 16], [0 2], 2, [0; 1]);
      got = [D, P];  want = [0 0 10 130; 5 25 25 235];
    case "framepath"
      [B, M] = framepath ([1 1; 0 0.8], [0 1; 1 1], [0 0], 1, 0.5);
      got = [B; M];  want = [1 1; 0.5 0.5];
    case "lagkit_track"
      ## a 250 Hz square-ish tone at 8 kHz: a period of 32 samples exactly
      x = sign (sin (2 * pi * 250 * ((0:3999)' + 0.5) / 8000));
      [f0, ap, t] = lagkit_track (x, 8000);
      got = [median(f0), max(ap) < 1e-12, numel(t) == numel(f0)];
      want = [250, true, true];
    otherwise
      error ("check_installed: no worked example for module %s", name);
  endswitch
endfunction
