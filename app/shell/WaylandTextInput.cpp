#include "WaylandTextInput.hpp"

#include <Platform/WaylandCompositor.hpp>

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace ZelkorPro::WaylandTextInput {

namespace {

// A compositor that has not answered a registry request in this long is left to Qt.
constexpr std::chrono::milliseconds answerWait{2000};

}  // namespace

bool drawsOnWayland(const QByteArray& platform, const QByteArray& sessionType) {
    if (!platform.isEmpty()) return platform.split(';').constFirst().trimmed().startsWith("wayland");
    return sessionType == "wayland";
}

std::optional<QString> avoidTextInputWithoutSeat() {
    if (!qEnvironmentVariableIsEmpty("QT_IM_MODULE")) return std::nullopt;
    if (!drawsOnWayland(qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"))) return std::nullopt;
    // A socket handed over by the parent can be used only once, by Qt.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) return std::nullopt;
    const auto socket = Platform::WaylandCompositor::socketPath(std::getenv("WAYLAND_DISPLAY"),
                                                                std::getenv("XDG_RUNTIME_DIR"));
    if (!socket) return std::nullopt;
    const auto interfaces = Platform::WaylandCompositor::announcedInterfaces(*socket, answerWait);
    if (!interfaces || std::find(interfaces->begin(), interfaces->end(), "wl_seat") != interfaces->end())
        return std::nullopt;
    qputenv("QT_IM_MODULE", "compose");
    return QStringLiteral("the Wayland compositor announces no seat; text input goes through Qt's compose input method");
}

}  // namespace ZelkorPro::WaylandTextInput
