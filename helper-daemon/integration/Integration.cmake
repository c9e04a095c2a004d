# The daemon binary driven from outside: a probe client standing in for the
# application, and tests that start zelkor-pro-helper (directly and under
# systemd-socket-activate), verify the units and stage the installer.
add_executable(zelkor-helper-probe "${CMAKE_CURRENT_SOURCE_DIR}/integration/probe.cpp")
target_link_libraries(zelkor-helper-probe PRIVATE Platform)
zelkor_warnings(zelkor-helper-probe)

# The daemon once more, built as if the install prefix were a folder of the build
# tree, so a test can install a program at the trusted path and run the daemon
# with its own defaults.
add_executable(zelkor-pro-helper-staged main.cpp)
target_link_libraries(zelkor-pro-helper-staged PRIVATE HelperDaemon)
target_compile_definitions(zelkor-pro-helper-staged PRIVATE
  ZELKOR_APP_INSTALL_PATH="${CMAKE_CURRENT_BINARY_DIR}/staged-prefix/bin/zelkor-pro")
zelkor_warnings(zelkor-pro-helper-staged)

add_executable(HelperDaemonIntegrationTests "${CMAKE_CURRENT_SOURCE_DIR}/integration/DaemonIntegrationTests.cpp"
                                            "${CMAKE_CURRENT_SOURCE_DIR}/integration/InstallerTests.cpp")
target_link_libraries(HelperDaemonIntegrationTests PRIVATE PrivilegedHelperKit CommandKit Platform ZelkorTestSupport
                      GTest::gtest GTest::gtest_main)
target_compile_definitions(HelperDaemonIntegrationTests PRIVATE
  ZELKOR_HELPER_DAEMON="$<TARGET_FILE:zelkor-pro-helper>"
  ZELKOR_HELPER_PROBE="$<TARGET_FILE:zelkor-helper-probe>"
  ZELKOR_HELPER_BUILD_DIR="${CMAKE_CURRENT_BINARY_DIR}"
  ZELKOR_HELPER_STAGED_DAEMON="$<TARGET_FILE:zelkor-pro-helper-staged>"
  ZELKOR_HELPER_SYSTEM_PATH="${ZELKOR_HELPER_SYSTEM_PATH}"
  ZELKOR_BUILD_ROOT="${CMAKE_BINARY_DIR}"
  ZELKOR_CMAKE_COMMAND="${CMAKE_COMMAND}"
  ZELKOR_APP_BUILT=$<BOOL:${ZELKOR_BUILD_APP}>)
add_dependencies(HelperDaemonIntegrationTests zelkor-pro-helper zelkor-pro-helper-staged zelkor-helper-probe)
zelkor_warnings(HelperDaemonIntegrationTests)
# The bound is for a hang, not for speed: the longest case (150 daemon restarts under
# kill -9) takes 30 s beside a loaded build and 71 s sanitized on a quiet machine, and
# several times that on a loaded two-core one.
gtest_discover_tests(HelperDaemonIntegrationTests
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS slow TIMEOUT ${ZELKOR_TEST_TIMEOUT} COST 30)
