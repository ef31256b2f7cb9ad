# Writes the release files into OUT_DIR (cmake -P script):
#   lagkit-<version>.tar.gz   an Octave package (pkg install)
#   lagkit-<version>-matlab/  sources, build_modules.m and the .m files
# Every modules/<name>.cpp with its help file modules/<name>.m and every
# toolbox/*.m and examples/*.m is taken, so the files follow the tree as modules land.
#
#   cmake -DSOURCE_DIR=<repo> -DOUT_DIR=<dir> -DLAGKIT_VERSION=<x.y.z> -P cmake/dist.cmake
cmake_minimum_required(VERSION 3.18)

foreach(v SOURCE_DIR OUT_DIR LAGKIT_VERSION)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "dist.cmake needs -D${v}=...")
  endif()
endforeach()

set(pkg lagkit-${LAGKIT_VERSION})
set(tmpl ${SOURCE_DIR}/packaging)
string(TIMESTAMP LAGKIT_DATE "%Y-%m-%d" UTC)  # honours SOURCE_DATE_EPOCH

# What exists in the tree.
file(GLOB module_sources ${SOURCE_DIR}/modules/*.cpp)
list(SORT module_sources)
set(modules)
set(help_files)
foreach(src IN LISTS module_sources)
  get_filename_component(name ${src} NAME_WE)
  if(NOT EXISTS ${SOURCE_DIR}/modules/${name}.m)
    message(FATAL_ERROR "modules/${name}.cpp has no help file modules/${name}.m")
  endif()
  list(APPEND modules ${name})
  list(APPEND help_files ${SOURCE_DIR}/modules/${name}.m)
endforeach()
file(GLOB module_headers ${SOURCE_DIR}/modules/*.h)  # code shared by two modules
file(GLOB frame_sources ${SOURCE_DIR}/frame/*.cpp)
file(GLOB frame_headers ${SOURCE_DIR}/frame/*.h)
file(GLOB examples ${SOURCE_DIR}/toolbox/*.m ${SOURCE_DIR}/examples/*.m)
set(functions ${modules} lagkit_version)
foreach(f IN LISTS examples)
  get_filename_component(name ${f} NAME_WE)
  list(APPEND functions ${name})
endforeach()

# INDEX: the functions grouped by what they do; only those present are
# listed, and any present but not grouped here go under a last heading.
set(categories differences picking windows minimum analysis)
set(differences_title "Lag-domain differences")
set(differences lagsqdist meanratio framediff)
set(picking_title "Period picking")
set(picking dippick dippick2 framepath)
set(windows_title "Running windows")
set(windows boxtotal multibox)
set(minimum_title "Minimum location")
set(minimum vertexfit spanlow fracsample)
set(analysis_title "Analysis")
set(analysis lagkit_track lagkit_demo lagkit_version)

set(index "lagkit >> Lag-domain kernels for periodicity analysis\n")
set(grouped)
foreach(c IN LISTS categories)
  set(present)
  foreach(name IN LISTS ${c})
    if(name IN_LIST functions)
      list(APPEND present ${name})
    endif()
  endforeach()
  list(APPEND grouped ${${c}})
  if(present)
    list(JOIN present " " line)
    string(APPEND index "${${c}_title}\n ${line}\n")
  endif()
endforeach()
set(others ${functions})
list(REMOVE_ITEM others ${grouped})
if(others)
  list(JOIN others " " line)
  string(APPEND index "Other functions\n ${line}\n")
endif()

# The Octave package, staged under OUT_DIR and then packed.
set(stage ${OUT_DIR}/.stage)
file(REMOVE_RECURSE ${stage} ${OUT_DIR}/${pkg}.tar.gz ${OUT_DIR}/${pkg}-matlab)
set(root ${stage}/${pkg})
file(MAKE_DIRECTORY ${root}/inst ${root}/src)

configure_file(${tmpl}/DESCRIPTION.in ${root}/DESCRIPTION @ONLY)
configure_file(${SOURCE_DIR}/LICENSE ${root}/COPYING COPYONLY)
file(WRITE ${root}/INDEX "${index}")
configure_file(${tmpl}/post_install.m ${root}/post_install.m COPYONLY)

configure_file(${tmpl}/lagkit_version.m.in ${root}/inst/lagkit_version.m @ONLY)
file(COPY ${help_files} ${examples} DESTINATION ${root}/inst)

# Sources only: the modules build against Octave's own mex.h, never the
# stand-in host's.
file(COPY ${module_sources} ${module_headers} ${frame_sources} ${frame_headers}
     ${SOURCE_DIR}/cmake/mex.map DESTINATION ${root}/src)
list(JOIN modules " " PKG_MODULES)
set(PKG_FRAME)
foreach(f IN LISTS frame_sources)
  get_filename_component(name ${f} NAME)
  list(APPEND PKG_FRAME ${name})
endforeach()
list(JOIN PKG_FRAME " " PKG_FRAME)
configure_file(${tmpl}/Makefile.in ${root}/src/Makefile @ONLY)

execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${OUT_DIR}/${pkg}.tar.gz ${pkg}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not pack ${pkg}.tar.gz")
endif()
file(REMOVE_RECURSE ${stage})

# The MATLAB folder keeps the source tree's layout, which build_modules.m
# expects (modules/, frame/, cmake/mex.map beside it).
set(ml ${OUT_DIR}/${pkg}-matlab)
file(MAKE_DIRECTORY ${ml}/modules ${ml}/frame ${ml}/cmake)
file(COPY ${module_sources} ${module_headers} ${help_files} DESTINATION ${ml}/modules)
file(COPY ${frame_sources} ${frame_headers} DESTINATION ${ml}/frame)
file(COPY ${SOURCE_DIR}/cmake/mex.map DESTINATION ${ml}/cmake)
file(COPY ${SOURCE_DIR}/build_modules.m ${examples} ${SOURCE_DIR}/LICENSE DESTINATION ${ml})
configure_file(${tmpl}/lagkit_version.m.in ${ml}/lagkit_version.m @ONLY)
configure_file(${tmpl}/INSTALL.md.in ${ml}/INSTALL.md @ONLY)

message(STATUS "Wrote ${OUT_DIR}/${pkg}.tar.gz and ${OUT_DIR}/${pkg}-matlab/")
