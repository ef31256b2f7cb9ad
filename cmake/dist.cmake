# Writes the release files into OUT_DIR (cmake -P script):
#   lagkit-<version>.tar.gz   an Octave package (pkg install)
#   lagkit-<version>-matlab/  sources, build_modules.m and the .m files
# Every modules/<name>.cpp with its help file modules/<name>.m and every
# toolbox/*.m and examples/*.m is taken, so the files follow the tree as
# modules and functions land.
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
# A module that includes a header of the tracker's core links the core.
file(GLOB core_sources ${SOURCE_DIR}/core/*.cpp)
file(GLOB core_headers ${SOURCE_DIR}/core/*.h)
set(core_modules)
foreach(src IN LISTS module_sources)
  get_filename_component(name ${src} NAME_WE)
  file(STRINGS ${src} uses REGEX "^#include \"(lagkit|stages)\\.h\"")
  if(uses)
    list(APPEND core_modules ${name})
  endif()
endforeach()
file(GLOB frame_sources ${SOURCE_DIR}/frame/*.cpp)
file(GLOB frame_headers ${SOURCE_DIR}/frame/*.h)
file(GLOB toolbox ${SOURCE_DIR}/toolbox/*.m)
file(GLOB examples ${SOURCE_DIR}/examples/*.m)
set(functions ${modules} lagkit_version)
foreach(f IN LISTS toolbox examples)
  get_filename_component(name ${f} NAME_WE)
  list(APPEND functions ${name})
endforeach()

# INDEX: the groups and their order are those of toolbox/lagkit.m, the text
# help lagkit shows ("% Heading" lines, then "%   name - what it does");
# only functions present are listed, and any present but not listed there
# go under a last heading.
file(STRINGS ${SOURCE_DIR}/toolbox/lagkit.m help_lines)
list(GET help_lines 0 title)
list(REMOVE_AT help_lines 0)
string(REGEX REPLACE "^% *LAGKIT +" "" title "${title}")
set(index "lagkit >> ${title}\nOverview\n lagkit\n")
set(grouped lagkit)
set(heading)
set(present)
list(APPEND help_lines "%")   # ends the last group
foreach(line IN LISTS help_lines)
  if(line MATCHES "^%   ([A-Za-z0-9_]+) +- ")
    set(name ${CMAKE_MATCH_1})
    if(name IN_LIST functions)
      list(APPEND present ${name})
    endif()
    list(APPEND grouped ${name})
  elseif(line MATCHES "^% ([A-Z][^ ].*)$")
    set(heading "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^% *$" AND heading)
    if(present)
      list(JOIN present " " names)
      string(APPEND index "${heading}\n ${names}\n")
    endif()
    set(heading)
    set(present)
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
file(COPY ${help_files} ${toolbox} ${examples} DESTINATION ${root}/inst)

# Sources only: the modules build against Octave's own mex.h, never the
# stand-in host's.
file(COPY ${module_sources} ${module_headers} ${frame_sources} ${frame_headers} ${core_sources} ${core_headers}
     ${SOURCE_DIR}/cmake/mex.map DESTINATION ${root}/src)
list(JOIN modules " " PKG_MODULES)
set(PKG_FRAME)
foreach(f IN LISTS frame_sources)
  get_filename_component(name ${f} NAME)
  list(APPEND PKG_FRAME ${name})
endforeach()
list(JOIN PKG_FRAME " " PKG_FRAME)
set(PKG_CORE)
foreach(f IN LISTS core_sources)
  get_filename_component(name ${f} NAME)
  list(APPEND PKG_CORE ${name})
endforeach()
list(JOIN PKG_CORE " " PKG_CORE)
list(JOIN core_modules " " PKG_CORE_MODULES)
configure_file(${tmpl}/Makefile.in ${root}/src/Makefile @ONLY)

execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${OUT_DIR}/${pkg}.tar.gz ${pkg}
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not pack ${pkg}.tar.gz")
endif()
file(REMOVE_RECURSE ${stage})

# The MATLAB folder keeps the source tree's layout, which build_modules.m
# expects (modules/, frame/, core/, cmake/mex.map beside it): toolbox/ holds the
# toolbox's functions and lagkit_version, examples/ the demo.
set(ml ${OUT_DIR}/${pkg}-matlab)
file(MAKE_DIRECTORY ${ml}/modules ${ml}/frame ${ml}/core ${ml}/cmake ${ml}/toolbox ${ml}/examples)
file(COPY ${module_sources} ${module_headers} ${help_files} DESTINATION ${ml}/modules)
file(COPY ${frame_sources} ${frame_headers} DESTINATION ${ml}/frame)
file(COPY ${core_sources} ${core_headers} DESTINATION ${ml}/core)
file(COPY ${SOURCE_DIR}/cmake/mex.map DESTINATION ${ml}/cmake)
file(COPY ${toolbox} DESTINATION ${ml}/toolbox)
if(examples)
  file(COPY ${examples} DESTINATION ${ml}/examples)
endif()
file(COPY ${SOURCE_DIR}/build_modules.m ${SOURCE_DIR}/LICENSE DESTINATION ${ml})
configure_file(${tmpl}/lagkit_version.m.in ${ml}/toolbox/lagkit_version.m @ONLY)
configure_file(${tmpl}/INSTALL.md.in ${ml}/INSTALL.md @ONLY)

message(STATUS "Wrote ${OUT_DIR}/${pkg}.tar.gz and ${OUT_DIR}/${pkg}-matlab/")
