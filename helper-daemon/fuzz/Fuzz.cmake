# A libFuzzer target for the frame splitter and the command/state/journal
# decoders. libFuzzer needs clang; the rest of the project may be built with gcc,
# so the fuzzer is compiled by clang++ directly from the few (dependency-free)
# sources it needs. Its test runs it for a bounded time.
option(ZELKOR_BUILD_FUZZERS "Build and run the helper decoder fuzzer (needs clang++ with libFuzzer)" ON)
if(NOT ZELKOR_BUILD_FUZZERS)
  return()
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(ZELKOR_FUZZ_CXX "${CMAKE_CXX_COMPILER}")
else()
  find_program(ZELKOR_FUZZ_CXX NAMES clang++ clang++-14)
endif()
if(NOT ZELKOR_FUZZ_CXX)
  message(STATUS "clang++ not found: the helper decoder fuzzer is not built")
  return()
endif()

set(kit "${PROJECT_SOURCE_DIR}/privileged-helper-kit")
set(fuzz_sources
  "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/HelperDecoderFuzzer.cpp"
  "${PROJECT_SOURCE_DIR}/platform/helper/src/HelperWire.cpp"
  "${PROJECT_SOURCE_DIR}/base-kit/src/Utf8Sanitize.cpp"
  "${kit}/src/PrivilegedCommand.cpp"
  "${kit}/src/HelperState.cpp"
  "${kit}/src/RestoreJournal.cpp"
  "${kit}/src/FanMode.cpp"
  "${kit}/src/BatteryCareLevel.cpp")
get_target_property(json_includes nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
set(include_flags -I${PROJECT_SOURCE_DIR}/base-kit/include -I${kit}/include -I${kit}/src)
file(GLOB platform_includes LIST_DIRECTORIES true "${PROJECT_SOURCE_DIR}/platform/*/include")
foreach(dir IN LISTS platform_includes)
  list(APPEND include_flags -I${dir})
endforeach()
foreach(dir IN LISTS json_includes)
  # Naming the compiler's own include folder again would break #include_next.
  if(NOT dir STREQUAL "/usr/include")
    list(APPEND include_flags -isystem ${dir})
  endif()
endforeach()
set(fuzzer "${CMAKE_CURRENT_BINARY_DIR}/fuzz/helper-decoder-fuzzer")
add_custom_command(OUTPUT "${fuzzer}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/fuzz"
  COMMAND "${ZELKOR_FUZZ_CXX}" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
          -fno-sanitize-recover=undefined ${include_flags} ${fuzz_sources} -o "${fuzzer}"
  DEPENDS ${fuzz_sources}
  COMMENT "Building the helper decoder fuzzer with clang"
  VERBATIM)
add_custom_target(helper-decoder-fuzzer ALL DEPENDS "${fuzzer}")

# New inputs go to the build tree; the checked-in seeds are only read.
set(work_corpus "${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus")
file(MAKE_DIRECTORY "${work_corpus}")
add_test(NAME HelperDecoderFuzzer
  COMMAND "${fuzzer}" -max_total_time=20 -timeout=5 -rss_limit_mb=1024 -print_final_stats=1
          -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/ "${work_corpus}" "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus"
  WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
set_tests_properties(HelperDecoderFuzzer PROPERTIES LABELS "fuzz;slow" TIMEOUT ${ZELKOR_TEST_TIMEOUT} COST 20)
