/*
 * Keeps the chosen theme and language, reading both from Defaults at construction and writing them
 * back in the setters. A theme change runs through updateDark, which folds the theme and the
 * desktop preference into one flag; once applyToApplication has connected to that flag's signal,
 * each change replaces the application palette. The language takes a slower path: the constructor
 * maps an identifier to a case and freezes it as the launch value, from which installTranslator
 * picks the catalogue and locale. A later setLanguage therefore alters the stored choice and the
 * pending state, not the texts on screen.
 */
#include "AppearanceSettings.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJSEngine>
#include <QLoggingCategory>
#include <array>

#include "BaseKit/ByteFormat.hpp"
#include "Defaults.hpp"
#include "StringCatalogue.hpp"
#include "SystemColorScheme.hpp"

namespace ZelkorPro {

namespace {

Q_LOGGING_CATEGORY(languageLog, "zelkor.language")

struct LanguageRow {
    // Has to match the row's position in languageRows, because rowOf uses the enum value as an
    // index instead of searching.
    AppearanceSettings::Language language;
    // Serves both as the stored value and, with its hyphen turned into an underscore, as part of
    // the catalogue's file name.
    const char* code;
    // The source text only; displayName looks up its translation at each call.
    const char* displayName;
};

// In case order; the display names are translatable texts.
constexpr std::array<LanguageRow, 11> languageRows{{
    {AppearanceSettings::Language::System, "system", QT_TRANSLATE_NOOP("AppearanceSettings", "跟随系统")},
    {AppearanceSettings::Language::English, "en", QT_TRANSLATE_NOOP("AppearanceSettings", "English")},
    {AppearanceSettings::Language::SimplifiedChinese, "zh-Hans", QT_TRANSLATE_NOOP("AppearanceSettings", "简体中文")},
    {AppearanceSettings::Language::TraditionalChinese, "zh-Hant", QT_TRANSLATE_NOOP("AppearanceSettings", "繁體中文")},
    {AppearanceSettings::Language::Japanese, "ja", QT_TRANSLATE_NOOP("AppearanceSettings", "日本語")},
    {AppearanceSettings::Language::Korean, "ko", QT_TRANSLATE_NOOP("AppearanceSettings", "한국어")},
    {AppearanceSettings::Language::Spanish, "es", QT_TRANSLATE_NOOP("AppearanceSettings", "Español")},
    {AppearanceSettings::Language::French, "fr", QT_TRANSLATE_NOOP("AppearanceSettings", "Français")},
    {AppearanceSettings::Language::German, "de", QT_TRANSLATE_NOOP("AppearanceSettings", "Deutsch")},
    {AppearanceSettings::Language::Portuguese, "pt", QT_TRANSLATE_NOOP("AppearanceSettings", "Português")},
    {AppearanceSettings::Language::Russian, "ru", QT_TRANSLATE_NOOP("AppearanceSettings", "Русский")},
}};

// Indexed by the picker in Theme order, 0 to 2. QT_TRANSLATE_NOOP merely marks the literals for
// extraction, and themeNames translates them.
constexpr std::array<const char*, 3> themeNameTexts{
    QT_TRANSLATE_NOOP("AppearanceSettings", "跟随系统"),
    QT_TRANSLATE_NOOP("AppearanceSettings", "浅色"),
    QT_TRANSLATE_NOOP("AppearanceSettings", "深色"),
};

// An out-of-range value gets the System row. A negative one does too, since the conversion to
// std::size_t makes it very large.
const LanguageRow& rowOf(AppearanceSettings::Language language) {
    const auto index = static_cast<std::size_t>(language);
    return index < languageRows.size() ? languageRows[index] : languageRows[0];
}

// Matches the tag alone or followed by a hyphen: "zh-tw" and "zh-tw-x" pass, "zh-twx" does not.
// Expects input already in lower case with hyphens.
bool isRegionTag(const QString& lower, const char* tag) {
    const QLatin1String prefix(tag);
    return lower == prefix || lower.startsWith(prefix + QLatin1Char('-'));
}

// Lightness runs from 0 to 255, so 128 is the middle. The built windows fall clearly on either
// side, at 31 for dark and 236 for light.
bool looksDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

QPalette builtPalette(bool dark) {
    const QColor window = dark ? QColor(30, 30, 32) : QColor(236, 236, 236);
    const QColor button = dark ? QColor(50, 50, 54) : QColor(246, 246, 246);
    // This constructor derives the full set of roles from the button and window colours; the calls
    // below replace those that need exact values.
    QPalette p(button, window);
    const QColor text = dark ? QColor(235, 235, 240) : QColor(29, 29, 31);
    const QColor faint = dark ? QColor(120, 120, 126) : QColor(160, 160, 164);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Base, dark ? QColor(40, 40, 43) : QColor(255, 255, 255));
    p.setColor(QPalette::AlternateBase, dark ? QColor(48, 48, 52) : QColor(245, 245, 245));
    p.setColor(QPalette::ToolTipBase, button);
    p.setColor(QPalette::ToolTipText, text);
    // Every text role keeps 4.5:1 against the backgrounds it is drawn on: the placeholder
    // colour is the screens' secondary text too, on cards, striped rows and tinted selections.
    p.setColor(QPalette::PlaceholderText, dark ? QColor(160, 160, 166) : QColor(84, 84, 89));
    p.setColor(QPalette::Highlight, dark ? QColor(10, 100, 210) : QColor(0, 102, 214));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, dark ? QColor(100, 170, 255) : QColor(0, 102, 214));
    p.setColor(QPalette::BrightText, Qt::white);
    // Has to come after the calls above: setColor without a group writes the disabled group too
    // and would overwrite the faint colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, faint);
    return p;
}

}  // namespace

