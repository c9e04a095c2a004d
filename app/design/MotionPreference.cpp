/*
 * Settles at first use whether motion is reduced, and signals if a later answer changes that. The
 * constructor takes a recognisable override at once; otherwise it starts gsettings in the
 * background, whose answer travels through `parseGSettingsBoolean` to `setReduced` on the object's
 * thread.
 */
#include "MotionPreference.hpp"

#include "CommandKit/CommandRunner.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

namespace ZelkorPro {

namespace {

constexpr const char* gsettingsPath = "/usr/bin/gsettings";

std::string trimmedLower(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

MotionPreference& MotionPreference::shared() {
    // Deliberately not deleted, so the `this` held by the background callback stays valid until
    // the process ends.
    static MotionPreference* instance = new MotionPreference;
    return *instance;
}

MotionPreference::MotionPreference() {
    // The first call may come from another thread; the move makes the queued answer run on the
    // application's thread.
    if (QCoreApplication::instance()) moveToThread(QCoreApplication::instance()->thread());

    const QByteArray override = qgetenv("ZELKOR_REDUCE_MOTION");
    if (auto forced = parseOverride(std::string_view(override.constData(), static_cast<std::size_t>(override.size())))) {
        m_reduced = *forced;
        return;
    }
    std::error_code error;
    // The overload with an error code does not throw; a failed check counts as absent and motion
    // stays unreduced.
    if (!std::filesystem::exists(gsettingsPath, error)) return;
    CommandKit::CommandRunner::runAsync(
        gsettingsPath, {"get", "org.gnome.desktop.interface", "enable-animations"}, 5.0, 4096, std::nullopt,
        [this](CommandKit::CommandResult result) {
            if (!result.succeeded()) return;
            const auto enabled = parseGSettingsBoolean(result.stdoutText);
            if (!enabled) return;
            // The setting has the opposite sense: animations "false" means reduced is true.
            QMetaObject::invokeMethod(this, [this, reduced = !*enabled] { setReduced(reduced); }, Qt::QueuedConnection);
        });
}

void MotionPreference::setReduced(bool reduced) {
    if (reduced == m_reduced) return;
    m_reduced = reduced;
    emit reducedChanged();
}

std::optional<bool> MotionPreference::parseOverride(std::string_view text) {
    const std::string value = trimmedLower(text);
    if (value == "1" || value == "true" || value == "yes" || value == "on") return true;
    if (value == "0" || value == "false" || value == "no" || value == "off") return false;
    // Text such as "2" gives no value, which sends the constructor on to the desktop setting.
    return std::nullopt;
}

std::optional<bool> MotionPreference::parseGSettingsBoolean(std::string_view text) {
    const std::string value = trimmedLower(text);
    if (value == "true") return true;
    if (value == "false") return false;
    return std::nullopt;
}

}  // namespace ZelkorPro
