# Platform suffix of module files built for the stand-in host.
if(WIN32)
  set(LAGKIT_MEX_SUFFIX ".mexw32")
elseif(APPLE)
  # One architecture per build: PowerPC, 32-bit Intel or 64-bit Intel.
  set(_arch ${CMAKE_OSX_ARCHITECTURES})
  if(NOT _arch)
    set(_arch ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  if(_arch MATCHES "^ppc|^powerpc")
    set(LAGKIT_MEX_SUFFIX ".mexmac")
  elseif(_arch MATCHES "^i.86$")
    set(LAGKIT_MEX_SUFFIX ".mexmaci")
  else()
    set(LAGKIT_MEX_SUFFIX ".mexmaci64")
  endif()
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(LAGKIT_MEX_SUFFIX ".mexglx")
else()
  set(LAGKIT_MEX_SUFFIX ".mexa64")
endif()

set(LAGKIT_MODULE_DIR ${CMAKE_BINARY_DIR}/mex)
set(LAGKIT_OCTAVE_DIR ${CMAKE_BINARY_DIR}/octave)
set(LAGKIT_EXPORT_MAP ${CMAKE_CURRENT_LIST_DIR}/mex.map)
# What make demo and make install build: every Octave module file.
add_custom_target(octave_modules)

# The modules that have a file for this platform: multibox has no Windows
# build. On Windows, the modules in LAGKIT_OLDER_DLL_MODULES also get the
# older host generation's <name>.dll.
set(LAGKIT_BUILT_MODULES ${LAGKIT_MODULES})
if(WIN32)
  list(REMOVE_ITEM LAGKIT_BUILT_MODULES multibox)
endif()
if(NOT DEFINED LAGKIT_OLDER_DLL_MODULES)
  set(LAGKIT_OLDER_DLL_MODULES dippick2)
endif()
if(WIN32)
  enable_language(RC)
endif()

# Flags every module and the frame are compiled with: results follow the
# stated operation order on every build (no fused multiply-add, SSE2 doubles
# on 32-bit x86).
set(LAGKIT_FP_FLAGS -ffp-contract=off)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "i.86|x86|AMD64|x86_64")
  list(APPEND LAGKIT_FP_FLAGS -msse2 -mfpmath=sse)
endif()

