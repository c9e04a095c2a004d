# Run by ctest (see ZelkorTestGroups.cmake): lists the cases of a GoogleTest binary and
# declares one test per group of cases of the same suite.
if(NOT EXISTS "${ZELKOR_GROUP_EXECUTABLE}")
  add_test(${ZELKOR_GROUP_PREFIX}NOT_BUILT "${ZELKOR_GROUP_EXECUTABLE}")
  return()
endif()
string(REPLACE "|" ";" group_environment "${ZELKOR_GROUP_ENVIRONMENT}")
string(REPLACE "|" ";" group_labels "${ZELKOR_GROUP_LABELS}")
# The listing runs with the tests' own environment (the app tests need their platform).
foreach(assignment IN LISTS group_environment)
  string(FIND "${assignment}" "=" eq)
  string(SUBSTRING "${assignment}" 0 ${eq} var)
  math(EXPR value_start "${eq} + 1")
  string(SUBSTRING "${assignment}" ${value_start} -1 value)
  set(ENV{${var}} "${value}")
endforeach()
execute_process(
  COMMAND "${ZELKOR_GROUP_EXECUTABLE}" --gtest_list_tests "--gtest_filter=${ZELKOR_GROUP_FILTER}"
  WORKING_DIRECTORY "${ZELKOR_GROUP_DIR}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE listed
  TIMEOUT 120)
if(NOT listed EQUAL 0)
  add_test(${ZELKOR_GROUP_PREFIX}LISTING_FAILED "${ZELKOR_GROUP_EXECUTABLE}" --gtest_list_tests)
  return()
endif()

# A group counts as skipped only when every case in it skipped (gtest's summary then
# passes none and lists the skipped right below); a child process of a case that prints
# a summary of its own does not.
# One pass collects the cases by suite (in the listing's order), the next declares them.
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "${suite}" key)
    list(APPEND suites "${suite}")
    set(cases_${key} "")
  elseif(line MATCHES "^  ([^ ]+)" AND suite)
    list(APPEND cases_${key} "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()

foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  list(LENGTH cases_${key} count)
  # A case of a long suite (a walk through every screen) is an entry of its own: the
  # cases run side by side, and each has the whole hang bound to itself.
  set(size ${ZELKOR_GROUP_SIZE})
  if(ZELKOR_GROUP_LONG_SUITES AND suite MATCHES "${ZELKOR_GROUP_LONG_SUITES}")
    set(size 1)
  endif()
  set(part 0)
  set(group "")
  foreach(full IN LISTS cases_${key} ITEMS ZELKOR_END_OF_SUITE)
    if(NOT full STREQUAL "ZELKOR_END_OF_SUITE")
      list(APPEND group "${full}")
      list(LENGTH group n)
      if(n LESS size)
        continue()
      endif()
    endif()
    if(NOT group)
      continue()
    endif()
    math(EXPR part "${part} + 1")
    set(name "${ZELKOR_GROUP_PREFIX}${suite}")
    if(count GREATER size)
      set(name "${name}#${part}")
    endif()
    list(JOIN group ":" filter)
    add_test("${name}" "${ZELKOR_GROUP_EXECUTABLE}" "--gtest_filter=${filter}" --gtest_color=no)
    # A group of cases that each start a screen costs more than a Kit's single case:
    # without the times of an earlier run (a fresh clone) ctest starts the groups
    # first, so that the longest are not the last to start.
    list(LENGTH group cases)
    if(ZELKOR_GROUP_LONG_SUITES AND suite MATCHES "${ZELKOR_GROUP_LONG_SUITES}")
      set(cases 100)
    endif()
    set_tests_properties("${name}" PROPERTIES
      COST ${cases}
      WORKING_DIRECTORY "${ZELKOR_GROUP_DIR}"
      TIMEOUT ${ZELKOR_GROUP_TIMEOUT}
      LABELS "${group_labels}"
      ENVIRONMENT "${group_environment}"
      SKIP_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\]")
    set(group "")
  endforeach()
endforeach()
