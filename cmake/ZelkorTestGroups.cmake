# zelkor_test_groups(<target> NAME_PREFIX <prefix> [FILTER <gtest filter>] [GROUP_SIZE <n>]
#                    [WORKING_DIRECTORY <dir>] [LONG_SUITES <regex>]
#                    [LABELS ...] [ENVIRONMENT ...])
#
# Registers the GoogleTest cases of <target> with ctest a group at a time instead of a
# process per case: the cases of one suite (at most GROUP_SIZE of them) run in one
# process, so a test binary whose start is expensive (a QApplication, the QML engine and
# its module) pays for it once per group. Each case still sets up and tears down its own
# fixture. The groups are listed when ctest starts, from the binary as it is then.
# Cases of the suites matching LONG_SUITES take a minute or more: each is an entry of its
# own, and where ctest knows no times of an earlier run (a fresh clone) it starts them
# before any other.
set(ZELKOR_TEST_GROUPS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/ZelkorTestGroupsList.cmake")

function(zelkor_test_groups target)
  cmake_parse_arguments(G "" "NAME_PREFIX;FILTER;GROUP_SIZE;WORKING_DIRECTORY;LONG_SUITES" "LABELS;ENVIRONMENT" ${ARGN})
  if(NOT G_GROUP_SIZE)
    set(G_GROUP_SIZE 20)
  endif()
  set(G_TIMEOUT ${ZELKOR_TEST_TIMEOUT})
  if(NOT G_WORKING_DIRECTORY)
    set(G_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT G_FILTER)
    set(G_FILTER "*")
  endif()
  string(MAKE_C_IDENTIFIER "${target}_${G_NAME_PREFIX}_${G_FILTER}" key)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${key}_groups.cmake")
  # Lists are joined with "|" so they survive the trip through the generated script.
  string(REPLACE ";" "|" labels "${G_LABELS}")
  string(REPLACE ";" "|" environment "${G_ENVIRONMENT}")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(ZELKOR_GROUP_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
set(ZELKOR_GROUP_PREFIX [==[${G_NAME_PREFIX}]==])
set(ZELKOR_GROUP_FILTER [==[${G_FILTER}]==])
set(ZELKOR_GROUP_SIZE ${G_GROUP_SIZE})
set(ZELKOR_GROUP_DIR [==[${G_WORKING_DIRECTORY}]==])
set(ZELKOR_GROUP_TIMEOUT ${G_TIMEOUT})
set(ZELKOR_GROUP_LONG_SUITES [==[${G_LONG_SUITES}]==])
set(ZELKOR_GROUP_LABELS [==[${labels}]==])
set(ZELKOR_GROUP_ENVIRONMENT [==[${environment}]==])
include([==[${ZELKOR_TEST_GROUPS_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
