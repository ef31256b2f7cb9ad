## lagkit_track_file (toolbox/): one recording to CSV, TSV, PitchTier or
## JSON, read back and compared with the tracker's own outputs.

## A stereo recording at 8 kHz: 0.2 s of silence, then 0.4 s of harmonic
## complexes, 200 Hz on the left and 310 Hz on the right, written as
## 32-bit float WAV in FOLDER.
%!function file = stereo_fixture (folder)
%!  fs = 8000;
%!  t = (0:0.4*fs-1)' / fs;
%!  h = 1:8;
%!  x = [sin(2*pi*200*t*h) * (1 ./ h)', sin(2*pi*310*t*h(1:5)) * (1 ./ h(1:5))'];
%!  x = [zeros(0.2*fs, 2); 0.3 * x];
%!  file = fullfile (folder, "stereo.wav");
%!  audiowrite (file, x, fs, "BitsPerSample", 32);
%!endfunction

## The tracker's outputs for FILE as frames in rows, a column per channel
## (pv empty from a tracker without it); TABLE and NAMES: the columns a
## CSV holds, and their header.
%!function [f0, ap, t, pv, table, names] = expected_track (file, varargin)
%!  [x, fs] = audioread (file);
%!  pv = [];
%!  if (nargout ("lagkit_track") >= 4)
%!    [f0, ap, t, pv] = lagkit_track (x, fs, varargin{:});
%!  else
%!    for c = 1:columns (x)
%!      [f, a, t] = lagkit_track (x(:, c), fs, varargin{:});
%!      f0(:, c) = f(:);
%!      ap(:, c) = a(:);
%!    endfor
%!  endif
%!  t = t(:);
%!  table = t;
%!  names = {"time"};
%!  for c = 1:columns (x)
%!    table = [table, f0(:, c), ap(:, c)];
%!    names = [names, {sprintf("f0_%d", c), sprintf("ap_%d", c)}];
%!    if (! isempty (pv))
%!      table = [table, pv(:, c)];
%!      names{end+1} = sprintf ("pv_%d", c);
%!    endif
%!  endfor
%!endfunction

## Lines of a text file, the last newline dropped.
%!function lines = read_lines (file)
%!  txt = fileread (file);
%!  assert (txt(end), "\n");
%!  lines = strsplit (txt(1:end-1), "\n", "CollapseDelimiters", false);
%!endfunction

%!function d = fresh_folder ()
%!  d = tempname ();
%!  mkdir (d);
%!endfunction

%!function remove_folder (d)
%!  confirm_recursive_rmdir (false, "local");
%!  rmdir (d, "s");
%!endfunction

