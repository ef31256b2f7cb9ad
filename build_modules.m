function build_modules (outdir)
% BUILD_MODULES  Compile every lagkit module with MEX, in Octave or MATLAB.
%
%   build_modules            builds into build/mexfiles beside this file
%   build_modules (OUTDIR)   builds into OUTDIR
%
%   Each modules/<name>.cpp is compiled and linked with the frame's sources
%   (frame/*.cpp) into a module file for the running host (<name>.mex in
%   Octave, <name>.<mexext> in MATLAB), and its help file <name>.m is copied
%   beside it. A module that includes a header of the tracker's core (core/)
%   is linked with the core's sources too. The file functions
%   (lagkit_track_file, lagkit_track_corpus) include the file engine
%   (core/engine.h) and read recordings with libsndfile: they are built on
%   Linux with the engine's sources and -lsndfile, and left out (with a
%   note) where that fails. Every shared source is compiled once. Add OUTDIR
%   to the path to use them.

  root = fileparts (mfilename ('fullpath'));
  if nargin < 1
    outdir = fullfile (root, 'build', 'mexfiles');
  end
  if ~exist (outdir, 'dir')
    mkdir (outdir);
  end
  frame = fullfile (root, 'frame');
  core = fullfile (root, 'core');
  exportmap = fullfile (root, 'cmake', 'mex.map');
  in_octave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;
  on_linux = isunix () && ~ismac ();

  if in_octave
    % mkoctfile reads its compiler flags from the environment.
    old = getenv ('CXXFLAGS');
    setenv ('CXXFLAGS', [mkoctfile('-p', 'CXXFLAGS') ' -ffp-contract=off']);
    restore = onCleanup (@() setenv ('CXXFLAGS', old));
    flags = {};
    link = {};
    if on_linux
      link = {['-Wl,--version-script=' exportmap]};
    end
  else
    flags = {'CXXFLAGS=$CXXFLAGS -ffp-contract=off'};
    link = {};
    if on_linux
      flags = [flags, {['LDFLAGS=$LDFLAGS -Wl,--version-script=' exportmap]}];
    end
  end

  % The shared sources are compiled once, in a folder of their own, and
  % their objects linked into the modules that need them.
  objdir = tempname ();
  mkdir (objdir);
  removal = onCleanup (@() remove_folder (objdir));
  includes = {['-I' frame], ['-I' core]};
  frame_objects = compile_all (list_sources (frame, {}), includes, objdir, in_octave, flags);
  engine_names = {'audio.cpp', 'corpus.cpp', 'formats.cpp', 'names.cpp', 'records.cpp', ...
                  'slurm.cpp', 'util.cpp', 'write.cpp'};
  core_objects = compile_all (list_sources (core, engine_names), includes, objdir, in_octave, flags);
  engine_objects = {};
  engine_note = '';
  if ~on_linux
    engine_note = 'it reads recordings with libsndfile, built on Linux only';
  else
    try
      engine_objects = compile_all (fullfile (core, engine_names), includes, objdir, in_octave, flags);
    catch err
      engine_note = sprintf ('%s (it needs libsndfile''s headers: Debian libsndfile1-dev)', err.message);
    end
  end

  sources = dir (fullfile (root, 'modules', '*.cpp'));
  for i = 1:numel (sources)
    [~, name] = fileparts (sources(i).name);
    src = fullfile (root, 'modules', sources(i).name);
    text = fileread (src);
    engine = ~isempty (regexp (text, '#include "engine\.h"', 'once'));
    objects = frame_objects;
    libs = {};
    if engine
      if ~isempty (engine_note)
        fprintf ('skipped %s: %s\n', name, engine_note);
        continue
      end
      objects = [objects, core_objects, engine_objects];
      libs = {'-lsndfile', '-lpthread'};
    elseif ~isempty (regexp (text, '#include "(lagkit|stages)\.h"', 'once'))
      objects = [objects, core_objects];
    end
    args = [flags, includes, {src}, objects, libs, {'-output', fullfile(outdir, name)}, link];
    try
      mex (args{:});
    catch err
      if ~engine
        rethrow (err);
      end
      fprintf ('skipped %s: %s (it needs libsndfile: Debian libsndfile1-dev)\n', name, err.message);
      continue
    end
    copyfile (fullfile (root, 'modules', [name '.m']), fullfile (outdir, [name '.m']));
    fprintf ('built %s\n', name);
  end
end

function files = list_sources (folder, leave_out)
  % The .cpp files of folder but those named in leave_out, as full paths.
  found = dir (fullfile (folder, '*.cpp'));
  files = {};
  for i = 1:numel (found)
    if ~any (strcmp (found(i).name, leave_out))
      files{end + 1} = fullfile (folder, found(i).name);
    end
  end
end

function objects = compile_all (files, includes, objdir, in_octave, flags)
  % Each file compiled to an object in objdir (.o, or .obj on Windows).
  objects = cell (1, numel (files));
  for i = 1:numel (files)
    [~, name] = fileparts (files{i});
    if in_octave
      objects{i} = fullfile (objdir, [name '.o']);
      mex ('-c', includes{:}, files{i}, '-o', objects{i});
    else
      mex (flags{:}, '-c', includes{:}, files{i}, '-outdir', objdir);
      made = dir (fullfile (objdir, [name '.o*']));
      objects{i} = fullfile (objdir, made(1).name);
    end
  end
end

function remove_folder (objdir)
  made = dir (objdir);
  for i = 1:numel (made)
    if ~made(i).isdir
      delete (fullfile (objdir, made(i).name));
    end
  end
  rmdir (objdir);
end
