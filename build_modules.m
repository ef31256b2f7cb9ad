function build_modules (outdir)
% BUILD_MODULES  Compile every lagkit module with MEX, in Octave or MATLAB.
%
%   build_modules            builds into build/mexfiles beside this file
%   build_modules (OUTDIR)   builds into OUTDIR
%
%   Each modules/<name>.cpp is compiled and linked with the frame's sources
%   (frame/*.cpp, compiled once) into a module file for the running host
%   (<name>.mex in Octave, <name>.<mexext> in MATLAB), and its help file
%   <name>.m is copied beside it. Add OUTDIR to the path to use them.

  root = fileparts (mfilename ('fullpath'));
  if nargin < 1
    outdir = fullfile (root, 'build', 'mexfiles');
  end
  if ~exist (outdir, 'dir')
    mkdir (outdir);
  end
  frame = fullfile (root, 'frame');
  exportmap = fullfile (root, 'cmake', 'mex.map');
  in_octave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;
  on_linux = isunix () && ~ismac ();

  if in_octave
    % mkoctfile reads its compiler flags from the environment.
    old = getenv ('CXXFLAGS');
    setenv ('CXXFLAGS', [mkoctfile('-p', 'CXXFLAGS') ' -ffp-contract=off']);
    restore = onCleanup (@() setenv ('CXXFLAGS', old));
    link = {};
    if on_linux
      link = {['-Wl,--version-script=' exportmap]};
    end
  else
    flags = {'CXXFLAGS=$CXXFLAGS -ffp-contract=off'};
    if on_linux
      flags = [flags, {['LDFLAGS=$LDFLAGS -Wl,--version-script=' exportmap]}];
    end
  end

  % The frame's sources are compiled once, in a folder of their own, and
  % their objects linked into every module.
  objdir = tempname ();
  mkdir (objdir);
  shared = dir (fullfile (frame, '*.cpp'));
  objects = cell (1, numel (shared));
  for i = 1:numel (shared)
    [~, name] = fileparts (shared(i).name);
    src = fullfile (frame, shared(i).name);
    if in_octave
      objects{i} = fullfile (objdir, [name '.o']);
      mex ('-c', ['-I' frame], src, '-o', objects{i});
    else
      mex (flags{:}, '-c', ['-I' frame], src, '-outdir', objdir);
      made = dir (fullfile (objdir, [name '.o*']));     % .o, or .obj on Windows
      objects{i} = fullfile (objdir, made(1).name);
    end
  end
  removal = onCleanup (@() remove_objects (objdir, objects));

  sources = dir (fullfile (root, 'modules', '*.cpp'));
  for i = 1:numel (sources)
    [~, name] = fileparts (sources(i).name);
    args = [{['-I' frame], fullfile(root, 'modules', sources(i).name)}, ...
            objects, {'-output', fullfile(outdir, name)}];
    if in_octave
      mex (args{:}, link{:});
    else
      mex (flags{:}, args{:});
    end
    copyfile (fullfile (root, 'modules', [name '.m']), fullfile (outdir, [name '.m']));
    fprintf ('built %s\n', name);
  end
end

function remove_objects (objdir, objects)
  for i = 1:numel (objects)
    if ~isempty (objects{i}) && exist (objects{i}, 'file')
      delete (objects{i});
    end
  end
  rmdir (objdir);
end
