% LAGKIT_TRACK_CORPUS  Track a folder or list of recordings on every core.
%
%   report = lagkit_track_corpus(inputs, outdir)
%   report = lagkit_track_corpus(inputs, outdir, 'Name', value, ...)
%
%   Tracks every recording of INPUTS and writes one output per recording
%   under OUTDIR, in a tree that mirrors the recordings' tree below the
%   root folder. The work is lagkit's compiled engine, as the shell
%   command lagkit-track runs it: one process, a pool of threads over the
%   recordings (biggest first; a long recording split across threads with
%   the same results). INPUTS is a folder, a file, or a cell array of
%   folders and files ({} when 'List' names them all). A folder is
%   searched through all its subfolders for recordings (.wav .flac .ogg
%   .oga .opus .mp3 .au .snd .aif .aiff .aifc .caf .w64 .rf64 .voc, any
%   case; names starting with '.' are passed over); a file named on its
%   own is tracked whatever its extension. Each output is named after its
%   recording with the format's extension (dir/a.wav -> OUTDIR/dir/a.csv).
%
%   Options ('Format', 'Unvoiced', 'Exact' and the tracker's as in
%   lagkit_track_file):
%     'Jobs'      threads in all; default every core this process may use
%     'List'      a text file of more recordings, one path a line
%                 (relative paths from the current folder; a byte-order
%                 mark and CRLF line ends are fine)
%     'Root'      the folder whose tree OUTDIR mirrors; every input must
%                 lie below it. Default: INPUTS itself when it is one
%                 folder, otherwise the deepest folder holding every input
%     'Summary'   the summary file; default OUTDIR/lagkit-summary.tsv
%     'Shard'     [K, N]: track only recordings K, K+N, K+2N, ... of the
%                 list (inputs in the order given, each folder's
%                 recordings sorted by name): N runs with K = 1..N and
%                 their own 'Summary' track each recording once
%     'Progress'  true (default): progress lines on standard error
%
%   Before anything is tracked, every output name is made and checked: two
%   recordings that would write the same file (a.wav and a.flac; a stereo
%   a.wav's a_1.PitchTier and a mono a_1.wav's), an output over a
%   recording, over the summary or inside OUTDIR/.lagkit are an error
%   naming both, and nothing is written. OUTDIR and every output folder are
%   made and written to first: a folder that cannot be written is an error
%   before any tracking.
%
%   Resuming: OUTDIR/.lagkit/ holds one journal of records, shared safely
%   by runs on one machine or several: for each output, the recording's
%   identity (size, times in nanoseconds, and a digest of its bytes), the
%   format and options, lagkit's version, and each file written with its
%   identity and digest. A recording is skipped when its record matches
%   and its files are as written; a recording whose bytes changed (at any
%   time, of any size), other options, or an output altered or removed
%   make it tracked again. A recording only touched (same bytes) stays
%   current. The temporaries of a run that was killed are removed by the
%   next run into the same folder.
%
%   A recording that cannot be tracked (unreadable, empty, too short, a
%   path that does not exist, a full disk) is reported with its reason and
%   the run goes on; nothing is left under its output's name.
%
%   REPORT is a struct with fields
%     files    a struct array, one element per recording of this run, in
%              list order: status ('done', 'skipped' or 'failed'), input,
%              output, reason ('' unless failed), seconds (of audio)
%     done, skipped, failed   the inputs of each status (cell arrays)
%     summary  the summary file's path
%     seconds  the audio tracked in this run, in seconds
%     wall     the run's wall time in seconds
%
%   The summary file (TSV) is written when the run ends, through a
%   temporary name: the header status, input, output, reason, then one
%   line per recording. Inside a field a backslash is written \\, a tab
%   \t, a newline \n and a carriage return \r; names are their bytes.
%
%   Ctrl-C in Octave stops the run within a moment: recordings being
%   written are completed, the rest are left for the next call (which
%   resumes), no summary is written, and the call ends with the error
%   lagkit:track_corpus:interrupted. (In MATLAB the call runs to its end.)
%
%   Errors carry identifiers lagkit:track_corpus:<what> ('inputs',
%   'outdir', 'options', 'unknownOption', 'list', 'root', 'summary',
%   'shard', 'jobs', 'collision', 'interrupted', and the tracker's option
%   names, as lagkit_track's).
%
%   Example:
%     r = lagkit_track_corpus('recordings', 'tracks', 'Format', 'json', ...
%                             'Lowest', 75, 'Highest', 600);
%     r.failed
%
%   See also lagkit_track_file, lagkit_track, lagkit.
