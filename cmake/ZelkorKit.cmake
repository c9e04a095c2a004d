# Helpers shared by every target of the project.

# Warnings are errors on our own targets only; third-party headers come in as SYSTEM.
function(zelkor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# zelkor_kit(<Name> [DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...] [TEST_LABELS ...]
#            [SERIAL_TESTS <regex>] [LONG_TESTS <regex>])
#
# Declares the Kit in the current folder: a static library from src/*.cpp with
# include/ as its public headers, and, when tests/ holds sources, one GoogleTest
# executable <Name>Tests whose cases are registered with ctest. Sources are
# globbed so that adding a file needs no edit here. The test executable runs in
# the tests/ folder so fixtures can be found by relative path, and gets the
# environment variable ZELKOR_TEST_DATA pointing at that folder. Cases whose names match
# SERIAL_TESTS compare a live figure of the whole machine with the system's own tool, so
# ctest runs them while none of the other tests runs. Cases whose names match LONG_TESTS
# take tens of seconds: ctest starts them first where it knows no times of an earlier
# run (a fresh clone), so that they do not start last and hold up the end.
function(zelkor_kit name)
  cmake_parse_arguments(K "" "SERIAL_TESTS;LONG_TESTS" "DEPS;PRIVATE_DEPS;TEST_DEPS;TEST_LABELS" ${ARGN})
  file(GLOB_RECURSE kit_sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/src/*.c")
  add_library(${name} STATIC ${kit_sources})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                      PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${K_DEPS} Threads::Threads PRIVATE ${K_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_definitions(${name} PUBLIC ZELKOR_KIT_VERSION="0.1.0")
  zelkor_warnings(${name})

  if(ZELKOR_BUILD_TESTS)
    file(GLOB_RECURSE kit_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(kit_tests)
      add_executable(${name}Tests ${kit_tests})
      target_include_directories(${name}Tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src"
                                                      "${CMAKE_CURRENT_SOURCE_DIR}/tests")
      target_link_libraries(${name}Tests PRIVATE ${name} ${K_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
      zelkor_warnings(${name}Tests)
      gtest_discover_tests(${name}Tests
        TEST_PREFIX "${name}."
        WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/tests"
        DISCOVERY_TIMEOUT 60
        # For a hang: the longest cases take some 80 s beside a loaded build.
        PROPERTIES TIMEOUT 600
                   ENVIRONMENT "ZELKOR_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests")
      # gtest_discover_tests splits every property value at its semicolons, however
      # escaped, so a list of labels would spill into the properties after it. The
      # labels are set instead by a script ctest runs after the discovered tests
      # are declared, over the list of their names that discovery leaves behind.
      set(labels kit ${K_TEST_LABELS})
      set(label_script "${CMAKE_CURRENT_BINARY_DIR}/${name}Tests_labels.cmake")
      file(WRITE "${label_script}"
           "if(${name}Tests_TESTS)\n  set_tests_properties(\${${name}Tests_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
      if(K_SERIAL_TESTS)
        file(APPEND "${label_script}"
             "foreach(test IN LISTS ${name}Tests_TESTS)\n  if(test MATCHES [==[${K_SERIAL_TESTS}]==])\n    set_tests_properties(\${test} PROPERTIES RUN_SERIAL TRUE)\n  endif()\nendforeach()\n")
      endif()
      if(K_LONG_TESTS)
        file(APPEND "${label_script}"
             "foreach(test IN LISTS ${name}Tests_TESTS)\n  if(test MATCHES [==[${K_LONG_TESTS}]==])\n    set_tests_properties(\${test} PROPERTIES COST 60)\n  endif()\nendforeach()\n")
      endif()
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_script}")
    endif()
  endif()
endfunction()
