# What a release is made of: lagkit_version.m, the install rules and the dist
# target. The version is the one given to project(); nothing else states it.
set(LAGKIT_VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/lagkit_version.m.in
               ${LAGKIT_OCTAVE_DIR}/lagkit_version.m @ONLY)

# make install: the Octave module files, each with its help file beside it,
# lagkit_version.m, the toolbox functions and the examples, all in one folder
# to add to Octave's path.
set(LAGKIT_INSTALL_OCTAVEDIR lib/lagkit/octave CACHE STRING
    "Folder under the install prefix for the Octave module files and .m files")
if(LAGKIT_OCTAVE_INCLUDE_DIRS)
  foreach(m IN LISTS LAGKIT_MODULES)
    install(TARGETS ${m}_octave LIBRARY DESTINATION ${LAGKIT_INSTALL_OCTAVEDIR})
    install(FILES ${PROJECT_SOURCE_DIR}/modules/${m}.m DESTINATION ${LAGKIT_INSTALL_OCTAVEDIR})
  endforeach()
endif()
file(GLOB _lagkit_examples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/toolbox/*.m
     ${PROJECT_SOURCE_DIR}/examples/*.m)
install(FILES ${LAGKIT_OCTAVE_DIR}/lagkit_version.m ${_lagkit_examples}
        DESTINATION ${LAGKIT_INSTALL_OCTAVEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION share/doc/lagkit)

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
