## lagkit_track_corpus (the compiled gateway over the file engine): the
## report, the mirrored tree, resuming, shards, lists, collisions and the
## errors of this face. The engine's own faults (full disk, kills, change
## detection) are tested through lagkit-track in tests/shell.

%!function d = fresh_folder ()
%!  d = tempname ();
%!  mkdir (d);
%!endfunction

%!function remove_folder (d)
%!  confirm_recursive_rmdir (false, "local");
%!  rmdir (d, "s");
%!endfunction

## A small corpus in D: two tones in two folders, a file that is not audio.
%!function corpus = make_corpus (d)
%!  corpus = fullfile (d, "corpus");
%!  mkdir (corpus);
%!  mkdir (fullfile (corpus, "sub"));
%!  fs = 8000;
%!  t = (0:0.5*fs-1)' / fs;
%!  audiowrite (fullfile (corpus, "one.wav"), 0.3 * sin (2*pi*150*t*[1 2 3]) * [1; 0.5; 0.3], fs);
%!  audiowrite (fullfile (corpus, "sub", "two.flac"), 0.3 * sin (2*pi*220*t*[1 2 3]) * [1; 0.5; 0.3], fs);
%!  fid = fopen (fullfile (corpus, "sub", "bad.wav"), "w");
%!  fputs (fid, "not audio");
%!  fclose (fid);
%!endfunction

%!test
%! ## One run: the mirrored tree, the outputs lagkit_track_file writes, the
%! ## bad file failed with its reason, the report and the summary file;
%! ## then a rerun skips, and other options track again
%! d = fresh_folder ();
%! unwind_protect
%!   corpus = make_corpus (d);
%!   out = fullfile (d, "out");
%!   r = lagkit_track_corpus (corpus, out, "Progress", false, "Jobs", 2);
%!   assert ({r.files.status}, {"done", "failed", "done"});
%!   assert ({r.files.input}, {fullfile(corpus, "one.wav"), fullfile(corpus, "sub", "bad.wav"), ...
%!                             fullfile(corpus, "sub", "two.flac")});
%!   assert (r.files(3).output, fullfile (out, "sub", "two.csv"));
%!   assert (! isempty (strfind (r.files(2).reason, "cannot read")), r.files(2).reason);
%!   assert (r.done, {fullfile(corpus, "one.wav"), fullfile(corpus, "sub", "two.flac")});
%!   assert (r.failed, {fullfile(corpus, "sub", "bad.wav")});
%!   assert (r.seconds, 1, 1e-12);
%!   assert (r.summary, fullfile (out, "lagkit-summary.tsv"));
%!   lines = strsplit (strtrim (fileread (r.summary)), "\n");
%!   assert (lines{1}, "status\tinput\toutput\treason");
%!   assert (numel (lines), 4);
%!   lagkit_track_file (fullfile (corpus, "sub", "two.flac"), fullfile (d, "two.csv"));
%!   assert (fileread (fullfile (out, "sub", "two.csv")), fileread (fullfile (d, "two.csv")));
%!   ## the records are out of the way: nothing beside the outputs
%!   assert (sort ({dir(out).name}), sort ({".", "..", ".lagkit", "lagkit-summary.tsv", "one.csv", "sub"}));
%!   r = lagkit_track_corpus (corpus, out, "Progress", false);
%!   assert ({r.files.status}, {"skipped", "failed", "skipped"});
%!   assert (r.files(1).seconds, 0.5, 1e-12);
%!   r = lagkit_track_corpus (corpus, out, "Progress", false, "Lowest", 60);
%!   assert ({r.files.status}, {"done", "failed", "done"});
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!test
%! ## Shards and lists: two parts track each recording once, into the tree
%! ## of one run; a list with a missing path; the root given
%! d = fresh_folder ();
%! unwind_protect
%!   corpus = make_corpus (d);
%!   delete (fullfile (corpus, "sub", "bad.wav"));
%!   for k = 1:2
%!     r(k) = lagkit_track_corpus (corpus, fullfile (d, "parts"), "Shard", [k, 2], ...
%!                                 "Summary", fullfile (d, sprintf ("part%d.tsv", k)), "Progress", false);
%!   endfor
%!   assert ([numel(r(1).done), numel(r(2).done)], [1, 1]);
%!   assert (isfile (fullfile (d, "parts", "one.csv")) && isfile (fullfile (d, "parts", "sub", "two.csv")));
%!   list = fullfile (d, "list.txt");
%!   fid = fopen (list, "w");
%!   fprintf (fid, "%s\r\n%s\n", fullfile (corpus, "sub", "two.flac"), fullfile (corpus, "none.wav"));
%!   fclose (fid);
%!   r = lagkit_track_corpus ({}, fullfile (d, "listed"), "List", list, "Root", corpus, "Progress", false);
%!   assert ({r.files.status}, {"done", "failed"});
%!   assert (r.files(2).reason, "no such file or folder");
%!   assert (isfile (fullfile (d, "listed", "sub", "two.csv")));
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!test
%! ## Errors before any work: each with its identifier; a collision names
%! ## both recordings and writes nothing
%! d = fresh_folder ();
%! unwind_protect
%!   corpus = make_corpus (d);
%!   copyfile (fullfile (corpus, "one.wav"), fullfile (corpus, "one.flac"));
%!   o = fullfile (d, "o");
%!   cases = {{corpus},                                 "usage",     "usage";
%!            {3, o},                                   "inputs",    "INPUTS should be";
%!            {{corpus, ""}, o},                        "inputs",    "an empty name";
%!            {corpus, 4},                              "outdir",    "OUTDIR should be";
%!            {corpus, o, "Jobs", 0},                   "jobs",      "'Jobs' should be a whole number";
%!            {corpus, o, "Shard", [3, 2]},             "shard",     "'Shard' should be [K, N]";
%!            {corpus, o, "Format", "xml"},             "format",    "'Format' should be one of";
%!            {corpus, o, "Root", fullfile(d, "none")}, "root",      "no such folder";
%!            {corpus, o, "List", fullfile(d, "none")}, "list",      "none";
%!            {corpus, o, "Lowst", 3},                  "unknownOption", "unknown option 'Lowst'; the options are Format,";
%!            {corpus, o},                              "collision", "would both be written to"};
%!   for i = 1:rows (cases)
%!     [args, what, text] = deal (cases{i, :});
%!     try
%!       lagkit_track_corpus (args{:});
%!       error ("case %d did not fail", i);
%!     catch err
%!       assert (strcmp (err.identifier, ["lagkit:track_corpus:" what]), "case %d: %s: %s", i, err.identifier, err.message);
%!       assert (! isempty (strfind (err.message, text)), "case %d: %s", i, err.message);
%!     end_try_catch
%!   endfor
%!   assert (! isfolder (o));
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect

