# The daemon binary driven from outside: a probe client standing in for the
# application, and tests that start zelkor-pro-helper (directly and under
# systemd-socket-activate), verify the units and stage the installer.
add_executable(zelkor-helper-probe "${CMAKE_CURRENT_SOURCE_DIR}/integration/probe.cpp")
target_link_libraries(zelkor-helper-probe PRIVATE Platform)
zelkor_warnings(zelkor-helper-probe)

add_executable(HelperDaemonIntegrationTests "${CMAKE_CURRENT_SOURCE_DIR}/integration/DaemonIntegrationTests.cpp")
target_link_libraries(HelperDaemonIntegrationTests PRIVATE PrivilegedHelperKit CommandKit Platform
                      GTest::gtest GTest::gtest_main)
target_compile_definitions(HelperDaemonIntegrationTests PRIVATE
  ZELKOR_HELPER_DAEMON="$<TARGET_FILE:zelkor-pro-helper>"
  ZELKOR_HELPER_PROBE="$<TARGET_FILE:zelkor-helper-probe>"
  ZELKOR_HELPER_BUILD_DIR="${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(HelperDaemonIntegrationTests zelkor-pro-helper zelkor-helper-probe)
zelkor_warnings(HelperDaemonIntegrationTests)
gtest_discover_tests(HelperDaemonIntegrationTests
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS slow TIMEOUT 120)
