## lagkit_track_corpus (toolbox/): a tree of recordings into a mirrored
## output tree, on several workers, resumable, bad files reported.

## A small corpus in FOLDER: tones of several lengths and rates, a stereo
## file, a FLAC in a subfolder, names with spaces, quotes, a tab and a
## newline; three bad files (not audio, no samples, too short); files that
## are no recordings (.txt, a hidden .wav). GOOD lists the recordings that
## track, relative to FOLDER.
%!function good = make_corpus (folder)
%!  tone = @(f, n, fs) 0.3 * sin (2 * pi * f * (0:n-1)' / fs * [1, 2, 3]) * [1; 0.5; 0.25];
%!  mkdir (fullfile (folder, "sub", "deeper"));
%!  good = {"a.wav", "sub/b.flac", "sub/deeper/c d.wav", "stereo.wav", ...
%!          "it's; \"q\".wav", "-dash.wav", sprintf("tab\there.wav"), sprintf("new\nline.wav")};
%!  specs = {120, 4000, 8000; 180, 6000, 16000; 240, 3000, 8000; 0, 5000, 8000; ...
%!           150, 3500, 8000; 210, 3000, 8000; 130, 3200, 8000; 170, 3300, 8000};
%!  for i = 1:numel (good)
%!    [f, n, fs] = specs{i, :};
%!    if (f == 0)
%!      x = [tone(140, n, fs), tone(260, n, fs)];
%!    else
%!      x = tone (f, n, fs);
%!    endif
%!    audiowrite (fullfile (folder, good{i}), x, fs);
%!  endfor
%!  fid = fopen (fullfile (folder, "sub", "junk.wav"), "w"); fprintf (fid, "no audio"); fclose (fid);
%!  audiowrite (fullfile (folder, "short.wav"), 0.1 * ones (30, 1), 8000);
%!  fid = fopen (fullfile (folder, "empty.wav"), "w");
%!  fwrite (fid, [uint8("RIFF"), typecast(uint32(36), "uint8"), uint8("WAVEfmt "), ...
%!                typecast(uint32(16), "uint8"), typecast(uint16([1 1]), "uint8"), ...
%!                typecast(uint32([8000 16000]), "uint8"), typecast(uint16([2 16]), "uint8"), ...
%!                uint8("data"), typecast(uint32(0), "uint8")]);
%!  fclose (fid);
%!  fid = fopen (fullfile (folder, "notes.txt"), "w"); fprintf (fid, "x"); fclose (fid);
%!  copyfile (fullfile (folder, "a.wav"), fullfile (folder, ".hidden.wav"));
%!endfunction

%!function d = fresh_folder ()
%!  d = tempname ();
%!  mkdir (d);
%!endfunction

%!function remove_folder (d)
%!  confirm_recursive_rmdir (false, "local");
%!  rmdir (d, "s");
%!endfunction

## Every file below FOLDER (relative names, sorted) and its bytes.
%!function [names, bytes] = tree (folder, prefix)
%!  if (nargin < 2) prefix = ""; endif
%!  names = {}; bytes = {};
%!  d = dir (folder);
%!  for k = 1:numel (d)
%!    if (any (strcmp (d(k).name, {".", ".."}))) continue; endif
%!    rel = [prefix, d(k).name];
%!    if (d(k).isdir)
%!      [n, b] = tree (fullfile (folder, d(k).name), [rel "/"]);
%!      names = [names, n]; bytes = [bytes, b];
%!    else
%!      names{end+1} = rel;
%!      fid = fopen (fullfile (folder, d(k).name), "r");
%!      bytes{end+1} = fread (fid, Inf, "uint8=>uint8")';
%!      fclose (fid);
%!    endif
%!  endfor
%!  [names, k] = sort (names);
%!  bytes = bytes(k);
%!endfunction

## The summary file's lines as a cell array (rows: status, input,
## output, reason), the escapes undone.
%!function rows = read_summary (file)
%!  txt = fileread (file);
%!  lines = strsplit (txt(1:end-1), "\n", "CollapseDelimiters", false);
%!  assert (lines{1}, sprintf ("status\tinput\toutput\treason"));
%!  rows = cell (numel (lines) - 1, 4);
%!  for i = 2:numel (lines)
%!    f = strsplit (lines{i}, "\t", "CollapseDelimiters", false);
%!    assert (numel (f), 4);
%!    rows(i-1, :) = cellfun (@unescape, f, "UniformOutput", false);
%!  endfor
%!endfunction

%!function s = unescape (e)
%!  s = "";
%!  k = 1;
%!  while (k <= numel (e))
%!    if (e(k) == "\\")
%!      k++;
%!      s(end+1) = struct ("t", "\t", "n", "\n", "r", "\r", "x", "\\").(strrep (e(k), "\\", "x"));
%!    else
%!      s(end+1) = e(k);
%!    endif
%!    k++;
%!  endwhile
%!endfunction

%!function s = status_of (r, folder, name)
%!  k = strcmp ({r.files.input}, fullfile (folder, name));
%!  assert (nnz (k), 1, name);
%!  s = r.files(k).status;
%!endfunction

%!test
%! ## One run: the mirrored tree, each output as lagkit_track_file writes
%! ## it, the bad files failed with their reasons, the summary file
%! d = fresh_folder ();
%! unwind_protect
%!   in = fullfile (d, "in");
%!   mkdir (in);
%!   good = make_corpus (in);
%!   out = fullfile (d, "out");
%!   r = lagkit_track_corpus (in, out, "Jobs", 1, "Progress", false, "Lowest", 75);
%!   outs = strrep (strrep (strrep (good, ".wav", ".csv"), ".flac", ".csv"), "/", filesep);
%!   for i = 1:numel (good)
%!     assert (status_of (r, in, good{i}), "done");
%!     o = fullfile (out, outs{i});
%!     assert (exist (o, "file"), 2, o);
%!     assert (exist ([o ".lagkit"], "file"), 2);
%!     lagkit_track_file (fullfile (in, good{i}), fullfile (d, "one.csv"), "Lowest", 75);
%!     assert (fileread (o), fileread (fullfile (d, "one.csv")));
%!   endfor
%!   bad = {"sub/junk.wav", "cannot read"; "empty.wav", "no samples"; "short.wav", "too short"};
%!   for i = 1:rows (bad)
%!     k = strcmp ({r.files.input}, fullfile (in, bad{i, 1}));
%!     assert (r.files(k).status, "failed");
%!     assert (! isempty (strfind (r.files(k).reason, bad{i, 2})), r.files(k).reason);
%!   endfor
%!   assert (numel (r.files), numel (good) + rows (bad));
%!   assert (sort (r.done), sort (fullfile (in, good)));
%!   assert (sort (r.failed), sort (fullfile (in, bad(:, 1)')));
%!   assert (r.skipped, cell (1, 0));
%!   assert (r.summary, fullfile (out, "lagkit-summary.tsv"));
%!   s = read_summary (r.summary);
%!   assert (s, [{r.files.status}; {r.files.input}; {r.files.output}; {r.files.reason}]');
%!   ## nothing else written: no output for the failures, no temporaries
%!   names = tree (out);
%!   want = sort ([outs, strcat(outs, ".lagkit"), {"lagkit-summary.tsv"}]);
%!   assert (names, want);
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!test
%! ## The outputs are the same, byte for byte, whatever the number of
%! ## workers, in every format
%! d = fresh_folder ();
%! unwind_protect
%!   in = fullfile (d, "in");
%!   mkdir (in);
%!   make_corpus (in);
%!   for fmt = {"csv", "json", "pitchtier"}
%!     o1 = fullfile (d, ["one-" fmt{1}]);
%!     o3 = fullfile (d, ["three-" fmt{1}]);
%!     r1 = lagkit_track_corpus (in, o1, "Jobs", 1, "Progress", false, "Format", fmt{1});
%!     r3 = lagkit_track_corpus (in, o3, "Jobs", 3, "Progress", false, "Format", fmt{1});
%!     assert ({r3.files.status}, {r1.files.status});
%!     [n1, b1] = tree (o1);
%!     [n3, b3] = tree (o3);
%!     keep = cellfun (@isempty, regexp (n1, '\.lagkit$|summary', "once"));
%!     assert (n3, n1);
%!     assert (b3(keep), b1(keep));
%!   endfor
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!test
%! ## Resuming: a second run skips every current output; other options, a
%! ## recording with a new time or size, a lost or cut output, a record
%! ## from another version: tracked again, and only those
%! d = fresh_folder ();
%! unwind_protect
%!   in = fullfile (d, "in");
%!   mkdir (in);
%!   good = make_corpus (in);
%!   out = fullfile (d, "out");
%!   run = @(varargin) lagkit_track_corpus (in, out, "Jobs", 2, "Progress", false, varargin{:});
%!   r = run ("Lowest", 75);
%!   assert (numel (r.done), numel (good));
%!   [names, before] = tree (out);
%!   outputs = ! strcmp (names, "lagkit-summary.tsv");
%!   r = run ("lowest", 75);
%!   assert (r.done, cell (1, 0));
%!   assert (numel (r.skipped), numel (good));
%!   assert (numel (r.failed), 3);
%!   [~, after] = tree (out);
%!   assert (after(outputs), before(outputs));
%!   ## other options: every recording again
%!   r = run ("Lowest", 60);
%!   assert (numel (r.done), numel (good));
%!   r = run ("Lowest", 60, "Unvoiced", "nan");
%!   assert (numel (r.done), numel (good));
%!   ## a recording touched, one rewritten with another size, an output
%!   ## removed, one cut short, one record from another version
%!   utime = @(f) system (sprintf ("touch -d '2001-02-03 04:05:06' '%s'", f));
%!   assert (utime (fullfile (in, "a.wav")), 0);
%!   [x, fs] = audioread (fullfile (in, "sub", "b.flac"));
%!   audiowrite (fullfile (in, "sub", "b.flac"), x(1:end-100), fs);
%!   delete (fullfile (out, "stereo.csv"));
%!   fid = fopen (fullfile (out, "-dash.csv"), "r+"); fseek (fid, 0, "eof"); fprintf (fid, "1,2\n"); fclose (fid);
%!   rec = fullfile (out, "sub", "deeper", "c d.csv.lagkit");
%!   txt = fileread (rec);
%!   fid = fopen (rec, "w"); fprintf (fid, "%s", strrep (txt, lagkit_version (), "0.0.1")); fclose (fid);
%!   r = run ("Lowest", 60, "Unvoiced", "nan");
%!   again = {"a.wav", "sub/b.flac", "stereo.wav", "-dash.wav", "sub/deeper/c d.wav"};
%!   assert (sort (r.done), sort (fullfile (in, again)));
%!   assert (numel (r.skipped), numel (good) - numel (again));
%!   ## a broken record is not trusted
%!   fid = fopen (fullfile (out, "a.csv.lagkit"), "w"); fprintf (fid, "{"); fclose (fid);
%!   r = run ("Lowest", 60, "Unvoiced", "nan");
%!   assert (r.done, {fullfile(in, "a.wav")});
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!test
%! ## A list of files (and a list file): the root, missing paths reported,
%! ## names with spaces and quotes, a name shared by two recordings
%! d = fresh_folder ();
%! unwind_protect
%!   in = fullfile (d, "in");
%!   mkdir (in);
%!   make_corpus (in);
%!   copyfile (fullfile (in, "a.wav"), fullfile (in, "sub", "a.wav"));
%!   copyfile (fullfile (in, "sub", "b.flac"), fullfile (in, "sub", "b.wav"));
%!   list = fullfile (d, "list.txt");
%!   fid = fopen (list, "w");
%!   fprintf (fid, "%s\n", fullfile (in, "sub", "deeper", "c d.wav"), "", ...
%!            fullfile (in, "it's; \"q\".wav"), fullfile (in, "none.wav"));
%!   fclose (fid);
%!   out = fullfile (d, "out");
%!   r = lagkit_track_corpus ({fullfile(in, "sub", "a.wav"), fullfile(in, "sub")}, out, ...
%!                            "List", list, "Root", in, "Jobs", 2, "Progress", false, ...
%!                            "Summary", fullfile (d, "shard.tsv"));
%!   assert (exist (fullfile (out, "sub", "a.csv"), "file"), 2);
%!   assert (exist (fullfile (out, "sub", "deeper", "c d.csv"), "file"), 2);
%!   assert (exist (fullfile (out, "it's; \"q\".csv"), "file"), 2);
%!   assert (status_of (r, in, "none.wav"), "failed");
%!   ## sub/b.flac and sub/b.wav both make sub/b.csv: the first one wins
%!   assert (status_of (r, in, "sub/b.flac"), "done");
%!   assert (status_of (r, in, "sub/b.wav"), "failed");
%!   k = strcmp ({r.files.input}, fullfile (in, "sub", "a.wav"));
%!   assert (nnz (k), 1);
%!   assert (exist (fullfile (d, "shard.tsv"), "file"), 2);
%!   assert (! exist (fullfile (out, "lagkit-summary.tsv"), "file"));
%!   s = read_summary (fullfile (d, "shard.tsv"));
%!   assert (s(:, 2)', {r.files.input});
%!   ## without a root: the deepest folder holding them all
%!   r = lagkit_track_corpus ({fullfile(in, "sub", "deeper", "c d.wav"), fullfile(in, "sub", "b.flac")}, ...
%!                            fullfile (d, "out2"), "Jobs", 1, "Progress", false);
%!   assert ({r.files.output}, {fullfile(d, "out2", "deeper", "c d.csv"), fullfile(d, "out2", "b.csv")});
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!test
%! ## Wrong arguments fail before anything is written
%! d = fresh_folder ();
%! unwind_protect
%!   in = fullfile (d, "in");
%!   mkdir (in);
%!   audiowrite (fullfile (in, "a.wav"), 0.1 * sin ((1:4000)' / 5), 8000);
%!   out = fullfile (d, "out");
%!   cases = {{in},                                     "usage";
%!            {{in, 3}, out},                           "inputs";
%!            {{}, out},                                "inputs";
%!            {in, ""},                                 "outdir";
%!            {in, fullfile(in, "a.wav")},              "outdir";
%!            {in, out, "Jobs", 0},                     "jobs";
%!            {in, out, "Jobs", 1.5},                   "jobs";
%!            {in, out, "Format", "wav"},               "format";
%!            {in, out, "Unvoiced", 0},                 "unvoiced";
%!            {in, out, "Root", fullfile(in, "x")},     "root";
%!            {in, out, "Root", fullfile(d, "in", "..", "in", "sub")}, "root";
%!            {in, out, "List", fullfile(d, "none")},   "list";
%!            {in, out, "Summary", fullfile(d, "no", "s.tsv")}, "summary";
%!            {in, out, "Progress", "yes"},             "progress";
%!            {in, out, "Jobs"},                        "options";
%!            {in, out, "NoSuchOption", 1},             "options"};
%!   for i = 1:rows (cases)
%!     try
%!       lagkit_track_corpus (cases{i, 1}{:});
%!       error ("case %d: no error", i);
%!     catch err
%!       assert (strcmp (err.identifier, ["lagkit:track_corpus:" cases{i, 2}]), ...
%!               "case %d: %s (%s)", i, err.message, err.identifier);
%!     end_try_catch
%!     assert (! exist (out, "dir"), "case %d wrote", i);
%!   endfor
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect
