#pragma once

#include <QString>

#include <string_view>

namespace ZelkorPro::RenderingSetup {

/// True when an OpenGL renderer string names a rasteriser that draws on the CPU:
/// Mesa's llvmpipe, softpipe and swrast ("Software Rasterizer") and lavapipe.
/// Case-insensitive; an empty string is not one.
bool isSoftwareRenderer(std::string_view renderer);

/// What the start-up chose and why, for the log.
struct Choice {
    bool software = false;
    QString reason;
};

/// The choice for what a probe of the platform's OpenGL found: the renderer string of
/// a context made current, or none (`failure` says why). No context at all, or a CPU
/// rasteriser, is software; a hardware renderer keeps OpenGL. Pure.
Choice choiceFor(const QString& renderer, const QString& failure);

/// Picks Qt Quick's scene graph backend. Where the only OpenGL is a CPU rasteriser
/// (every VM without 3D, Xvfb, machines without a GPU driver), Qt Quick's own software
/// renderer draws the same screens for a fraction of the CPU time and memory, since
/// llvmpipe redraws whole frames on threads of its own; where the platform offers no
/// OpenGL at all, it is the only choice. Hardware OpenGL is kept. A backend the user
/// named (QT_QUICK_BACKEND, QSG_RHI_BACKEND) is left alone.
///
/// The probe runs in a short-lived child process, so that a CPU rasteriser's code
/// (LLVM, tens of MiB) and threads never enter this one: call it in main() before the
/// QApplication exists and before any thread starts; `argc`/`argv` are handed to the
/// child's QGuiApplication. A child that gives no answer within a few seconds leaves
/// Qt's own default.
Choice chooseSceneGraphBackend(int argc, char** argv);

}  // namespace ZelkorPro::RenderingSetup
