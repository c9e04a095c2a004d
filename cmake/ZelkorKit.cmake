# Helpers shared by every target of the project.

# Warnings are errors on our own targets only; third-party headers come in as SYSTEM.
function(zelkor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# zelkor_kit(<Name> [DEPS ...] [PRIVATE_DEPS ...] [TEST_DEPS ...] [TEST_LABELS ...]
#            [SERIAL_TESTS <regex>] [LONG_TESTS <regex>] [AREAS <folder>...])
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
# With AREAS the Kit's folder holds one subfolder per area, each laid out as above
# (include/, src/, tests/); they still make one library and one test executable, whose
# tests then run in the Kit's folder, which ZELKOR_TEST_DATA names. A subfolder with an
# include/ or src/ that AREAS does not list stops the configuration.
function(zelkor_kit name)
  cmake_parse_arguments(K "" "SERIAL_TESTS;LONG_TESTS" "DEPS;PRIVATE_DEPS;TEST_DEPS;TEST_LABELS;AREAS" ${ARGN})
  set(roots "${CMAKE_CURRENT_SOURCE_DIR}")
  set(test_dir "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  if(K_AREAS)
    set(roots "")
    foreach(area IN LISTS K_AREAS)
      list(APPEND roots "${CMAKE_CURRENT_SOURCE_DIR}/${area}")
    endforeach()
    set(test_dir "${CMAKE_CURRENT_SOURCE_DIR}")
    file(GLOB found LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
    foreach(folder IN LISTS found)
      if(NOT folder IN_LIST K_AREAS AND (IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/src"
                                         OR IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/include"))
        message(FATAL_ERROR "${name}: the folder ${folder}/ is not one of its AREAS")
      endif()
    endforeach()
  endif()
  set(source_globs "")
  set(include_dirs "")
  set(src_dirs "")
  set(test_globs "")
  set(test_dirs "")
  foreach(root IN LISTS roots)
    list(APPEND source_globs "${root}/src/*.cpp" "${root}/src/*.c")
    list(APPEND include_dirs "${root}/include")
    list(APPEND src_dirs "${root}/src")
    list(APPEND test_globs "${root}/tests/*.cpp")
    list(APPEND test_dirs "${root}/tests")
  endforeach()
  file(GLOB_RECURSE kit_sources CONFIGURE_DEPENDS ${source_globs})
  add_library(${name} STATIC ${kit_sources})
  target_include_directories(${name} PUBLIC ${include_dirs} PRIVATE ${src_dirs})
  target_link_libraries(${name} PUBLIC ${K_DEPS} Threads::Threads PRIVATE ${K_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_definitions(${name} PUBLIC ZELKOR_KIT_VERSION="0.1.0")
  zelkor_warnings(${name})

  if(ZELKOR_BUILD_TESTS)
    file(GLOB_RECURSE kit_tests CONFIGURE_DEPENDS ${test_globs})
    if(kit_tests)
      add_executable(${name}Tests ${kit_tests})
      target_include_directories(${name}Tests PRIVATE ${src_dirs} ${test_dirs})
      target_link_libraries(${name}Tests PRIVATE ${name} ${K_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
      zelkor_warnings(${name}Tests)
      gtest_discover_tests(${name}Tests
        TEST_PREFIX "${name}."
        WORKING_DIRECTORY "${test_dir}"
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${ZELKOR_TEST_TIMEOUT}
                   ENVIRONMENT "ZELKOR_TEST_DATA=${test_dir}")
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