AppearanceSettings& AppearanceSettings::shared() {
    // Initialised once and never deleted here, so the object stays valid until the process ends.
    // The environment is read only at this point; later changes to it go unseen.
    static AppearanceSettings* instance = [] {
        const QStringList system =
            systemPreferredLanguages([](const char* name) { return qEnvironmentVariable(name); });
        return new AppearanceSettings(Defaults::shared(), system, &SystemColorScheme::shared());
    }();
    return *instance;
}

AppearanceSettings* AppearanceSettings::create(QQmlEngine*, QJSEngine*) {
    AppearanceSettings* settings = &shared();
    // The object has no parent, so without this call the engine could take ownership and delete an
    // instance that C++ code still uses.
    QJSEngine::setObjectOwnership(settings, QJSEngine::CppOwnership);
    return settings;
}

AppearanceSettings::AppearanceSettings(Defaults& defaults, QStringList systemLanguages, SystemColorScheme* colorScheme,
                                       QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_systemLanguages(std::move(systemLanguages)),
      m_colorScheme(colorScheme) {
    // A missing key reads as 0 and a number such as 7 maps to no case; both end as System.
    const qint64 storedTheme = m_defaults.integerValue(QString::fromUtf8(themeKey), 0);
    m_theme = themeFromRawValue(storedTheme).value_or(Theme::System);

    // A stored list wins even when it is empty or cannot be read as an array; the language then
    // stays System, and interfaceLanguage goes back to the system list.
    const QStringList languages =
        m_defaults.contains(QString::fromUtf8(appleLanguagesKey))
            ? m_defaults.stringArrayValue(QString::fromUtf8(appleLanguagesKey), {})
            : m_systemLanguages;
    // Only the first entry decides: "it" followed by "de" gives System, as Italian has no case.
    // With nothing stored, a system list starting with "de-DE" gives German, not System.
    if (!languages.isEmpty()) m_language = languageFromIdentifier(languages.constFirst()).value_or(Language::System);
    m_launchLanguage = m_language;
    m_launchLanguages = languages;

    if (m_colorScheme) connect(m_colorScheme, &SystemColorScheme::changed, this, &AppearanceSettings::updateDark);
    // The flag starts as false, so this call is needed for a dark start. Nothing is connected yet
    // to hear the signal it may emit.
    updateDark();
}

void AppearanceSettings::setTheme(Theme theme) {
    // QML hands enum values over as plain integers; anything outside the three is ignored.
    if (!themeFromRawValue(static_cast<qint64>(theme))) return;
    // The member is set before the signal, so handlers reading the theme see the new value.
    // updateDark comes last, which puts darkChanged after themeChanged.
    const bool changed = theme != m_theme;
    m_theme = theme;
    if (changed) emit themeChanged();
    m_defaults.setInteger(QString::fromUtf8(themeKey), static_cast<qint64>(theme));
    updateDark();
}

void AppearanceSettings::setLanguage(Language language) {
    const auto index = static_cast<std::size_t>(language);
    // Rejects integers from QML that name no row, before they reach the member or the store.
    if (index >= languageRows.size()) return;
    const bool changed = language != m_language;
    m_language = language;
    if (changed) emit languageChanged();
    // System is stored as the absence of the key, which makes the next start read the system list.
    // Another choice becomes a list of one code, the form the constructor reads.
    if (language == Language::System)
        m_defaults.remove(QString::fromUtf8(appleLanguagesKey));
    else
        m_defaults.setStringArray(QString::fromUtf8(appleLanguagesKey), {rawValue(language)});
}

// Translates at the moment of the call. As the property is CONSTANT, QML may keep the first
// result, so the translator has to be installed before QML reads it.
QStringList AppearanceSettings::themeNames() const {
    QStringList names;
    for (const char* text : themeNameTexts) names.append(QCoreApplication::translate("AppearanceSettings", text));
    return names;
}

QStringList AppearanceSettings::languageNames() const {
    QStringList names;
    for (const LanguageRow& row : languageRows) {
        const QString name = displayName(row.language);
        // A language the application has no catalogue for is still offered (the choice is
        // stored for the next launch as any other), but says what is shown in its place:
        // for the language this run was started in, the one its list fell back to (German
        // before Chinese in LANGUAGE shows Chinese); a new choice alone shows English.
        if (row.language == Language::System || hasCatalogue(row.language)) {
            names.append(name);
            continue;
        }
        const Language shown = row.language == m_launchLanguage ? interfaceLanguage() : Language::English;
        // Two complete sentences rather than one with the language filled in, so each can be
        // translated as a whole.
        const char* sentence = shown == Language::SimplifiedChinese
                                   ? QT_TRANSLATE_NOOP("AppearanceSettings", "%1（暂无译文，以简体中文显示）")
                                   : QT_TRANSLATE_NOOP("AppearanceSettings", "%1（暂无译文，以英文显示）");
        // The name goes in after the lookup, because the catalogue knows the sentence with its
        // "%1".
        names.append(QCoreApplication::translate("AppearanceSettings", sentence).arg(name));
    }
    return names;
}

std::optional<AppearanceSettings::Theme> AppearanceSettings::themeFromRawValue(qint64 raw) {
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<Theme>(raw);
}

QString AppearanceSettings::rawValue(Language language) {
    return QString::fromUtf8(rowOf(language).code);
}

// Unlike languageFromIdentifier, this accepts "system" and rejects "zh-hans" or "en-US".
std::optional<AppearanceSettings::Language> AppearanceSettings::languageFromRawValue(const QString& raw) {
    for (const LanguageRow& row : languageRows) {
        if (raw == QLatin1String(row.code)) return row.language;
    }
    return std::nullopt;
}

// Brings case and separators to one form, then tests from specific to general: "pt_BR" becomes
// "pt-br" and matches the "pt" row. The script and region tests have to precede the plain "zh"
// test, which would otherwise claim Traditional identifiers.
std::optional<AppearanceSettings::Language> AppearanceSettings::languageFromIdentifier(const QString& identifier) {
    QString lower = identifier.trimmed().toLower();
    lower.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (lower.startsWith(QLatin1String("zh-hant"))) return Language::TraditionalChinese;
    if (lower.startsWith(QLatin1String("zh-hans"))) return Language::SimplifiedChinese;
    // Taiwan, Hong Kong and Macau write Traditional Chinese; an identifier that names only
    // the region must not land on Simplified.
    if (isRegionTag(lower, "zh-tw") || isRegionTag(lower, "zh-hk") || isRegionTag(lower, "zh-mo"))
        return Language::TraditionalChinese;
    // Takes what is left of Chinese, such as "zh", "zh-cn" and "zh-sg".
    if (lower.startsWith(QLatin1String("zh"))) return Language::SimplifiedChinese;
    for (const LanguageRow& row : languageRows) {
        if (row.language == Language::System) continue;
        const QString code = QString::fromUtf8(row.code).toLower();
        // The hyphen keeps longer codes apart: "de-at" is German, "den" is not.
        if (lower == code || lower.startsWith(code + QLatin1Char('-'))) return row.language;
    }
    return std::nullopt;
}

QString AppearanceSettings::displayName(Language language) {
    return QCoreApplication::translate("AppearanceSettings", rowOf(language).displayName);
}

QString AppearanceSettings::normalizeLocaleName(const QString& name) {
    QString result = name.trimmed();
    // Cuts the modifier and then the encoding: "sr_RS.UTF-8@latin" becomes "sr_RS.UTF-8", then
    // "sr_RS". The test for C comes after both cuts, so "C.UTF-8" gives an empty string too.
    if (const qsizetype at = result.indexOf(QLatin1Char('@')); at >= 0) result.truncate(at);
    if (const qsizetype dot = result.indexOf(QLatin1Char('.')); dot >= 0) result.truncate(dot);
    if (result.isEmpty() || result == QLatin1String("C") || result == QLatin1String("POSIX")) return {};
    result.replace(QLatin1Char('_'), QLatin1Char('-'));
    return result;
}

QStringList AppearanceSettings::systemPreferredLanguages(const std::function<QString(const char*)>& env) {
    QString locale;
    // The first non-empty variable wins; one that is set but empty counts as unset.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = env(variable);
        if (!locale.isEmpty()) break;
    }
    // As gettext: a program run with LC_ALL=C (or POSIX) speaks the untranslated language
    // whatever LANGUAGE asks; C.UTF-8 and other locales keep LANGUAGE in front.
    const QString trimmed = locale.trimmed();
    // Compares the value before its encoding is cut off; after normalising, "C.UTF-8" would look
    // like plain C and LANGUAGE would be skipped.
    if (trimmed == QLatin1String("C") || trimmed == QLatin1String("POSIX")) return {};
    // With LANGUAGE "de:zh_TW:de" and LANG "en_US.UTF-8" the result is de, zh-TW, en-US: the
    // repeat is dropped and the locale comes last.
    QStringList candidates = env("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (!locale.isEmpty()) candidates.append(locale);

    QStringList result;
    for (const QString& candidate : candidates) {
        const QString normalized = normalizeLocaleName(candidate);
        // C or POSIX in the list: the untranslated interface from here on.
        if (normalized.isEmpty()) break;
        if (!result.contains(normalized, Qt::CaseInsensitive)) result.append(normalized);
    }
    return result;
}

// Decided by whether the resource file exists, not by a list in code.
bool AppearanceSettings::hasCatalogue(Language language) {
    return language != Language::System && QFile::exists(translationFile(language));
}

AppearanceSettings::Language AppearanceSettings::interfaceLanguage() const {
    // The list the launch language was read from: the application's own choice when one is
    // stored (a language without a catalogue shows English, as its picker entry says),
    // otherwise the system's; a choice that names no language follows the system.
    const QStringList& list = m_launchLanguage == Language::System ? m_systemLanguages : m_launchLanguages;
    for (const QString& identifier : list) {
        // For "it, fr, zh-CN", Italian maps to no case, French has no catalogue, and Simplified
        // Chinese is returned.
        if (auto language = languageFromIdentifier(identifier); language && hasCatalogue(*language)) return *language;
    }
    return Language::English;
}

// "zh-Hans" gives ":/i18n/zelkor_zh_Hans.ts".
QString AppearanceSettings::translationFile(Language language) {
    QString code = rawValue(language);
    code.replace(QLatin1Char('-'), QLatin1Char('_'));
    return QStringLiteral(":/i18n/zelkor_%1.ts").arg(code);
}

QLocale AppearanceSettings::localeFor(Language language, const QLocale& systemLocale) {
    const QLocale usual(rawValue(language));
    // By name: the system locale object itself would still answer dates from LC_TIME.
    if (systemLocale.language() == usual.language() && systemLocale.script() == usual.script())
        return QLocale(systemLocale.name());
    return usual;
}

bool AppearanceSettings::installTranslator(QCoreApplication& app) {
    // Has to run first: the locale depends on whether it succeeded, and applyCountWords translates
    // through the installed catalogue.
    const bool installed = installCatalogue(app);
    QLocale::setDefault(localeFor(installed ? interfaceLanguage() : Language::English, QLocale::system()));
    applyCountWords();
    return installed;
}

bool AppearanceSettings::installCatalogue(QCoreApplication& app) {
    const QString file = translationFile(interfaceLanguage());
    // The application owns the translator as its parent and so keeps it alive while installed; a
    // failed load deletes it at once.
    auto* translator = new StringCatalogue(&app);
    if (!translator->loadCatalogue(file)) {
        qCInfo(languageLog) << "the catalogue" << file << "cannot be read - showing the source texts";
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void AppearanceSettings::applyCountWords() {
    // "%n 字节" as the catalogue gives it for one and for two, without the figure.
    const auto word = [](int n) {
        const QString text = QCoreApplication::translate("ByteFormat", "%n 字节", nullptr, n);
        const QString figure = QString::number(n);
        // For 2, "2 bytes" loses its leading "2" and the space, leaving "bytes". A text that does
        // not start with the figure is kept whole apart from trimming.
        return (text.startsWith(figure) ? text.mid(figure.size()) : text).trimmed().toStdString();
    };
    BaseKit::ByteFormat::setCountWords({word(1), word(2)});
}

QPalette AppearanceSettings::paletteFor(bool dark, const QPalette& startPalette) {
    // Keeps the desktop's own colours whenever they already suit the wanted appearance.
    if (looksDark(startPalette) == dark) return startPalette;
    return builtPalette(dark);
}

void AppearanceSettings::applyToApplication() {
    // A second call would take the palette set here for the start palette and connect twice.
    // Without a QGuiApplication it returns before setting the flag, so a later call still works.
    if (m_applying || !qGuiApp) return;
    m_applying = true;
    // Has to be saved before setPalette replaces it, since each later switch compares against the
    // original.
    m_startPalette = QGuiApplication::palette();
    QGuiApplication::setPalette(paletteFor(m_dark, m_startPalette));
    connect(this, &AppearanceSettings::darkChanged, this,
            [this] { QGuiApplication::setPalette(paletteFor(m_dark, m_startPalette)); });
}

void AppearanceSettings::updateDark() {
    bool dark = false;
    switch (m_theme) {
    // Without a colour scheme object, System means light.
    case Theme::System: dark = m_colorScheme && m_colorScheme->prefersDark(); break;
    case Theme::Light: dark = false; break;
    case Theme::Dark: dark = true; break;
    }
    // With the theme fixed to Dark, a desktop change recomputes the same value and stops here, so
    // the palette is not set again.
    if (dark == m_dark) return;
    m_dark = dark;
    emit darkChanged();
}

}  // namespace ZelkorPro
