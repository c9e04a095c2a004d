/*
 * Decides before the GUI starts whether Qt Quick should draw with its software renderer. A child
 * process creates an OpenGL context and reports one tagged line; the parent parses it, turns it
 * into a choice with a reason, and applies the choice only when it is software. A backend named in
 * the environment skips the probe, and an unusable answer leaves Qt's default in place.
 */
#include "RenderingSetup.hpp"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <Platform/ChildProbe.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <string>

namespace ZelkorPro::RenderingSetup {

namespace {

constexpr auto probeTimeout = std::chrono::seconds(5);

bool containsIgnoringCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               // std::tolower is undefined for negative values, which a plain char may hold, hence
               // the casts.
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

// In the child: the renderer of a context made current on an offscreen surface, as
// "R <renderer>", or "F <why there is none>".
std::string probeLine(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QOpenGLContext context;
    if (!context.create()) return "F no OpenGL context could be created";
    QOffscreenSurface surface;
    // The surface takes the format the created context really has, because makeCurrent needs the
    // two to be compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return "F no OpenGL context could be made current";
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    if (!renderer || *renderer == '\0') return "F the OpenGL context names no renderer";
    // Copies the name into a string while the context that owns the text still exists.
    return std::string("R ") + renderer;
}

}  // namespace

bool isSoftwareRenderer(std::string_view renderer) {
    static constexpr std::array<std::string_view, 5> cpuRasterisers{"llvmpipe", "softpipe", "swrast",
                                                                    "software rasterizer", "lavapipe"};
    return std::any_of(cpuRasterisers.begin(), cpuRasterisers.end(),
                       [&](std::string_view name) { return containsIgnoringCase(renderer, name); });
}

Choice choiceFor(const QString& renderer, const QString& failure) {
    // An empty renderer means the probe got no context, so the failure text becomes the reason.
    if (renderer.isEmpty()) return {true, failure};
    if (isSoftwareRenderer(renderer.toStdString())) return {true, QStringLiteral("OpenGL draws on the CPU (%1)").arg(renderer)};
    return {false, QStringLiteral("hardware OpenGL (%1)").arg(renderer)};
}

Choice chooseSceneGraphBackend(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) {
        return {false, QStringLiteral("the backend named in the environment")};
    }
    const std::string line = Platform::firstLineFromChild([&] { return probeLine(argc, argv); },
                                                          std::chrono::duration_cast<std::chrono::milliseconds>(probeTimeout));
    // A usable line has a tag letter and a separator before its text: "R llvmpipe" yields tag R
    // and, from index 2, "llvmpipe".
    if (line.size() < 2 || (line[0] != 'R' && line[0] != 'F')) {
        return {false, QStringLiteral("the OpenGL probe gave no answer; Qt chooses")};
    }
    const QString text = QString::fromUtf8(line.substr(2));
    const Choice choice = line[0] == 'R' ? choiceFor(text, {}) : choiceFor({}, text);
    // Qt requires the graphics API to be set before the first QQuickWindow is constructed.
    if (choice.software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return choice;
}

}  // namespace ZelkorPro::RenderingSetup
