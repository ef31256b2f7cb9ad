# The fuzz driver of each module without libFuzzer (replay_main.cpp), and a
# test per module that replays its committed seeds and the inputs of past
# findings (tests/fuzz/findings/<module>/) through it. 64-bit hosts with
# POSIX only, like the fuzzers.
if(NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  # The replay's main and the frame, compiled once for every module.
  add_library(fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
  target_compile_options(fuzz_replay_main PRIVATE ${LAGKIT_FP_FLAGS})
  lagkit_frame_objects(_frame host)
  lagkit_frame_objects(_sys sys)
  foreach(m IN LISTS LAGKIT_BUILT_MODULES)
    if(m STREQUAL "lagkit_track")
      continue()  # a tracker, not a kernel with a model in the driver
    endif()
    add_executable(fuzz_replay_${m} ${PROJECT_SOURCE_DIR}/tests/fuzz/fuzz_module.cpp
      ${PROJECT_SOURCE_DIR}/modules/${m}.cpp)
    target_include_directories(fuzz_replay_${m} PRIVATE ${PROJECT_SOURCE_DIR}/frame
      ${PROJECT_SOURCE_DIR}/host ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(fuzz_replay_${m} PRIVATE ${LAGKIT_FP_FLAGS})
    target_compile_definitions(fuzz_replay_${m} PRIVATE LAGKIT_FUZZ_MODULE="${m}")
    target_link_libraries(fuzz_replay_${m} PRIVATE fuzz_replay_main ${_frame} ${_sys} mx mex)
    if(m IN_LIST LAGKIT_CORE_MODULES)
      target_link_libraries(fuzz_replay_${m} PRIVATE lagkit_core)
    endif()
    add_test(NAME fuzz.replay.${m} COMMAND fuzz_replay_${m}
      ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${m} ${PROJECT_SOURCE_DIR}/tests/fuzz/findings/${m})
    set_tests_properties(fuzz.replay.${m} PROPERTIES ENVIRONMENT "LAGKIT_FUZZ_LARGE_EVERY=1")
  endforeach()
endif()
