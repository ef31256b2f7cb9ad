% LAGKIT_TRACK_FILE  Track one recording and write its f0 track to a file.
%
%   lagkit_track_file(in, out)
%   lagkit_track_file(in, out, 'Name', value, ...)
%   [written, info] = lagkit_track_file(...)
%
%   Reads the recording IN (WAV, FLAC, Ogg, Opus, MP3, AIFF and what else
%   libsndfile reads; every channel, any sample format), tracks every
%   channel with lagkit_track's analysis, and writes the result to OUT.
%   The work is lagkit's compiled engine, the same as the shell command
%   lagkit-track runs, so both write the same bytes.
%
%   Options of this function:
%     'Format'    'csv', 'tsv', 'pitchtier', 'json' or 'praat-pitch';
%                 default from OUT's extension (.csv, .tsv, .PitchTier,
%                 .json, .Pitch)
%     'Unvoiced'  'empty' (default) or 'nan': how CSV and TSV write a
%                 missing value (the f0 of an unvoiced frame; ap and pv of
%                 a frame that reaches a non-finite sample)
%     'Exact'     false (default): numbers rounded to what the analysis
%                 supports (time to the microsecond, f0 to 0.001 Hz, ap
%                 and pv to 6 decimals); true: the shortest digits that
%                 read back as the same double
%   Every other option is the tracker's ('Lowest', 'Highest', 'Hop',
%   'Window', 'Voicing'; see help lagkit_track); [] gives its default.
%
%   Formats:
%     csv, tsv     a header line, then one line per frame: time in
%                  seconds, then f0, ap and pv (the voicing probability):
%                    time,f0,ap,pv                       (one channel)
%                    time,f0_1,ap_1,pv_1,f0_2,ap_2,pv_2  (several)
%     pitchtier    Praat's short text PitchTier: the voiced frames as
%                  points over 0 .. the recording's duration
%     praat-pitch  Praat's Pitch object (Read from file... gives a Pitch):
%                  every frame with its candidates, the chosen one first,
%                  strength pv for the f0 and 1 - pv for unvoiced, so that
%                  Praat's voicing is lagkit's
%     json         one object: file, rate, channels, samples, options (the
%                  tracker's, resolved), lagkit_version, time, and f0, ap,
%                  pv with one array per channel; missing values are null
%   pitchtier and praat-pitch write one file per channel: OUT itself for
%   one channel, otherwise OUT with _1, _2, ... before its extension.
%
%   Every file is written to a hidden temporary name in OUT's folder,
%   every write checked to the end, and renamed when complete: a failed
%   call leaves nothing under any output name. OUT's folder must exist.
%   An output never replaces the recording IN.
%
%   WRITTEN lists the files written. INFO has fields rate, channels,
%   samples, seconds (the recording's duration) and frames.
%
%   Errors carry identifiers lagkit:track_file:<what>: the arguments
%   ('usage', 'in', 'out', 'options', 'format', 'unvoiced', 'exact', and
%   the tracker's option names) are checked before anything is read; a
%   recording that cannot be read ('read'), has no samples ('empty') or
%   is too short for one frame ('short') is an error naming the file;
%   'write' when a file cannot be written.
%
%   Example:
%     lagkit_track_file('hello.wav', 'hello.csv', 'Lowest', 75)
%
%   See also lagkit_track, lagkit_track_corpus, lagkit.
