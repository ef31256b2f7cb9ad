## lagkit_demo (examples/) on a stereo recording made here: each channel is
## tracked and drawn on its own, never mixed, the output says so, and the
## picture is written.

%!test
%! folder = tempname ();
%! mkdir (folder);
%! unwind_protect
%!   ## 1.5 s at 8 kHz: harmonic complexes at 150 Hz (left) and 240 Hz
%!   ## (right), whose mixture would track as neither.
%!   fs = 8000;
%!   t = (0:1.5*fs-1)' / fs;
%!   h = 1:5;
%!   x = 0.3 * [sin(2*pi*150*t*h) * (1 ./ h)', sin(2*pi*240*t*h) * (1 ./ h)'];
%!   wav = fullfile (folder, "two voices.wav");
%!   audiowrite (wav, x, fs);
%!   png = fullfile (folder, "demo.png");
%!   out = evalc ("lagkit_demo (wav, png)");
%!   assert (! isempty (strfind (out, "two voices.wav: 2 channels, each tracked and drawn on its own")));
%!   for c = 1:2
%!     row = regexp (out, sprintf ('two voices.wav, channel %d +[\\d.]+ +(\\d+) +(\\d+) +([\\d.]+) Hz', c),
%!                   "tokens", "once");
%!     assert (numel (row) == 3, "no table row for channel %d", c);
%!     frames = str2double (row{1});
%!     voiced = str2double (row{2});
%!     assert (voiced >= 0.9 * frames);
%!     assert (abs (str2double (row{3}) - [150 240](c)) < 1);
%!   endfor
%!   ## no row for a mixture of the two
%!   assert (isempty (regexp (out, 'two voices.wav +[\d.]+', "once")));
%!   ## the picture: the test signals and both channels, two a row
%!   img = imread (png);
%!   assert (size (img, 1) > size (img, 2) / 2);
%!   assert (numel (unique (img(:))) > 2);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (folder, "s");
%! end_unwind_protect
