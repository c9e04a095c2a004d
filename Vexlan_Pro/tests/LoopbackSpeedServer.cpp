// The speed-test library's loopback server, shared with the app's screen tests.
#include "../../NetworkTestKit/tests/LoopbackSpeedServer.cpp"
