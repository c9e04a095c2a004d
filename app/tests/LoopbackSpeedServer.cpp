// The speed-test library's loopback server, shared with the app's screen tests.
#include "../../network-test-kit/tests/LoopbackSpeedServer.cpp"
