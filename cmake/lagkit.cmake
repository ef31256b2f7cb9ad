# Platform suffix of module files built for the stand-in host.
if(WIN32)
  set(LAGKIT_MEX_SUFFIX ".mexw32")
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(LAGKIT_MEX_SUFFIX ".mexglx")
else()
  set(LAGKIT_MEX_SUFFIX ".mexa64")
endif()

set(LAGKIT_MODULE_DIR ${CMAKE_BINARY_DIR}/mex)
set(LAGKIT_OCTAVE_DIR ${CMAKE_BINARY_DIR}/octave)
set(LAGKIT_EXPORT_MAP ${CMAKE_CURRENT_LIST_DIR}/mex.map)

# Flags every module and the frame are compiled with: results follow the
# stated operation order on every build (no fused multiply-add, SSE2 doubles
# on 32-bit x86).
set(LAGKIT_FP_FLAGS -ffp-contract=off)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "i.86|x86|AMD64|x86_64")
  list(APPEND LAGKIT_FP_FLAGS -msse2 -mfpmath=sse)
endif()

# Makes the module file(s) of one module from modules/<name>.cpp and the frame:
# <name><suffix> for the stand-in host, and <name>.mex for Octave when Octave's
# headers were found, with the help text <name>.m copied beside it.
function(lagkit_add_module name)
  set(src ${PROJECT_SOURCE_DIR}/modules/${name}.cpp)

  add_library(${name}_mex MODULE ${src} ${PROJECT_SOURCE_DIR}/frame/frame.cpp)
  target_include_directories(${name}_mex PRIVATE ${PROJECT_SOURCE_DIR}/frame ${PROJECT_SOURCE_DIR}/host)
  target_compile_options(${name}_mex PRIVATE ${LAGKIT_FP_FLAGS})
  target_link_libraries(${name}_mex PRIVATE mx mex)
  set_target_properties(${name}_mex PROPERTIES
    PREFIX "" SUFFIX ${LAGKIT_MEX_SUFFIX} OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${LAGKIT_MODULE_DIR})
  if(NOT WIN32 AND NOT APPLE)
    target_link_options(${name}_mex PRIVATE
      -Wl,--version-script=${LAGKIT_EXPORT_MAP} -Wl,--no-undefined -Wl,--as-needed)
  endif()

  if(LAGKIT_OCTAVE_INCLUDE_DIRS)
    add_library(${name}_octave MODULE ${src} ${PROJECT_SOURCE_DIR}/frame/frame.cpp)
    target_include_directories(${name}_octave PRIVATE ${PROJECT_SOURCE_DIR}/frame)
    target_include_directories(${name}_octave SYSTEM PRIVATE ${LAGKIT_OCTAVE_INCLUDE_DIRS})
    target_compile_options(${name}_octave PRIVATE ${LAGKIT_FP_FLAGS})
    target_link_options(${name}_octave PRIVATE
      -Wl,--version-script=${LAGKIT_EXPORT_MAP} -Wl,--as-needed)
    set_target_properties(${name}_octave PROPERTIES
      PREFIX "" SUFFIX ".mex" OUTPUT_NAME ${name}
      LIBRARY_OUTPUT_DIRECTORY ${LAGKIT_OCTAVE_DIR})
    add_custom_command(TARGET ${name}_octave POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different
              ${PROJECT_SOURCE_DIR}/modules/${name}.m ${LAGKIT_OCTAVE_DIR}/${name}.m)
  endif()
endfunction()