# The frame's objects, each compiled once in a build and linked into every
# file that needs it (sets <out> to the object library): kind sys is
# sys.cpp, which includes no host header; sys_noavx2 and sys_nosimd the
# same without the AVX2 paths or without any vector path; host and octave
# are frame.cpp against the stand-in host's mex.h or Octave's.
function(lagkit_frame_objects out kind)
  set(target lagkit_frame_${kind})
  if(NOT TARGET ${target})
    if(kind MATCHES "^sys")
      add_library(${target} OBJECT ${PROJECT_SOURCE_DIR}/frame/sys.cpp)
      if(kind STREQUAL "sys_noavx2")
        target_compile_definitions(${target} PRIVATE LAGKIT_NO_AVX2)
      elseif(kind STREQUAL "sys_nosimd")
        target_compile_definitions(${target} PRIVATE LAGKIT_NO_SIMD)
      endif()
    else()
      add_library(${target} OBJECT ${PROJECT_SOURCE_DIR}/frame/frame.cpp)
      if(kind STREQUAL "host")
        target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/host)
      else()
        target_include_directories(${target} SYSTEM PRIVATE ${LAGKIT_OCTAVE_INCLUDE_DIRS})
      endif()
    endif()
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/frame)
    target_compile_options(${target} PRIVATE ${LAGKIT_FP_FLAGS})
  endif()
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# Makes the module file(s) of one module from modules/<name>.cpp and the frame:
# <name><suffix> for the stand-in host (when LAGKIT_HOST_FILES is on), and
# <name>.mex for Octave when Octave's headers were found, with the help text
# <name>.m copied beside it; the target octave_modules builds all of these.
# The modules in LAGKIT_CORE_MODULES link the tracker's core.
#
# lagkit_add_module(<name> ENGINE): a module over the file engine
# (core/engine.h, libsndfile): built for Octave only, linking lagkit_engine,
# and only where the engine is built (not in the cross builds); the stand-in
# host lacks the host functions these gateways use.
function(lagkit_add_module name)
  cmake_parse_arguments(ARG "ENGINE" "" "" ${ARGN})
  set(src ${PROJECT_SOURCE_DIR}/modules/${name}.cpp)
  if(ARG_ENGINE)
    if(NOT TARGET lagkit_engine OR NOT LAGKIT_OCTAVE_INCLUDE_DIRS)
      return()
    endif()
    lagkit_frame_objects(_frame octave)
    add_library(${name}_octave MODULE ${src})
    target_include_directories(${name}_octave PRIVATE ${PROJECT_SOURCE_DIR}/frame)
    target_include_directories(${name}_octave SYSTEM PRIVATE ${LAGKIT_OCTAVE_INCLUDE_DIRS})
    target_compile_options(${name}_octave PRIVATE ${LAGKIT_FP_FLAGS})
    target_link_libraries(${name}_octave PRIVATE ${_frame} lagkit_engine)
    target_link_options(${name}_octave PRIVATE -Wl,--version-script=${LAGKIT_EXPORT_MAP} -Wl,--as-needed)
    set_target_properties(${name}_octave PROPERTIES
      PREFIX "" SUFFIX ".mex" OUTPUT_NAME ${name}
      LIBRARY_OUTPUT_DIRECTORY ${LAGKIT_OCTAVE_DIR})
    add_custom_command(TARGET ${name}_octave POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different
              ${PROJECT_SOURCE_DIR}/modules/${name}.m ${LAGKIT_OCTAVE_DIR}/${name}.m)
    add_dependencies(octave_modules ${name}_octave)
    return()
  endif()

  if(LAGKIT_HOST_FILES)
    lagkit_frame_objects(_frame host)
    lagkit_frame_objects(_sys sys)
    add_library(${name}_mex MODULE ${src})
    target_include_directories(${name}_mex PRIVATE ${PROJECT_SOURCE_DIR}/frame ${PROJECT_SOURCE_DIR}/host)
    target_compile_options(${name}_mex PRIVATE ${LAGKIT_FP_FLAGS})
    target_link_libraries(${name}_mex PRIVATE ${_frame} ${_sys} mx mex)
    if(name IN_LIST LAGKIT_CORE_MODULES)
      target_link_libraries(${name}_mex PRIVATE lagkit_core)
    endif()
    set_target_properties(${name}_mex PROPERTIES
      PREFIX "" SUFFIX ${LAGKIT_MEX_SUFFIX} OUTPUT_NAME ${name}
      LIBRARY_OUTPUT_DIRECTORY ${LAGKIT_MODULE_DIR})
    # What a user of this platform gets (make platforms): the module file and its
    # help text; not part of a plain install.
    install(TARGETS ${name}_mex LIBRARY DESTINATION . COMPONENT platform_files EXCLUDE_FROM_ALL)
    install(FILES ${PROJECT_SOURCE_DIR}/modules/${name}.m DESTINATION .
            COMPONENT platform_files EXCLUDE_FROM_ALL)
    if(WIN32)
      # The export directory carries the file's name and mexFunction alone.
      file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/exports/${name}.def
        CONTENT "LIBRARY \"${name}${LAGKIT_MEX_SUFFIX}\"\nEXPORTS\n  mexFunction\n")
      target_sources(${name}_mex PRIVATE ${CMAKE_BINARY_DIR}/exports/${name}.def)
      if(name IN_LIST LAGKIT_OLDER_DLL_MODULES)
        lagkit_add_older_dll(${name})
      endif()
    elseif(APPLE)
      # mexVersion only where the platform has a version text.
      if(LAGKIT_MEX_SUFFIX STREQUAL ".mexmaci64")
        set(_list ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mexmaci64.exports)
      else()
        set(_list ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/mexmac.exports)
      endif()
      target_link_options(${name}_mex PRIVATE -Wl,-exported_symbols_list,${_list})
    else()
      target_link_options(${name}_mex PRIVATE
        -Wl,--version-script=${LAGKIT_EXPORT_MAP} -Wl,--no-undefined -Wl,--as-needed)
    endif()
  endif()

  if(LAGKIT_OCTAVE_INCLUDE_DIRS)
    lagkit_frame_objects(_frame octave)
    lagkit_frame_objects(_sys sys)
    add_library(${name}_octave MODULE ${src})
    target_include_directories(${name}_octave PRIVATE ${PROJECT_SOURCE_DIR}/frame)
    target_include_directories(${name}_octave SYSTEM PRIVATE ${LAGKIT_OCTAVE_INCLUDE_DIRS})
    target_compile_options(${name}_octave PRIVATE ${LAGKIT_FP_FLAGS})
    target_link_libraries(${name}_octave PRIVATE ${_frame} ${_sys})
    if(name IN_LIST LAGKIT_CORE_MODULES)
      target_link_libraries(${name}_octave PRIVATE lagkit_core)
    endif()
    if(NOT APPLE)
      target_link_options(${name}_octave PRIVATE
        -Wl,--version-script=${LAGKIT_EXPORT_MAP} -Wl,--as-needed)
    endif()
    set_target_properties(${name}_octave PROPERTIES
      PREFIX "" SUFFIX ".mex" OUTPUT_NAME ${name}
      LIBRARY_OUTPUT_DIRECTORY ${LAGKIT_OCTAVE_DIR})
    add_custom_command(TARGET ${name}_octave POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different
              ${PROJECT_SOURCE_DIR}/modules/${name}.m ${LAGKIT_OCTAVE_DIR}/${name}.m)
    add_dependencies(octave_modules ${name}_octave)
  endif()
endfunction()

# The older 32-bit Windows build of a module: <name>.dll, exporting the entry
# under the name _mexFunction (the underscore is part of the name) and holding
# the older host's version strings in a string-table resource.
function(lagkit_add_older_dll name)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/exports/${name}_dll.def
    CONTENT "LIBRARY \"${name}.dll\"\nEXPORTS\n  _mexFunction = mexFunction\n")
  lagkit_frame_objects(_frame host)
  lagkit_frame_objects(_sys sys)
  add_library(${name}_dll MODULE ${PROJECT_SOURCE_DIR}/modules/${name}.cpp
    ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/older_dll.rc ${CMAKE_BINARY_DIR}/exports/${name}_dll.def)
  target_include_directories(${name}_dll PRIVATE ${PROJECT_SOURCE_DIR}/frame ${PROJECT_SOURCE_DIR}/host)
  target_compile_options(${name}_dll PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${LAGKIT_FP_FLAGS}>)
  target_link_libraries(${name}_dll PRIVATE ${_frame} ${_sys} mx mex)
  set_target_properties(${name}_dll PROPERTIES
    PREFIX "" SUFFIX ".dll" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${LAGKIT_MODULE_DIR})
  install(TARGETS ${name}_dll LIBRARY DESTINATION . COMPONENT platform_older_dll EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/modules/${name}.m DESTINATION .
          COMPONENT platform_older_dll EXCLUDE_FROM_ALL)
endfunction()
