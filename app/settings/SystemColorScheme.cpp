/*
 * Keeps one light-or-dark flag in step with the desktop. A watcher reports through an executor
 * bound to this object, its callback turns each known answer into a bool, and the setter signals
 * when that bool changes.
 */
#include "SystemColorScheme.hpp"

#include <Platform/DesktopColorScheme.hpp>
#include <QLoggingCategory>

#include "GuiGate.hpp"

namespace ZelkorPro {

namespace {

Q_LOGGING_CATEGORY(appearanceLog, "zelkor.appearance")

}  // namespace

SystemColorScheme::SystemColorScheme(QObject* parent) : QObject(parent) {}

SystemColorScheme::~SystemColorScheme() {
    // The executor is null when watching was never started.
    if (m_executor) m_executor->close();
}

SystemColorScheme& SystemColorScheme::shared() {
    // Allocated once and never deleted, so the destructor does not run for this instance at exit.
    static SystemColorScheme* instance = [] {
        auto* scheme = new SystemColorScheme;
        scheme->watchDesktopPortal();
        return scheme;
    }();
    return *instance;
}

void SystemColorScheme::setPrefersDark(bool dark) {
    if (dark == m_prefersDark) return;
    m_prefersDark = dark;
    emit changed();
}

void SystemColorScheme::watchDesktopPortal() {
    if (m_watcher) return;
    // Created first because the watcher takes a reference to it.
    m_executor = std::make_unique<GuiGateExecutor>(this);
    // The window shows light until the first answer arrives.
    m_watcher = std::make_unique<Platform::DesktopColorSchemeWatcher>(
        *m_executor, [this](Platform::ColorScheme scheme, const std::string& why) {
            if (scheme == Platform::ColorScheme::unknown) {
                qCInfo(appearanceLog).noquote()
                    << "the desktop portal gives no colour scheme; the system theme shows light:"
                    << QString::fromStdString(why);
                // Returning here keeps the last known preference, so a dark setting survives a
                // later unknown answer.
                return;
            }
            setPrefersDark(scheme == Platform::ColorScheme::dark);
        });
}

}  // namespace ZelkorPro
