/*
 * Passes one fixed label, "platcore", to the shared temporary folder class.
 */
#pragma once

#include "ZelkorTest/TempDir.hpp"

namespace PlatformTest {

class TempDir : public ZelkorTest::TempDir {
public:
    TempDir() : ZelkorTest::TempDir("platcore") {}
};

}  // namespace PlatformTest
