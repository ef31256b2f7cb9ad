function build_modules (outdir)
% BUILD_MODULES  Compile every lagkit module with MEX, in Octave or MATLAB.
%
%   build_modules            builds into build/mexfiles beside this file
%   build_modules (OUTDIR)   builds into OUTDIR
%
%   Each modules/<name>.cpp is compiled with the gateway frame into a module
%   file for the running host (<name>.mex in Octave, <name>.<mexext> in
%   MATLAB), and its help file <name>.m is copied beside it. A module that
%   includes a header of the tracker's core (core/) is compiled with the
%   core's sources too. Add OUTDIR to the path to use them.

  root = fileparts (mfilename ('fullpath'));
  if nargin < 1
    outdir = fullfile (root, 'build', 'mexfiles');
  end
  if ~exist (outdir, 'dir')
    mkdir (outdir);
  end
  frame = fullfile (root, 'frame');
  core = fullfile (root, 'core');
  core_files = dir (fullfile (core, '*.cpp'));
  core_sources = cell (1, numel (core_files));
  for i = 1:numel (core_files)
    core_sources{i} = fullfile (core, core_files(i).name);
  end
  exportmap = fullfile (root, 'cmake', 'mex.map');
  in_octave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;
  on_linux = isunix () && ~ismac ();

  sources = dir (fullfile (root, 'modules', '*.cpp'));
  for i = 1:numel (sources)
    [~, name] = fileparts (sources(i).name);
    src = fullfile (root, 'modules', sources(i).name);
    args = {['-I' frame], src, fullfile(frame, 'frame.cpp'), fullfile(frame, 'sys.cpp')};
    text = fileread (src);
    if ~isempty (regexp (text, '#include "(lagkit|stages)\.h"', 'once'))
      args = [args, {['-I' core]}, core_sources];
    end
    args = [args, {'-output', fullfile(outdir, name)}];
    if in_octave
      % mkoctfile reads its compiler flags from the environment.
      old = getenv ('CXXFLAGS');
      setenv ('CXXFLAGS', [mkoctfile('-p', 'CXXFLAGS') ' -ffp-contract=off']);
      if on_linux
        args = [args, {['-Wl,--version-script=' exportmap]}];
      end
      cleanup = onCleanup (@() setenv ('CXXFLAGS', old));
      mex (args{:});
      clear cleanup;
    else
      flags = {'CXXFLAGS=$CXXFLAGS -ffp-contract=off'};
      if on_linux
        flags = [flags, {['LDFLAGS=$LDFLAGS -Wl,--version-script=' exportmap]}];
      end
      mex (flags{:}, args{:});
    end
    copyfile (fullfile (root, 'modules', [name '.m']), fullfile (outdir, [name '.m']));
    fprintf ('built %s\n', name);
  end
end
