% LAGKIT  Periodicity analysis in the lag domain: compiled modules and an f0 tracker.
%
% Fundamental frequency tracking
%   lagkit_track   - f0 and aperiodicity of a signal, frame by frame
%
% Files and corpora
%   lagkit_track_file   - one recording to CSV, TSV, JSON, Praat PitchTier or Pitch
%   lagkit_track_corpus - a folder or list of recordings on every core, resumable
%   (the shell command lagkit-track does the same outside Octave and MATLAB)
%
% Lag-domain differences
%   lagsqdist      - block sums of squared differences at lag pairs, in place
%   meanratio      - cumulative-mean normalisation of every column, in place
%   framediff      - squared-difference function and its power frame by frame, at given lags
%
% Period picking
%   dippick        - per column, the first dip below an absolute threshold
%   dippick2       - per column, the first dip below the column's minimum plus T
%   framepath      - best path through each frame's period candidates and an unvoiced state
%
% Running windows
%   boxtotal       - forward running sums down each column, in place
%   multibox       - columns smoothed by several successive running means
%
% Minimum location
%   vertexfit      - local minima refined by the parabola through their neighbours
%   spanlow        - position of the lowest value within a window around each element
%   fracsample     - a series sampled at fractional positions, in place
%
% About lagkit
%   lagkit_version - version of the installed toolbox
%   lagkit_demo    - tracks test signals and recorded speech, plots the tracks
%
% Type "help <name>" for each one. lagsqdist, meanratio, boxtotal and
% fracsample write into a matrix you pass: make it with zeros (...) or copy
% it with X * 1 first, as variables sharing it change too.
