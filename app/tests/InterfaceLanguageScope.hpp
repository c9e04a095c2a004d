#pragma once

#include "AppearanceSettings.hpp"
#include "TempDefaults.hpp"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <cstring>
#include <string>

namespace ZelkorPro::Testing {

/// The interface as a person with `LANG=<lang>` gets it: the catalogue the application
/// would pick is installed for the life of the object, and every translator is gone
/// again (and the count words follow) when it ends. Create it before loading any QML.
class InterfaceLanguageScope {
  public:
    explicit InterfaceLanguageScope(const char* lang)
        : m_lang(lang),
          m_settings(m_temp.defaults,
                     AppearanceSettings::systemPreferredLanguages(
                         [this](const char* name) {
                             return std::strcmp(name, "LANG") == 0 ? QString::fromStdString(m_lang)
                                                                   : QString();
                         }),
                     nullptr) {
        removeTranslators();
        m_installed = m_settings.installTranslator(*QCoreApplication::instance());
    }
    ~InterfaceLanguageScope() { removeTranslators(); }
    InterfaceLanguageScope(const InterfaceLanguageScope&) = delete;
    InterfaceLanguageScope& operator=(const InterfaceLanguageScope&) = delete;

    bool installed() const { return m_installed; }

    /// Takes every installed translator away: the source texts show, and dates and numbers
    /// follow the system's locale again as before any catalogue was installed.
    static void removeTranslators() {
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        AppearanceSettings::applyCountWords();
        QLocale::setDefault(QLocale::system());
    }

  private:
    std::string m_lang;
    TempDefaults m_temp;
    AppearanceSettings m_settings;
    bool m_installed = false;
};

}  // namespace ZelkorPro::Testing
