#pragma once

#include <string>

namespace NetworkTestKit::Testing {

/// Moves the calling thread into a network namespace of its own whose loopback interface
/// is a link of `rate` (tc's notation, "1mbit") with Ethernet-sized frames and a queue of
/// two of them; the reason when the kernel refuses, else empty. The namespace belongs to
/// the thread (and the threads it starts) and is gone once they have ended.
std::string enterShapedNamespace(const std::string& rate);

}  // namespace NetworkTestKit::Testing