%!test
%! ## Ctrl-C: SIGINT to an Octave running lagkit_track_corpus stops the run
%! ## within moments with lagkit:track_corpus:interrupted, leaves no
%! ## temporary and no summary, and a rerun skips what was done and tracks
%! ## the rest (200 links to one 60 s recording: far more than the moment
%! ## the signal takes to come)
%! if (ispc ())
%!   return;
%! endif
%! d = fresh_folder ();
%! unwind_protect
%!   corpus = fullfile (d, "corpus");
%!   mkdir (corpus);
%!   fs = 16000;
%!   t = (0:60*fs-1)' / fs;
%!   tone = fullfile (d, "tone.wav");
%!   audiowrite (tone, 0.3 * sin (2*pi*150*t*[1 2 3]) * [1; 0.5; 0.3], fs);
%!   for k = 1:200
%!     symlink (tone, fullfile (corpus, sprintf ("t%03d.wav", k)));
%!   endfor
%!   out = fullfile (d, "out");
%!   child = fullfile (d, "child.m");
%!   log = fullfile (d, "child.log");
%!   fid = fopen (child, "w");
%!   fprintf (fid, "addpath ('%s');\n", fileparts (which ("lagkit_track_corpus")));
%!   fprintf (fid, "try\n  lagkit_track_corpus ('%s', '%s', 'Jobs', 1, 'Progress', false);\n", corpus, out);
%!   fprintf (fid, "  disp ('finished');\ncatch err\n  disp (err.identifier);\n  disp (err.message);\nend\n");
%!   fclose (fid);
%!   octave = fullfile (OCTAVE_HOME (), "bin", "octave-cli");
%!   [~, pid] = system (sprintf ("'%s' --norc --no-history --quiet '%s' > '%s' 2>&1 & echo $!", octave, child, log));
%!   pid = strtrim (pid);
%!   ## the signal once the run is under way: its first output is there
%!   t0 = tic ();
%!   while (! isfile (fullfile (out, "t001.csv")) && toc (t0) < 60)
%!     pause (0.05);
%!   endwhile
%!   system (["kill -INT " pid]);
%!   t1 = tic ();
%!   while (system (["kill -0 " pid " 2>/dev/null"]) == 0 && toc (t1) < 30)
%!     pause (0.05);
%!   endwhile
%!   took = toc (t1);
%!   text = fileread (log);
%!   assert (took < 5, "the child took %.1f s to stop: %s", took, text);
%!   assert (! isempty (strfind (text, "lagkit:track_corpus:interrupted")), text);
%!   assert (! isempty (strfind (text, "recordings not tracked")), text);
%!   [~, parts] = system (sprintf ("find '%s' -name '*.part'", out));
%!   assert (parts, "");
%!   assert (! isfile (fullfile (out, "lagkit-summary.tsv")));
%!   made = dir (fullfile (out, "*.csv"));
%!   assert (numel (made) >= 1 && numel (made) < 200, "%d outputs", numel (made));
%!   r = lagkit_track_corpus (corpus, out, "Progress", false, "Jobs", 3);
%!   assert (numel (r.skipped), numel (made));
%!   assert (numel (r.done), 200 - numel (made));
%!   assert (isempty (r.failed));
%! unwind_protect_cleanup
%!   remove_folder (d);
%! end_unwind_protect
