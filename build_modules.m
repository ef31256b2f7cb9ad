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
%   core's sources too. The file functions (lagkit_track_file,
%   lagkit_track_corpus) include the file engine (core/engine.h) and read
%   recordings with libsndfile: they are built on Linux with the engine's
%   sources and -lsndfile, and left out (with a note) where that fails.
%   Add OUTDIR to the path to use them.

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
  engine_names = {'audio.cpp', 'corpus.cpp', 'formats.cpp', 'names.cpp', 'records.cpp', ...
                  'slurm.cpp', 'util.cpp', 'write.cpp'};
  core_sources = {};
  engine_sources = {};
  for i = 1:numel (core_files)
    f = fullfile (core, core_files(i).name);
    if any (strcmp (core_files(i).name, engine_names))
      engine_sources{end + 1} = f;
    else
      core_sources{end + 1} = f;
    end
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
    engine = ~isempty (regexp (text, '#include "engine\.h"', 'once'));
    if engine && ~on_linux
      fprintf ('skipped %s: it reads recordings with libsndfile, built on Linux only\n', name);
      continue
    end
    if engine
      args = [args, {['-I' core]}, core_sources, engine_sources, {'-lsndfile', '-lpthread'}];
    elseif ~isempty (regexp (text, '#include "(lagkit|stages)\.h"', 'once'))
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
      built = build_one (engine, name, args);
      clear cleanup;
    else
      flags = {'CXXFLAGS=$CXXFLAGS -ffp-contract=off'};
      if on_linux
        flags = [flags, {['LDFLAGS=$LDFLAGS -Wl,--version-script=' exportmap]}];
      end
      built = build_one (engine, name, [flags, args]);
    end
    if ~built
      continue
    end
    copyfile (fullfile (root, 'modules', [name '.m']), fullfile (outdir, [name '.m']));
    fprintf ('built %s\n', name);
  end
end

function built = build_one (engine, name, args)
  % A module over the file engine that does not build (no libsndfile) is
  % left out with a note; any other module's failure is an error.
  built = true;
  if ~engine
    mex (args{:});
    return
  end
  try
    mex (args{:});
  catch err
    built = false;
    fprintf ('skipped %s: %s (it needs libsndfile''s headers: Debian libsndfile1-dev)\n', name, err.message);
  end
end
