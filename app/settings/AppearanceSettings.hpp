#pragma once

#include <QLocale>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QCoreApplication;
class QQmlEngine;
class QJSEngine;

namespace ZelkorPro {

class Defaults;
class SystemColorScheme;

/// The application's colour theme and interface language. The theme is stored under
/// "zelkor_appearance_theme" and applied at once; the language is stored under
/// "AppleLanguages" and takes effect at the next start, so `launchLanguage` keeps the value
/// the process started with. `dark` is the appearance actually shown: the theme, or for
/// `System` the desktop's colour-scheme preference (light when the desktop tells nothing).
/// Setters notify only on change but always rewrite the stored value. GUI thread only.
class AppearanceSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Theme theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(Language language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(Language launchLanguage READ launchLanguage CONSTANT)
    /// True while the chosen language differs from the one the process started with.
    Q_PROPERTY(bool relaunchPending READ relaunchPending NOTIFY languageChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    /// Picker texts, one per case in case order (translated).
    Q_PROPERTY(QStringList themeNames READ themeNames CONSTANT)
    Q_PROPERTY(QStringList languageNames READ languageNames CONSTANT)

public:
    enum class Theme { System = 0, Light = 1, Dark = 2 };
    Q_ENUM(Theme)

    /// In case order; the integer value is the position in the language picker.
    enum class Language {
        System,
        English,
        SimplifiedChinese,
        TraditionalChinese,
        Japanese,
        Korean,
        Spanish,
        French,
        German,
        Portuguese,
        Russian,
    };
    Q_ENUM(Language)

    static constexpr const char* themeKey = "zelkor_appearance_theme";
    static constexpr const char* appleLanguagesKey = "AppleLanguages";

    /// The process-wide instance over the standard defaults, the system language list of
    /// this session and the desktop portal's colour scheme. Built on first use.
    static AppearanceSettings& shared();
    /// QML singleton factory: hands out `shared()`, which the engine never deletes.
    static AppearanceSettings* create(QQmlEngine*, QJSEngine*);

    /// Reads the stored theme and language now. `systemLanguages` is the user's preferred
    /// language list used when the defaults hold no "AppleLanguages"; `colorScheme`
    /// (not owned, may be null for "always light") answers for the `System` theme.
    AppearanceSettings(Defaults& defaults, QStringList systemLanguages, SystemColorScheme* colorScheme,
                       QObject* parent = nullptr);

    Theme theme() const { return m_theme; }
    void setTheme(Theme theme);
    Language language() const { return m_language; }
    void setLanguage(Language language);
    Language launchLanguage() const { return m_launchLanguage; }
    bool relaunchPending() const { return m_language != m_launchLanguage; }
    bool dark() const { return m_dark; }

    QStringList themeNames() const;
    QStringList languageNames() const;

    /// The case of a stored theme number; none outside 0...2.
    static std::optional<Theme> themeFromRawValue(qint64 raw);
    /// The language code of a case ("system", "en", "zh-Hans", ...).
    static QString rawValue(Language language);
    /// The case whose code is exactly `raw` (case-sensitive); none otherwise.
    static std::optional<Language> languageFromRawValue(const QString& raw);
    /// Maps a language identifier such as en-US, zh-Hans-CN, zh-TW or pt-BR to a case;
    /// none for identifiers of other languages. Case-insensitive.
    static std::optional<Language> languageFromIdentifier(const QString& identifier);
    /// The name the language picker shows for a case (translated).
    static QString displayName(Language language);

    /// Turns a POSIX locale name into a language identifier: zh_TW.UTF-8 gives zh-TW,
    /// sr_RS@latin gives sr-RS; "C", "POSIX" and empty names give an empty string.
    static QString normalizeLocaleName(const QString& name);
    /// The user's preferred languages as gettext reads them, most preferred first and
    /// without repeats: the entries of LANGUAGE (colon-separated), then the first of LC_ALL,
    /// LC_MESSAGES, LANG that is set, all normalised. A locale of exactly "C" or "POSIX"
    /// asks for the untranslated interface, so LANGUAGE is not read then and the list is
    /// empty; an entry that is C or POSIX ends the list. `env` reads an environment variable.
    static QStringList systemPreferredLanguages(const std::function<QString(const char*)>& env);

    /// Whether the application carries a catalogue for `language` (English and Simplified
    /// Chinese); `System` has none of its own.
    static bool hasCatalogue(Language language);
    /// The language the interface of this process is shown in, always one with a catalogue:
    /// the first language with one in the list `launchLanguage` was read from (the stored
    /// "AppleLanguages", else the system languages), English when none has one.
    Language interfaceLanguage() const;
    /// Loads the catalogue of `interfaceLanguage()` from the resources and installs it in
    /// `app`, then applyCountWords(). The Chinese catalogue translates the texts written in
    /// English and leaves the Chinese ones as written; the English one translates the
    /// Chinese ones. It also makes the locale of that language the default one, so dates
    /// and numbers on every screen follow the interface language rather than LC_TIME or
    /// LC_NUMERIC. Returns whether a catalogue was installed. Call before any QML is loaded.
    bool installTranslator(QCoreApplication& app);
    /// The locale dates and numbers are written in for an interface in `language`: the
    /// system's own locale when it speaks that language (its region's habits stay), else
    /// the language's usual one ("en_US", "zh_CN").
    static QLocale localeFor(Language language, const QLocale& systemLocale);
    /// Hands the byte formatter the words of counts ("0 字节", "1 byte") in the language
    /// the installed translators give; installTranslator does it too.
    static void applyCountWords();
    /// The resource path of the translation file of `language` (":/i18n/zelkor_en.ts").
    static QString translationFile(Language language);

    /// The palette of the application for the light or dark appearance: the palette the
    /// application started with when it already has that appearance, otherwise a built one.
    static QPalette paletteFor(bool dark, const QPalette& startPalette);
    /// Sets the application palette from `dark` now and whenever it changes, so every
    /// window (QML windows and the tray menu) follows the theme at once.
    void applyToApplication();

signals:
    void themeChanged();
    void languageChanged();
    void darkChanged();

private:
    bool installCatalogue(QCoreApplication& app);
    void updateDark();

    Defaults& m_defaults;
    QStringList m_systemLanguages;
    SystemColorScheme* m_colorScheme;
    Theme m_theme = Theme::System;
    Language m_language = Language::System;
    Language m_launchLanguage = Language::System;
    QStringList m_launchLanguages;
    bool m_dark = false;
    bool m_applying = false;
    QPalette m_startPalette;
};

}  // namespace ZelkorPro
