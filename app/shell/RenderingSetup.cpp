#include "RenderingSetup.hpp"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ZelkorPro::RenderingSetup {

namespace {

constexpr auto probeTimeout = std::chrono::seconds(5);

bool containsIgnoringCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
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
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return "F no OpenGL context could be made current";
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    if (!renderer || *renderer == '\0') return "F the OpenGL context names no renderer";
    return std::string("R ") + renderer;
}

// Runs the probe in a child and returns its line; empty when it gave none in time.
std::string probeInChild(int argc, char** argv) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (child == 0) {
        ::close(fds[0]);
        const std::string line = probeLine(argc, argv) + "\n";
        [[maybe_unused]] const auto written = ::write(fds[1], line.data(), line.size());
        // Nothing of the parent's (its files, its atexit handlers) is the child's to finish.
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + probeTimeout;
    while (line.find('\n') == std::string::npos && line.size() < 4096) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd wait{fds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[512];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    if (line.find('\n') == std::string::npos) {
        ::kill(child, SIGKILL);
        line.clear();
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!line.empty()) line.erase(line.find('\n'));
    return line;
}

}  // namespace

bool isSoftwareRenderer(std::string_view renderer) {
    static constexpr std::array<std::string_view, 5> cpuRasterisers{"llvmpipe", "softpipe", "swrast",
                                                                    "software rasterizer", "lavapipe"};
    return std::any_of(cpuRasterisers.begin(), cpuRasterisers.end(),
                       [&](std::string_view name) { return containsIgnoringCase(renderer, name); });
}

Choice choiceFor(const QString& renderer, const QString& failure) {
    if (renderer.isEmpty()) return {true, failure};
    if (isSoftwareRenderer(renderer.toStdString())) return {true, QStringLiteral("OpenGL draws on the CPU (%1)").arg(renderer)};
    return {false, QStringLiteral("hardware OpenGL (%1)").arg(renderer)};
}

Choice chooseSceneGraphBackend(int argc, char** argv) {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) {
        return {false, QStringLiteral("the backend named in the environment")};
    }
    const std::string line = probeInChild(argc, argv);
    if (line.size() < 2 || (line[0] != 'R' && line[0] != 'F')) {
        return {false, QStringLiteral("the OpenGL probe gave no answer; Qt chooses")};
    }
    const QString text = QString::fromUtf8(line.substr(2));
    const Choice choice = line[0] == 'R' ? choiceFor(text, {}) : choiceFor({}, text);
    if (choice.software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return choice;
}

}  // namespace ZelkorPro::RenderingSetup
