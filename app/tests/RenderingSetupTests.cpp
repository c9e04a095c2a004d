// Which scene graph backend the application draws with: a CPU rasteriser's OpenGL, or
// none at all, means Qt Quick's software renderer; a GPU's OpenGL is kept.
#include <gtest/gtest.h>

#include "RenderingSetup.hpp"

using namespace ZelkorPro;

TEST(RenderingSetup, CpuRasterisersAndMissingOpenGLChooseTheSoftwareRenderer) {
    struct Case {
        const char* renderer;
        const char* failure;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "", true},
        {"LLVMPIPE (LLVM 11.0.1, 128 bits)", "", true},
        {"softpipe", "", true},
        {"Software Rasterizer", "", true},
        {"Mesa DRI swrast", "", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", "", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", "", false},
        {"virgl (Intel(R) Iris(R) Xe Graphics)", "", false},
        {"", "no OpenGL context could be created", true},
    };
    for (const Case& c : cases) {
        const RenderingSetup::Choice choice =
            RenderingSetup::choiceFor(QString::fromUtf8(c.renderer), QString::fromUtf8(c.failure));
        EXPECT_EQ(choice.software, c.software) << c.renderer << " / " << c.failure;
        EXPECT_FALSE(choice.reason.isEmpty()) << c.renderer;
    }
    // An AMD renderer names LLVM too; only the rasteriser's own name counts.
    EXPECT_FALSE(RenderingSetup::isSoftwareRenderer("AMD Radeon (radeonsi, LLVM 15.0.6)"));
    EXPECT_FALSE(RenderingSetup::isSoftwareRenderer(""));
}
