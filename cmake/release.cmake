# What a release is made of: lagkit_version.m, the install rules and the dist
# target. The version is the one given to project(); nothing else states it.
set(LAGKIT_VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/lagkit_version.m.in
               ${LAGKIT_OCTAVE_DIR}/lagkit_version.m @ONLY)

# make install: the Octave module files, each with its help file beside it,
# into one folder (MEXDIR); lagkit_version.m, the toolbox functions and the
# examples into another (MDIR, by default the same); README and LICENSE into
# DOCDIR. cmake/install.cmake does the copying and keeps a manifest, from
# which make uninstall removes exactly what was installed. The build folder
# tells it what to take.
set(LAGKIT_INSTALL_OCTAVEDIR lib/lagkit/octave CACHE STRING
    "Folder under the install prefix for the Octave module files and .m files")
set(LAGKIT_INSTALL_INFO ${CMAKE_BINARY_DIR}/lagkit_install_info.cmake)
file(CONFIGURE OUTPUT ${LAGKIT_INSTALL_INFO} CONTENT [[
set(LAGKIT_SOURCE_DIR "@PROJECT_SOURCE_DIR@")
set(LAGKIT_OCTAVE_DIR "@LAGKIT_OCTAVE_DIR@")
set(LAGKIT_INSTALL_MODULES "@LAGKIT_BUILT_MODULES@")
set(LAGKIT_HAVE_OCTAVE_FILES "@LAGKIT_OCTAVE_INCLUDE_DIRS@")
]] @ONLY)
# cmake --install <build> [--prefix P] does the same with the default folders.
install(CODE "
  set(LAGKIT_BUILD_INFO \"${LAGKIT_INSTALL_INFO}\")
  set(MEXDIR \"\${CMAKE_INSTALL_PREFIX}/${LAGKIT_INSTALL_OCTAVEDIR}\")
  set(MDIR \"\${MEXDIR}\")
  set(DOCDIR \"\${CMAKE_INSTALL_PREFIX}/share/doc/lagkit\")
  set(BINDIR \"\${CMAKE_INSTALL_PREFIX}/bin\")
  set(ACTION install)
  include(\"${PROJECT_SOURCE_DIR}/cmake/install.cmake\")")

# make dist: the Octave package and the MATLAB folder.
set(LAGKIT_DIST_DIR ${PROJECT_SOURCE_DIR}/dist CACHE PATH "Where make dist writes")
# lagkit_dist_command(<var> <out dir>): the command that writes them there.
function(lagkit_dist_command var out)
  set(${var} ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DLAGKIT_VERSION=${LAGKIT_VERSION} -DOUT_DIR=${out}
      -P ${PROJECT_SOURCE_DIR}/cmake/dist.cmake PARENT_SCOPE)
endfunction()
lagkit_dist_command(_dist_cmd ${LAGKIT_DIST_DIR})
add_custom_target(dist COMMAND ${_dist_cmd} VERBATIM)