%!test
%! ## CSV and TSV: header, every value read back as the same double, the
%! ## missing f0 of unvoiced frames written as the option asks
%! d = fresh_folder ();
%! unwind_protect
%!   in = stereo_fixture (d);
%!   [f0, ~, t, ~, want, names] = expected_track (in, "Lowest", 75);
%!   assert (any (isnan (f0(:, 1))) && any (! isnan (f0(:, 1))), "fixture needs both kinds of frame");
%!   cases = {"a.csv", {},                   ",",  "";
%!            "a.tsv", {"Unvoiced", "nan"},  "\t", "NaN";
%!            "b.txt", {"Format", "CSV", "Unvoiced", "NaN"}, ",", "NaN";
%!            "b.dat", {"Format", "tsv"},    "\t", ""};
%!   for i = 1:rows (cases)
%!     [out, sep, missing] = deal (fullfile (d, cases{i, 1}), cases{i, 3}, cases{i, 4});
%!     [written, info] = lagkit_track_file (in, out, cases{i, 2}{:}, "Lowest", 75);
%!     assert (written, {out});
%!     assert ([info.rate, info.channels, info.samples, info.frames], [8000, 2, 4800, rows(t)]);
%!     lines = read_lines (out);
%!     assert (lines{1}, strjoin (names, sep));
%!     assert (numel (lines), rows (t) + 1);
%!     fields = cellfun (@(s) strsplit (s, sep, "CollapseDelimiters", false), lines(2:end), "UniformOutput", false);
%!     fields = vertcat (fields{:});
%!     assert (size (fields), size (want));
%!     assert (all (strcmp (fields(isnan (want)), missing)), cases{i, 1});
%!     assert (str2double (fields), want);
%!   endfor
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!test
%! ## JSON: the record's fields and arrays; unvoiced f0 as null
%! d = fresh_folder ();
%! unwind_protect
%!   in = stereo_fixture (d);
%!   out = fullfile (d, "a b.json");
%!   opts = {"Lowest", 75, "Highest", 600};
%!   lagkit_track_file (in, out, opts{:});
%!   [f0, ap, t, pv] = expected_track (in, opts{:});
%!   txt = fileread (out);
%!   assert (isempty (strfind (txt, "NaN")));
%!   assert (! isempty (strfind (txt, "null")));
%!   j = jsondecode (txt);
%!   assert (j.file, "stereo.wav");
%!   assert ([j.rate, j.channels, j.samples], [8000, 2, 4800]);
%!   assert (j.options, struct ("lowest", 75, "highest", 600));
%!   assert (j.lagkit_version, lagkit_version ());
%!   ## Octave's jsondecode reads numbers to about 15 digits: the arrays
%!   ## are read here from the text, to check that each value is exact
%!   assert (j.time, t, -1e-14);
%!   assert (j.f0, f0.', -1e-14);
%!   num = @(name) str2double (regexp (regexp (txt, ['"' name '": \[([^\n]*)\]'], "tokens", "once"){1}, '[-+.\deE]+|null', "match"));
%!   assert (num ("time")', t);
%!   assert (reshape (num ("f0"), [], 2), f0);
%!   assert (reshape (num ("ap"), [], 2), ap);
%!   if (! isempty (pv))
%!     assert (reshape (num ("pv"), [], 2), pv);
%!   else
%!     assert (! isfield (j, "pv"));
%!   endif
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!test
%! ## PitchTier: one file per channel (OUT's name with _1, _2 for several,
%! ## OUT itself for one), the voiced frames as points
%! d = fresh_folder ();
%! unwind_protect
%!   in = stereo_fixture (d);
%!   [f0, ~, t] = expected_track (in);
%!   written = lagkit_track_file (in, fullfile (d, "s.PitchTier"));
%!   assert (written, {fullfile(d, "s_1.PitchTier"), fullfile(d, "s_2.PitchTier")});
%!   assert (! exist (fullfile (d, "s.PitchTier"), "file"));
%!   [x, fs] = audioread (in);
%!   mono = fullfile (d, "mono.wav");
%!   audiowrite (mono, x(:, 2), fs, "BitsPerSample", 32);
%!   assert (lagkit_track_file (mono, fullfile (d, "m.pitchtier")), {fullfile(d, "m.pitchtier")});
%!   files = [written, {fullfile(d, "m.pitchtier")}];
%!   chans = [1, 2, 2];
%!   for i = 1:3
%!     lines = read_lines (files{i});
%!     assert (lines(1:4), {'File type = "ooTextFile"', 'Object class = "PitchTier"', "", "0"});
%!     assert (str2double (lines{5}), 0.6);
%!     v = ! isnan (f0(:, chans(i)));
%!     assert (str2double (lines{6}), nnz (v));
%!     pts = str2double (lines(7:end));
%!     assert (pts(1:2:end)', t(v));
%!     assert (pts(2:2:end)', f0(v, chans(i)));
%!   endfor
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!testif ; ! isempty (file_in_path (getenv ("PATH"), "praat"))
%! ## Praat reads the PitchTier back: the same points
%! d = fresh_folder ();
%! unwind_protect
%!   in = stereo_fixture (d);
%!   [f0, ~, t] = expected_track (in);
%!   written = lagkit_track_file (in, fullfile (d, "s.PitchTier"));
%!   script = fullfile (d, "read.praat");
%!   fid = fopen (script, "w");
%!   fprintf (fid, "%s\n", "form Read", "  sentence File", "endform", ...
%!            "Read from file: file$", "n = Get number of points", ...
%!            "writeInfoLine: n", "for i to n", ...
%!            "  t = Get time from index: i", "  f = Get value at index: i", ...
%!            "  appendInfoLine: fixed$ (t, 17), "" "", fixed$ (f, 17)", "endfor");
%!   fclose (fid);
%!   for c = 1:2
%!     [st, txt] = system (sprintf ("praat --run '%s' '%s'", script, written{c}));
%!     assert (st, 0, txt);
%!     lines = strsplit (strtrim (txt), "\n");
%!     v = ! isnan (f0(:, c));
%!     assert (str2double (lines{1}), nnz (v));
%!     got = cellfun (@(s) sscanf (s, "%f %f")', lines(2:end), "UniformOutput", false);
%!     assert (vertcat (got{:}), [t(v), f0(v, c)], -1e-12);
%!   endfor
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!test
%! ## Wrong arguments and bad recordings: the error's identifier, and
%! ## nothing written (no output, no temporary file)
%! d = fresh_folder ();
%! unwind_protect
%!   in = stereo_fixture (d);
%!   fid = fopen (fullfile (d, "junk.wav"), "w"); fprintf (fid, "not a recording"); fclose (fid);
%!   audiowrite (fullfile (d, "short.wav"), 0.1 * ones (40, 1), 8000);
%!   ## a WAV header with no samples
%!   fid = fopen (fullfile (d, "empty.wav"), "w");
%!   fwrite (fid, [uint8("RIFF"), typecast(uint32(36), "uint8"), uint8("WAVEfmt "), ...
%!                 typecast(uint32(16), "uint8"), typecast(uint16([1 1]), "uint8"), ...
%!                 typecast(uint32([8000 16000]), "uint8"), typecast(uint16([2 16]), "uint8"), ...
%!                 uint8("data"), typecast(uint32(0), "uint8")]);
%!   fclose (fid);
%!   mkdir (fullfile (d, "folder.csv"));
%!   before = dir (d);
%!   o = fullfile (d, "o.csv");
%!   cases = {{in},                                   "usage";
%!            {fullfile(d, "none.wav"), o},           "in";
%!            {{in}, o},                              "in";
%!            {in, fullfile(d, "no", "o.csv")},       "out";
%!            {in, fullfile(d, "folder.csv")},        "out";
%!            {in, in, "Format", "csv"},              "out";
%!            {in, fullfile(d, ".", "stereo.wav"), "Format", "json"}, "out";
%!            {in, fullfile(d, "o.txt")},             "format";
%!            {in, o, "Format", "xml"},               "format";
%!            {in, o, "Unvoiced", "zero"},            "unvoiced";
%!            {in, o, "Lowest"},                      "options";
%!            {in, o, 75, "Lowest"},                  "options";
%!            {fullfile(d, "junk.wav"), o},           "read";
%!            {fullfile(d, "empty.wav"), o},          "empty";
%!            {fullfile(d, "short.wav"), o},          "short"};
%!   for i = 1:rows (cases)
%!     try
%!       lagkit_track_file (cases{i, 1}{:});
%!       error ("case %d: no error", i);
%!     catch err
%!       assert (strcmp (err.identifier, ["lagkit:track_file:" cases{i, 2}]), "case %d: %s", i, err.message);
%!       assert (strncmp (err.message, "lagkit_track_file: ", 19), err.message);
%!     end_try_catch
%!     after = dir (d);
%!     assert (isequal (sort ({after.name}), sort ({before.name})), "case %d: files left", i);
%!   endfor
%!   ## a file's error names it
%!   try
%!     lagkit_track_file (fullfile (d, "junk.wav"), o);
%!   catch err
%!     assert (! isempty (strfind (err.message, fullfile (d, "junk.wav"))));
%!   end_try_catch
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!test
%! ## A failure while the outputs are being written leaves no output and
%! ## no temporary file: ten channels to PitchTier, where the temporary
%! ## name of channel 10 alone is one byte too long for the file system
%! d = fresh_folder ();
%! unwind_protect
%!   fs = 8000;
%!   t = (0:fs/2-1)' / fs;
%!   in = fullfile (d, "ten.wav");
%!   audiowrite (in, 0.05 * sin (2*pi*t*(150:10:240)), fs);
%!   ## temporary name: "." name "_10.PitchTier." <pid> "-" <clock> ".part"
%!   tag = sprintf ("%d-%d", getpid (), tic ());
%!   n = 256 - numel ([".", "_10.PitchTier.", tag, ".part"]);
%!   base = repmat ("a", 1, n);
%!   try
%!     lagkit_track_file (in, fullfile (d, [base ".PitchTier"]));
%!     error ("no error");
%!   catch err
%!     assert (err.identifier, "lagkit:track_file:write", err.message);
%!   end_try_catch
%!   assert (sort ({dir(d).name}), {".", "..", "ten.wav"});
%!   ## one byte shorter, and it all fits
%!   written = lagkit_track_file (in, fullfile (d, [base(2:end) ".PitchTier"]));
%!   assert (numel (written), 10);
%!   assert (all (cellfun (@(f) exist (f, "file"), written) == 2));
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!test
%! ## Rewriting an output replaces it whole, and leaves no temporary file
%! d = fresh_folder ();
%! unwind_protect
%!   in = stereo_fixture (d);
%!   out = fullfile (d, "a.csv");
%!   fid = fopen (out, "w"); fprintf (fid, "%s\n", repmat ("x", 1, 100000)); fclose (fid);
%!   lagkit_track_file (in, out);
%!   [~, ~, ~, ~, want] = expected_track (in);
%!   got = dlmread (out, ",", 1, 0, "emptyvalue", NaN);
%!   assert (got, want);
%!   assert (sort ({dir(d).name}), {".", "..", "a.csv", "stereo.wav"});
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect
