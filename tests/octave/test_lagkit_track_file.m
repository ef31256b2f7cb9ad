## lagkit_track_file (the compiled gateway over the file engine): one
## recording to each format, read back and compared with lagkit_track's own
## outputs on the same samples; the options and the errors of this face.

## A stereo recording at 8 kHz: 0.2 s of silence, then 0.4 s of harmonic
## complexes, 200 Hz on the left and 310 Hz on the right, as 32-bit float
## WAV in FOLDER (audioread gives exactly the samples the engine reads).
%!function file = stereo_fixture (folder)
%!  fs = 8000;
%!  t = (0:0.4*fs-1)' / fs;
%!  h = 1:8;
%!  x = [sin(2*pi*200*t*h) * (1 ./ h)', sin(2*pi*310*t*h(1:5)) * (1 ./ h(1:5))'];
%!  x = [zeros(0.2*fs, 2); 0.3 * x];
%!  file = fullfile (folder, "stereo.wav");
%!  audiowrite (file, x, fs, "BitsPerSample", 32);
%!endfunction

## Lines of a text file, the last newline dropped.
%!function lines = read_lines (file)
%!  txt = fileread (file);
%!  assert (txt(end), "\n");
%!  lines = strsplit (txt(1:end-1), "\n", "CollapseDelimiters", false);
%!endfunction

## The numbers of a table's lines, missing values as NaN.
%!function m = table_values (lines, sep)
%!  m = zeros (numel (lines), numel (strsplit (lines{1}, sep, "CollapseDelimiters", false)));
%!  for i = 1:numel (lines)
%!    f = strsplit (lines{i}, sep, "CollapseDelimiters", false);
%!    f(cellfun (@isempty, f)) = {"NaN"};
%!    m(i, :) = str2double (f);
%!  endfor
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
%! ## CSV and TSV: the header, every value of lagkit_track's on the same
%! ## samples, bit for bit with 'Exact', within the rounding otherwise
%! d = fresh_folder ();
%! unwind_protect
%!   in = stereo_fixture (d);
%!   [x, fs] = audioread (in);
%!   [f0, ap, t, pv] = lagkit_track (x, fs, "Lowest", 75);
%!   want = [t(:), f0(:, 1), ap(:, 1), pv(:, 1), f0(:, 2), ap(:, 2), pv(:, 2)];
%!   assert (any (isnan (f0(:, 1))) && any (! isnan (f0(:, 1))), "fixture needs both kinds of frame");
%!   ## file, options, separator, text of a missing value, exact
%!   cases = {"a.csv", {"Exact", true},                    ",",  "",    true;
%!            "a.tsv", {"Unvoiced", "nan", "Exact", 1},    "\t", "NaN", true;
%!            "b.txt", {"Format", "CSV", "Unvoiced", "NaN"}, ",", "NaN", false;
%!            "b.dat", {"Format", "tsv"},                  "\t", "",    false};
%!   for i = 1:rows (cases)
%!     [out, sep, missing, exact] = deal (fullfile (d, cases{i, 1}), cases{i, 3}, cases{i, 4}, cases{i, 5});
%!     [written, info] = lagkit_track_file (in, out, cases{i, 2}{:}, "Lowest", 75);
%!     assert (written, {out});
%!     assert ([info.rate, info.channels, info.samples, info.frames], [8000, 2, 4800, numel(t)]);
%!     assert (info.seconds, 0.6);
%!     lines = read_lines (out);
%!     assert (lines{1}, strjoin ({"time", "f0_1", "ap_1", "pv_1", "f0_2", "ap_2", "pv_2"}, sep));
%!     got = table_values (lines(2:end), sep);
%!     if (exact)
%!       assert (got, want);
%!     else
%!       assert (got, want, [0.5e-6, 0.5e-3, 0.5e-6, 0.5e-6, 0.5e-3, 0.5e-6, 0.5e-6] .* ones (rows (want), 1) * 1.0001);
%!     endif
%!     unvoiced = lines(1 + find (isnan (f0(:, 1))));
%!     assert (all (cellfun (@(s) strncmp (s(find (s == sep(1), 1) + 1:end), [missing sep], numel (missing) + 1), unvoiced)));
%!   endfor
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!test
%! ## One channel: time,f0,ap,pv; JSON with its arrays; PitchTier and Praat's
%! ## Pitch, one file per channel, suffixed only for several
%! d = fresh_folder ();
%! unwind_protect
%!   in = stereo_fixture (d);
%!   [x, fs] = audioread (in);
%!   mono = fullfile (d, "mono.wav");
%!   audiowrite (mono, x(:, 1), fs, "BitsPerSample", 32);
%!   lagkit_track_file (mono, fullfile (d, "mono.csv"));
%!   lines = read_lines (fullfile (d, "mono.csv"));
%!   assert (lines{1}, "time,f0,ap,pv");
%!   [f0, ap, t, pv] = lagkit_track (x, fs);
%!   written = lagkit_track_file (in, fullfile (d, "s.json"), "Exact", true);
%!   j = jsondecode (fileread (written{1}));
%!   assert ([j.rate, j.channels, j.samples], [8000, 2, 4800]);
%!   assert (j.file, "stereo.wav");
%!   assert (j.lagkit_version, lagkit_version ());
%!   assert (j.time(:), t(:), 1e-12);
%!   assert (size (j.f0), [2, numel(t)]);
%!   assert (j.ap(:, ! isnan (ap(:, 1)))', ap(! isnan (ap(:, 1)), :), 1e-12);
%!   written = lagkit_track_file (in, fullfile (d, "s.PitchTier"));
%!   assert (written, {fullfile(d, "s_1.PitchTier"), fullfile(d, "s_2.PitchTier")});
%!   lines = read_lines (written{2});
%!   assert (lines(1:2), {"File type = \"ooTextFile\"", "Object class = \"PitchTier\""});
%!   assert (str2double (lines{6}), nnz (! isnan (f0(:, 2))));
%!   written = lagkit_track_file (mono, fullfile (d, "m.Pitch"));
%!   assert (written, {fullfile(d, "m.Pitch")});
%!   txt = fileread (written{1});
%!   assert (! isempty (strfind (txt, "Object class = \"Pitch 1\"")));
%!   assert (! isempty (strfind (txt, sprintf ("nx = %d ", numel (t)))));
%!   assert (isempty (dir (fullfile (d, ".*.part"))));
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!test
%! ## Errors: each names its argument and carries its identifier; nothing is
%! ## written by a failed call
%! d = fresh_folder ();
%! unwind_protect
%!   in = stereo_fixture (d);
%!   bad = fullfile (d, "bad.wav");
%!   fid = fopen (bad, "w"); fputs (fid, "not audio"); fclose (fid);
%!   tiny = fullfile (d, "tiny.wav");
%!   audiowrite (tiny, zeros (20, 1), 8000);
%!   o = fullfile (d, "o.csv");
%!   cases = {{in},                                  "usage",    "usage";
%!            {1, o},                                "in",       "IN should be a file name";
%!            {fullfile(d, "none.wav"), o},          "in",       "none.wav";
%!            {in, 2},                               "out",      "OUT should be a file name";
%!            {in, fullfile(d, "no", "o.csv")},      "out",      "no such folder";
%!            {in, d},                               "out",      "is a folder";
%!            {in, fullfile(d, "o.xyz")},            "format",   "no format for the output's extension";
%!            {in, o, "Format", "xml"},              "format",   "'Format' should be one of";
%!            {in, o, "Unvoiced", "zero"},           "unvoiced", "'Unvoiced' should be one of";
%!            {in, o, "Lowest"},                     "options",  "name, value pairs";
%!            {in, o, 3, 4},                         "options",  "option names should be text";
%!            {in, o, "Lowst", 60},                  "options",  "unknown option 'Lowst'";
%!            {in, o, "Lowest", "low"},              "options",  "'Lowest' should be a real number";
%!            {bad, o},                              "read",     "cannot read";
%!            {tiny, o},                             "short",    "too short"};
%!   for i = 1:rows (cases)
%!     [args, what, text] = deal (cases{i, :});
%!     try
%!       lagkit_track_file (args{:});
%!       error ("case %d did not fail", i);
%!     catch err
%!       assert (strcmp (err.identifier, ["lagkit:track_file:" what]), "case %d: %s: %s", i, err.identifier, err.message);
%!       assert (! isempty (strfind (err.message, text)), "case %d: %s", i, err.message);
%!     end_try_catch
%!   endfor
%!   ## the tracker's own checks, with its identifiers
%!   try
%!     lagkit_track_file (in, o, "Lowest", -1);
%!     error ("did not fail");
%!   catch err
%!     assert (strncmp (err.identifier, "lagkit:track_file:", 18), err.identifier);
%!     assert (! isempty (strfind (err.message, "Lowest")), err.message);
%!   end_try_catch
%!   assert (! isfile (o));
%!   assert (isempty (dir (fullfile (d, ".*.part"))));
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect
