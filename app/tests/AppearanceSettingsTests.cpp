/*
 * Drives the appearance settings from stored values and system language lists through to what the
 * application shows: language and theme choice, translated texts, dates, byte counts, and the
 * contrast of palette, screen colours and drawn controls. Settings objects made over one temporary
 * defaults store stand for successive launches, so a value written through one is read back by the
 * next. The installed translators, the default locale and the application palette belong to the
 * whole process; cases that change them put them back, because later cases compare against the
 * untranslated source texts and the starting palette. The contrast cases share a few helpers that
 * blend translucent colours down to the opaque colour on screen before a ratio is taken.
 */
#include <gtest/gtest.h>

#include <BaseKit/ByteFormat.hpp>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "AppearanceSettings.hpp"
#include "BenchmarkPresenter.hpp"
#include "DesignStyle.hpp"
#include "InterfaceFormat.hpp"
#include "InterfaceLanguageScope.hpp"
#include "QmlTestSupport.hpp"
#include "StringCatalogue.hpp"
#include "SystemColorScheme.hpp"
#include "TempDefaults.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using Language = AppearanceSettings::Language;
using Theme = AppearanceSettings::Theme;

namespace {

// Turns an optional language into text so that a failed comparison prints something readable. An
// identifier that matches nothing gives "none", which stays distinct from Language::System, whose
// raw value is "system".
std::string describe(std::optional<Language> language) {
    return language ? AppearanceSettings::rawValue(*language).toStdString() : "none";
}

// Googletest builds a new fixture for each case, so nothing stored by one case reaches another.
// Within a case the store lives on between settings objects, which is how a relaunch is imitated.
class AppearanceTest : public ::testing::Test {
protected:
    // Builds settings over the fixture's store, as a launch would. With the defaults there is no
    // system language and no desktop colour scheme. The scheme stays the caller's, so it has to be
    // declared before the settings that use it and outlive them.
    std::unique_ptr<AppearanceSettings> make(QStringList systemLanguages = {}, SystemColorScheme* scheme = nullptr) {
        return std::make_unique<AppearanceSettings>(temp.defaults, std::move(systemLanguages), scheme);
    }

    // As a fixture member the store is destroyed after the case's own locals, so settings made in
    // a case go before the store they were built on.
    Testing::TempDefaults temp;
    const QString themeKey = QString::fromUtf8(AppearanceSettings::themeKey);
    const QString languagesKey = QString::fromUtf8(AppearanceSettings::appleLanguagesKey);
};

// Takes every installed catalogue out again, so the next case starts from the source texts.
void removeTranslators() { Testing::InterfaceLanguageScope::removeTranslators(); }

}  // namespace

// The script tag outweighs the region: zh-Hans-HK is Simplified although zh-HK alone is
// Traditional. Underscores and letter case make no difference, and the language part has to match
// as a whole, so "ens" and "english" give nothing although both begin with "en". "system" is a
// stored raw value, not an identifier, and gives nothing here either.
TEST(AppearanceLanguage, IdentifiersMapToTheirLanguage) {
    const std::vector<std::pair<QString, std::optional<Language>>> cases{
        {"en-US", Language::English},
        {"en-GB", Language::English},
        {"en", Language::English},
        {"zh-Hans-CN", Language::SimplifiedChinese},
        {"zh-CN", Language::SimplifiedChinese},
        {"zh", Language::SimplifiedChinese},
        {"zh-Hans-HK", Language::SimplifiedChinese},
        {"zh-Hant-TW", Language::TraditionalChinese},
        {"zh-Hant", Language::TraditionalChinese},
        // Regions that write Traditional Chinese, without a script tag.
        {"zh-TW", Language::TraditionalChinese},
        {"zh-HK", Language::TraditionalChinese},
        {"zh-MO", Language::TraditionalChinese},
        {"zh_TW", Language::TraditionalChinese},
        {"pt-BR", Language::Portuguese},
        {"PT-br", Language::Portuguese},
        {"fr_CA", Language::French},
        {"es-419", Language::Spanish},
        {"ja-JP", Language::Japanese},
        {"ko", Language::Korean},
        {"de-AT", Language::German},
        {"ru-RU", Language::Russian},
        {"nl-NL", std::nullopt},
        {"english", std::nullopt},
        {"ens", std::nullopt},
        {"system", std::nullopt},
        {"", std::nullopt},
    };
    // Both sides pass through describe(), so a failure names the languages instead of printing the
    // bytes of an optional enum.
    for (const auto& [identifier, expected] : cases)
        EXPECT_EQ(describe(AppearanceSettings::languageFromIdentifier(identifier)), describe(expected))
            << identifier.toStdString();
}

// Raw values are the stored form and are matched literally, unlike identifiers: "en-US" names
// English for languageFromIdentifier() but is no raw value. The last display name is the Chinese
// source text, so this case relies on no translator being left installed by an earlier one.
TEST(AppearanceLanguage, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(AppearanceSettings::languageFromRawValue(QStringLiteral("zh-Hant")), Language::TraditionalChinese);
    EXPECT_EQ(AppearanceSettings::languageFromRawValue(QStringLiteral("system")), Language::System);
    EXPECT_FALSE(AppearanceSettings::languageFromRawValue(QStringLiteral("zh-hant")));
    EXPECT_FALSE(AppearanceSettings::languageFromRawValue(QStringLiteral("en-US")));
    EXPECT_EQ(AppearanceSettings::displayName(Language::TraditionalChinese), QStringLiteral("繁體中文"));
    EXPECT_EQ(AppearanceSettings::displayName(Language::System), QStringLiteral("跟随系统"));
}

// The encoding after the dot and the modifier after the at sign are dropped, surrounding spaces
// trimmed and the underscore turned into a hyphen: "de_DE.UTF-8@euro" becomes "de_DE" and then
// "de-DE". "C.UTF-8" reduces to "C", which like POSIX names no language and gives an empty text.
TEST(AppearanceLanguage, LinuxLocaleNamesAreNormalised) {
    const std::vector<std::pair<QString, QString>> cases{
        {"zh_TW.UTF-8", "zh-TW"}, {"en_US.utf8", "en-US"},   {"sr_RS@latin", "sr-RS"},
        {"de_DE.UTF-8@euro", "de-DE"}, {"pt_BR", "pt-BR"}, {"ja", "ja"},
        {"C", ""},           {"POSIX", ""},           {"C.UTF-8", ""},
        {"", ""},            {"  fr_FR.UTF-8 ", "fr-FR"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(AppearanceSettings::normalizeLocaleName(name), expected) << name.toStdString();
}

// The list as gettext reads it, and the interface it gives: the first language of the
// list with a catalogue, English when none has one or the locale is C.
TEST(AppearanceLanguage, TheSystemListIsWalkedForTheFirstLanguageWithACatalogue) {
    using Env = std::map<std::string, QString>;
    // One environment with the list read from it and the language shown in the end. A variable
    // missing from env counts as unset.
    struct Case {
        Env env;
        QStringList list;
        Language shown;
    };
    // LANGUAGE comes first, then the locale from LC_ALL, LC_MESSAGES or LANG, in that order of
    // precedence. A plain C or POSIX locale switches LANGUAGE off, but C.UTF-8 or no locale at all
    // leaves it in force. A "C" inside LANGUAGE ends the list: "fr:C:zh_CN" yields just fr,
    // dropping even the zh_CN of LANG. Empty entries are skipped. Traditional Chinese does not
    // fall back to the Simplified catalogue, so zh-TW with zh-HK shows English.
    const std::vector<Case> cases{
        {{{"LANGUAGE", "zh_TW:zh:en_US"}, {"LANG", "de_DE.UTF-8"}}, {"zh-TW", "zh", "en-US", "de-DE"},
         Language::SimplifiedChinese},
        {{{"LC_ALL", "ja_JP.UTF-8"}, {"LC_MESSAGES", "ko_KR.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, {"ja-JP"}, Language::English},
        {{{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"zh-CN"}, Language::SimplifiedChinese},
        {{{"LANG", "de_DE.UTF-8"}}, {"de-DE"}, Language::English},
        {{{"LANG", "en_US.UTF-8"}}, {"en-US"}, Language::English},
        {{{"LANG", "zh_CN.UTF-8"}}, {"zh-CN"}, Language::SimplifiedChinese},
        {{{"LANGUAGE", "de:zh_CN"}, {"LANG", "de_DE.UTF-8"}}, {"de", "zh-CN", "de-DE"}, Language::SimplifiedChinese},
        {{{"LANGUAGE", "de:zh_CN"}, {"LANG", "C.UTF-8"}}, {"de", "zh-CN"}, Language::SimplifiedChinese},
        {{{"LANGUAGE", "de:zh_CN"}}, {"de", "zh-CN"}, Language::SimplifiedChinese},
        {{{"LANG", "C.UTF-8"}}, {}, Language::English},
        {{{"LANGUAGE", "zh_CN"}, {"LC_ALL", "C"}, {"LANG", "zh_CN.UTF-8"}}, {}, Language::English},
        {{{"LANGUAGE", "zh_CN"}, {"LANG", "POSIX"}}, {}, Language::English},
        {{{"LANGUAGE", "fr:C:zh_CN"}, {"LANG", "zh_CN.UTF-8"}}, {"fr"}, Language::English},
        {{{"LANGUAGE", "nl::ZH_cn"}, {"LANG", "nl_NL.UTF-8"}}, {"nl", "ZH-cn", "nl-NL"}, Language::SimplifiedChinese},
        {{{"LANGUAGE", "zh_TW"}, {"LANG", "zh_HK.UTF-8"}}, {"zh-TW", "zh-HK"}, Language::English},
        {{}, {}, Language::English},
    };
    Testing::TempDefaults temp;
    // No row stores a language of its own, so the list passed to the constructor is what decides
    // the interface language.
    for (const Case& c : cases) {
        // The environment is handed in as a function, which keeps the variables of the machine
        // running the test out of the result. A missing variable reads as an empty string.
        auto read = [&](const char* name) { return c.env.count(name) ? c.env.at(name) : QString(); };
        const QStringList list = AppearanceSettings::systemPreferredLanguages(read);
        QString described;
        for (const auto& [name, value] : c.env) described += QString::fromStdString(name) + "=" + value + " ";
        EXPECT_EQ(list, c.list) << described.toStdString();
        EXPECT_EQ(describe(AppearanceSettings(temp.defaults, list, nullptr).interfaceLanguage()), describe(c.shown))
            << described.toStdString();
    }
}

// The raw value is a signed 64-bit integer as it comes from the store, so both ends of the range
// matter: 3 is the first value past Dark and -1 the first below System.
TEST(AppearanceTheme, RawValuesOutsideTheRangeGiveNoCase) {
    const std::vector<std::pair<qint64, std::optional<Theme>>> cases{
        {0, Theme::System}, {1, Theme::Light}, {2, Theme::Dark}, {3, std::nullopt}, {-1, std::nullopt}, {99, std::nullopt},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(AppearanceSettings::themeFromRawValue(raw), expected) << raw;
}

// Loading a bad value falls back without complaint, and the setter writes even when the theme in
// memory does not change. That write is what repairs the store: 3 loads as System, and setting
// System again leaves 0 behind.
TEST_F(AppearanceTest, AStoredThemeOutOfRangeLoadsAsSystemAndTheNextAssignmentRewritesIt) {
    for (qint64 stored : {3, -1}) {
        temp.defaults.setInteger(themeKey, stored);
        auto settings = make();
        EXPECT_EQ(settings->theme(), Theme::System) << stored;

        // The spy is attached after construction, so it counts what the assignment emits and
        // nothing from loading.
        QSignalSpy changed(settings.get(), &AppearanceSettings::themeChanged);
        settings->setTheme(Theme::System);
        EXPECT_EQ(changed.count(), 0) << "the same theme notifies nobody";
        // The fallback of -5 is no theme's number, so reading 0 shows that the key was really
        // written and not merely missing.
        EXPECT_EQ(temp.defaults.integerValue(themeKey, -5), 0) << "but is written again";
    }
    // The key holds text where an integer is expected. The text is not interpreted, even though it
    // spells a theme's name, and loading gives System.
    temp.defaults.setString(themeKey, QStringLiteral("dark"));
    EXPECT_EQ(make()->theme(), Theme::System) << "a value of another type";

    auto settings = make();
    QSignalSpy changed(settings.get(), &AppearanceSettings::themeChanged);
    settings->setTheme(Theme::Dark);
    EXPECT_EQ(changed.count(), 1);
    // Dark is stored as its raw number 2, and the settings built next read it back from there.
    EXPECT_EQ(temp.defaults.integerValue(themeKey, -5), 2);
    EXPECT_EQ(make()->theme(), Theme::Dark);
    settings->setTheme(static_cast<Theme>(7));
    EXPECT_EQ(settings->theme(), Theme::Dark) << "an integer from QML outside the cases is ignored";
}

// With nothing stored, the first system identifier sets both the language and the launch language.
// The launch language then stays fixed for the life of the object, and relaunchPending() is true
// while the chosen language differs from it.
TEST_F(AppearanceTest, FirstLaunchTakesTheSystemLanguageAndAChoiceWaitsForTheRelaunch) {
    auto settings = make({"zh-Hans-CN", "en-US"});
    EXPECT_EQ(settings->language(), Language::SimplifiedChinese);
    EXPECT_EQ(settings->launchLanguage(), Language::SimplifiedChinese);
    EXPECT_FALSE(settings->relaunchPending());

    QSignalSpy changed(settings.get(), &AppearanceSettings::languageChanged);
    settings->setLanguage(Language::French);
    // A choice is stored as a list with one entry, the language's raw value, because the key holds
    // a list of preferred languages.
    EXPECT_EQ(temp.defaults.stringArrayValue(languagesKey, {}), QStringList{"fr"});
    EXPECT_EQ(settings->launchLanguage(), Language::SimplifiedChinese);
    EXPECT_TRUE(settings->relaunchPending());
    settings->setLanguage(Language::SimplifiedChinese);
    EXPECT_FALSE(settings->relaunchPending()) << "choosing the launch language again drops the notice";
    EXPECT_EQ(changed.count(), 2);

    // Choosing System deletes the key instead of storing "system" or an empty list. The difference
    // matters at the next launch: a missing key lets the system list decide, while an empty stored
    // list does not.
    settings->setLanguage(Language::System);
    EXPECT_FALSE(temp.defaults.contains(languagesKey)) << "system removes the application's own value";
    EXPECT_EQ(make({"pt-BR"})->language(), Language::Portuguese) << "the system list applies again";
    // language() looks at the first identifier alone, so Dutch followed by English gives System.
    // interfaceLanguage() is the one that walks on through the list and would show English here.
    EXPECT_EQ(make({"nl-NL", "en-US"})->language(), Language::System) << "only the first language counts";
    EXPECT_EQ(make({})->language(), Language::System);
}

// A stored list replaces the system list as a whole, even when it leads nowhere. Both the empty
// list and the unknown "tlh" give System, and de-DE from the system is not consulted in their
// place.
TEST_F(AppearanceTest, TheApplicationsOwnLanguageListWinsOverTheSystemList) {
    temp.defaults.setStringArray(languagesKey, {"ja", "en"});
    EXPECT_EQ(make({"de-DE"})->language(), Language::Japanese);
    temp.defaults.setStringArray(languagesKey, {});
    EXPECT_EQ(make({"de-DE"})->language(), Language::System) << "an empty own list means system";
    temp.defaults.setStringArray(languagesKey, {"tlh"});
    EXPECT_EQ(make({"de-DE"})->language(), Language::System);
}

TEST_F(AppearanceTest, TheSystemThemeFollowsTheDesktopAndIsLightWithoutIt) {
    // Declared before the settings, so it is destroyed after them and the pointer they were given
    // stays valid for as long as they exist.
    SystemColorScheme scheme;
    auto settings = make({}, &scheme);
    EXPECT_FALSE(settings->dark());
    QSignalSpy dark(settings.get(), &AppearanceSettings::darkChanged);
    scheme.setPrefersDark(true);
    EXPECT_TRUE(settings->dark());
    settings->setTheme(Theme::Light);
    EXPECT_FALSE(settings->dark());
    scheme.setPrefersDark(false);
    settings->setTheme(Theme::Dark);
    EXPECT_TRUE(settings->dark());
    // Three changes of the result, not of the inputs: the desktop turning dark, the Light theme
    // overriding it, and the Dark theme. The desktop turning light again while Light is chosen
    // changes nothing visible and so emits nothing.
    EXPECT_EQ(dark.count(), 3);

    settings->setTheme(Theme::System);
    // The System theme is already in the store from the line before, so this new object loads it
    // and has no scheme to ask.
    EXPECT_FALSE(make({}, nullptr)->dark()) << "no desktop answer means light";
}

TEST_F(AppearanceTest, TheLaunchLanguageChoosesTheTranslation) {
    EXPECT_TRUE(QFile::exists(AppearanceSettings::translationFile(Language::English)));

    // The stored English outranks the Chinese system list, so the English catalogue is the one
    // installed.
    temp.defaults.setStringArray(languagesKey, {"en"});
    auto english = make({"zh-CN"});
    ASSERT_TRUE(english->installTranslator(*QCoreApplication::instance()));
    // Lookups are made with the source text as the key. The screens' sources are written partly in
    // Chinese, so an English interface needs a translation for them where a Chinese one does not.
    EXPECT_EQ(QCoreApplication::translate("GeneralSettingsView", "主题外观"), QStringLiteral("Theme"));
    // The inspector gate's three states.
    for (const char* text : {"硬件遥测在当前环境不可用", "需要特权辅助工具或支持 Apple Silicon 的环境。", "正在初始化深度遥测引擎..."}) {
        // QCoreApplication::translate hands back the source when no translation is found, so a
        // result that differs from the source shows that the catalogue has an entry. The check for
        // empty text catches an entry left blank.
        const QString translated = QCoreApplication::translate("MonitorInspectorGate", text);
        EXPECT_NE(translated, QString::fromUtf8(text));
        EXPECT_FALSE(translated.isEmpty());
    }
    EXPECT_EQ(AppearanceSettings::displayName(Language::System), QStringLiteral("Use System Setting"));
    removeTranslators();
    // With the translator gone the lookup falls back to the source. This also shows that the
    // Chinese checks below start with nothing left over from English.
    EXPECT_EQ(QCoreApplication::translate("GeneralSettingsView", "主题外观"), QStringLiteral("主题外观"));

    // The stored English has to go first, or it would keep outranking the system identifiers tried
    // next.
    temp.defaults.remove(languagesKey);
    // Chinese: the texts written in Chinese are shown as written, those written in English
    // get their Chinese form.
    for (const char* identifier : {"zh-Hans-CN", "zh-CN", "zh"}) {
        // The settings object is a temporary that is gone by the next statement, so the installed
        // translator must not depend on it staying alive.
        ASSERT_TRUE(make({identifier})->installTranslator(*QCoreApplication::instance())) << identifier;
        EXPECT_EQ(QCoreApplication::translate("GeneralSettingsView", "主题外观"), QStringLiteral("主题外观"));
        EXPECT_EQ(QCoreApplication::translate("ZelkorPro::HealthFormat::TitleVisitor", "Firewall"), QStringLiteral("防火墙"));
        EXPECT_EQ(QCoreApplication::translate("ZelkorPro::HealthFormat::DetailVisitor", "%1 charge cycles"),
                  QStringLiteral("%1 次充电循环"));
        removeTranslators();
    }
    // The interface language walks past entries without a catalogue. Dutch is skipped and en-GB
    // gives English; with Dutch alone the list runs out and English is the last resort; ja-JP then
    // zh-CN gives Simplified Chinese.
    EXPECT_EQ(make({"nl-NL", "en-GB"})->interfaceLanguage(), Language::English)
        << "system picks the first language that has a catalogue";
    EXPECT_EQ(make({"nl-NL"})->interfaceLanguage(), Language::English);
    EXPECT_EQ(make({"ja-JP", "zh-CN"})->interfaceLanguage(), Language::SimplifiedChinese);
    // A stored choice of a language without a catalogue is kept as it is and shows English,
    // as its picker entry says, whatever the system list holds.
    temp.defaults.setStringArray(languagesKey, {"de"});
    // The choice and what is shown are kept apart. language() reports German, the interface falls
    // back to English and not to the system's Chinese, and building the settings leaves the stored
    // "de" in place.
    auto german = make({"zh-CN"});
    EXPECT_EQ(german->language(), Language::German);
    EXPECT_EQ(german->interfaceLanguage(), Language::English);
    EXPECT_EQ(temp.defaults.stringArrayValue(languagesKey, {}), QStringList{"de"});
}

// The picker names every language; those without a catalogue say they show English.
TEST_F(AppearanceTest, ThePickerSaysWhichLanguagesHaveACatalogue) {
    temp.defaults.setStringArray(languagesKey, {"en"});
    auto english = make();
    ASSERT_TRUE(english->installTranslator(*QCoreApplication::instance()));
    // The names are worded by the installed translator at the moment of the call, so they are
    // taken before it is removed. The removal then comes before the first assertion on them, so
    // that a failure which ends the case leaves no translator behind.
    const QStringList names = english->languageNames();
    removeTranslators();
    // System plus ten languages. The position in the list is the enum's number, which the casts
    // below and the picker's index rely on, so a language added to the enum must be added at the
    // same place in the list.
    ASSERT_EQ(names.size(), 11);
    for (int i = 0; i < names.size(); ++i) {
        const auto language = static_cast<Language>(i);
        // System has no catalogue of its own but is a choice, not a language, so its entry carries
        // no remark.
        const bool plain = language == Language::System || AppearanceSettings::hasCatalogue(language);
        EXPECT_EQ(names[i].contains(QStringLiteral("shown in English")), !plain) << names[i].toStdString();
    }
    EXPECT_EQ(names[int(Language::English)], QStringLiteral("English"));
    EXPECT_EQ(names[int(Language::German)], QStringLiteral("Deutsch (not translated yet, shown in English)"));
    EXPECT_TRUE(AppearanceSettings::hasCatalogue(Language::SimplifiedChinese));
    EXPECT_FALSE(AppearanceSettings::hasCatalogue(Language::System));
}

// The interface language decides everything a screen writes: the picker names the language
// shown in place of one without a catalogue, and dates come in that language's own order
// whatever LANG says of the region, never in the system locale's words.
TEST_F(AppearanceTest, ThePickerAndTheDatesFollowTheLanguageShown) {
    // The two variables the system list is read from, and what has to follow from them: the
    // default locale's name, one picker entry and the opening of the dates.
    struct Case {
        const char* language;  // LANGUAGE
        const char* lang;      // LANG
        const char* locale;
        const char* german;  // the picker's entry for Deutsch
        const char* shortDate;
        const char* mediumDate;
    };
    // In the first row German has no catalogue and zh_CN is next, so the interface, its locale and
    // its dates are Chinese although LANG is German. In the last row the list ends without a
    // catalogue; English is shown, and since de_DE is not an English locale the dates take en_US.
    const std::vector<Case> cases{
        {"de:zh_CN", "de_DE.UTF-8", "zh_CN", "Deutsch（暂无译文，以简体中文显示）", "12月24日",
         "2026年12月24日"},
        {"", "zh_CN.UTF-8", "zh_CN", "Deutsch（暂无译文，以英文显示）", "12月24日", "2026年12月24日"},
        {"", "de_DE.UTF-8", "en_US", "Deutsch (not translated yet, shown in English)", "Dec 24",
         "Dec 24, 2026"},
    };
    // Noon UTC is the 24th in every time zone a test machine is in.
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1798113600));
    for (const Case& c : cases) {
        // LC_ALL and LC_MESSAGES read as unset here, so LANG is what supplies the locale.
        const auto env = [&c](const char* name) {
            if (qstrcmp(name, "LANGUAGE") == 0) return QString::fromUtf8(c.language);
            return qstrcmp(name, "LANG") == 0 ? QString::fromUtf8(c.lang) : QString();
        };
        auto settings = make(AppearanceSettings::systemPreferredLanguages(env));
        ASSERT_TRUE(settings->installTranslator(*QCoreApplication::instance())) << c.lang;
        // A default-constructed QLocale is the process-wide default. After the translator is
        // installed it has to be the interface language's locale and not the machine's.
        EXPECT_EQ(QLocale().name().toStdString(), c.locale) << c.language << " " << c.lang;
        EXPECT_EQ(settings->languageNames()[int(Language::German)].toStdString(), c.german)
            << c.language << " " << c.lang;
        // French is not on any of these system lists, so its entry does not promise Simplified
        // Chinese, not even in the first row, where the entry for Deutsch does.
        EXPECT_EQ(settings->languageNames()[int(Language::French)].contains(QStringLiteral("简体中文")),
                  false);
        const QString benchmark = benchmarkDateText(QDateTime::fromSecsSinceEpoch(1798113600));
        // A time of day follows the date, and it depends on the machine's time zone, so the
        // beginning of the text is compared. The medium date below has no time in it and is
        // compared whole.
        EXPECT_TRUE(benchmark.startsWith(QString::fromUtf8(c.shortDate))) << benchmark.toStdString();
        EXPECT_TRUE(QString::fromStdString(shortDateTimeText(when, interfaceLocaleName()))
                        .startsWith(QString::fromUtf8(c.shortDate)));
        EXPECT_EQ(mediumDateText(when, interfaceLocaleName()), c.mediumDate) << c.lang;
        // Taken out after each row so that the next one is translated by its own catalogue alone.
        removeTranslators();
    }
    // A system locale of the same language keeps its region's habits; any other gives way.
    EXPECT_EQ(AppearanceSettings::localeFor(Language::English, QLocale(QStringLiteral("en_GB"))).name(),
              QStringLiteral("en_GB"));
    // The locale is an argument here, so the format does not depend on any installed translator:
    // day before month for en_GB, where en_US gives "Dec 24, 2026".
    EXPECT_EQ(mediumDateText(when, "en_GB"), "24 Dec 2026");
    EXPECT_EQ(AppearanceSettings::localeFor(Language::English, QLocale(QStringLiteral("de_DE"))).name(),
              QStringLiteral("en_US"));
    // Sharing the language code is not enough. zh_TW is a Traditional Chinese region, so
    // Simplified Chinese takes zh_CN instead of keeping it.
    EXPECT_EQ(
        AppearanceSettings::localeFor(Language::SimplifiedChinese, QLocale(QStringLiteral("zh_TW"))).name(),
        QStringLiteral("zh_CN"));
}

// A text is the same text whichever model, screen or helper asks for it: the tray menu,
// a QML screen and a C++ wrapper name different contexts for the same "退出".
TEST(StringCatalogue, FindsATextUnderAnyContextAndItsPluralForms) {
    // The catalogue is loaded and asked directly, without being installed, so the answers are its
    // own and not the application's fallback to the source text.
    StringCatalogue catalogue;
    ASSERT_TRUE(catalogue.loadCatalogue(AppearanceSettings::translationFile(AppearanceSettings::Language::English)));
    EXPECT_EQ(catalogue.catalogueLanguage(), QStringLiteral("en"));
    // The context is passed but does not narrow the search: an empty or unknown one finds the same
    // translation as the context of a real screen.
    for (const char* context : {"MenuBarFooter", "ZelkorPro::MenuBarTray", "", "NoSuchContext"})
        EXPECT_EQ(catalogue.translate(context, "退出"), QStringLiteral("Quit")) << context;
    // The number picks the form but is not put into the text; %n stays, because
    // QCoreApplication::translate fills it in afterwards. English takes the singular for 1 and the
    // plural for 0.
    EXPECT_EQ(catalogue.translate("X", "%n 字节", nullptr, 1), QStringLiteral("%n byte"));
    EXPECT_EQ(catalogue.translate("X", "%n 字节", nullptr, 0), QStringLiteral("%n bytes"));
    EXPECT_EQ(catalogue.translate("X", "从未出现过的文字"), QString()) << "a text without a translation shows its source";
    EXPECT_EQ(catalogue.translate("X", nullptr), QString());

    // A load that fails returns false and leaves the catalogue empty, so it has no translations to
    // offer.
    StringCatalogue broken;
    EXPECT_FALSE(broken.loadCatalogue(QStringLiteral(":/no/such/catalogue.ts")));
    EXPECT_TRUE(broken.isEmpty());
}

// A count text takes the English form its number asks for; Chinese has one form, and a
// count text written in Chinese that the Chinese catalogue leaves as it is shows its source.
TEST(StringCatalogue, CountTextsTakeTheirNumbersForm) {
    struct Case {
        const char* lang;
        const char* context;
        const char* source;
        int n;
        const char* shown;
    };
    // The HealthView source is itself English and written in the plural, so the English catalogue
    // needs an entry for it too: without one, a count of 1 would read "1 samples". The count of 0
    // takes the plural, "0 apps".
    const std::vector<Case> cases{
        {"en_US.UTF-8", "ZelkorPro::AppManagerScreenModel", "%n 款", 1, "1 app"},
        {"en_US.UTF-8", "ZelkorPro::AppManagerScreenModel", "%n 款", 0, "0 apps"},
        {"en_US.UTF-8", "ZelkorPro::AppManagerScreenModel", "%n 款", 2, "2 apps"},
        {"en_US.UTF-8", "CleanerHistoryPanel", "%n 项", 1, "1 item"},
        {"en_US.UTF-8", "HealthView", "The last 10 minutes are kept in memory (%n samples).", 1,
         "The last 10 minutes are kept in memory (1 sample)."},
        {"zh_CN.UTF-8", "ZelkorPro::AppManagerScreenModel", "%n 款", 1, "1 款"},
        {"zh_CN.UTF-8", "ZelkorPro::InspectorRows", "%n 线程", 2, "2 线程"},
        {"zh_CN.UTF-8", "HealthView", "The last 10 minutes are kept in memory (%n samples).", 1,
         "最近 10 分钟的数据保存在内存中（1 个样本）。"},
    };
    for (const Case& c : cases) {
        // Created inside the loop, so one row's language ends before the next row's begins.
        const Testing::InterfaceLanguageScope language(c.lang);
        // Asserted because a row such as "%n 款" with 1 would read "1 款" from the source text
        // alone, and so would pass with no catalogue installed at all.
        ASSERT_TRUE(language.installed()) << c.lang;
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source, nullptr, c.n), QString::fromUtf8(c.shown))
            << c.lang << " " << c.source << " " << c.n;
    }
}

// ByteFormat is given no language: the words for bytes come from whatever translator is installed
// at the time of the call. The switch from English to Chinese therefore has to reach it within one
// process, with the first translator removed in between.
TEST_F(AppearanceTest, ByteCountsFollowTheInterfaceLanguage) {
    temp.defaults.setStringArray(languagesKey, {"en"});
    ASSERT_TRUE(make({"zh-CN"})->installTranslator(*QCoreApplication::instance()));
    EXPECT_EQ(BaseKit::ByteFormat::size(0, BaseKit::ByteUnits::decimal), "0 bytes");
    EXPECT_EQ(BaseKit::ByteFormat::size(1, BaseKit::ByteUnits::decimal), "1 byte");
    removeTranslators();
    temp.defaults.remove(languagesKey);
    // An expectation and not an assertion, so the case runs on to the removal at its end even when
    // the installation fails.
    EXPECT_TRUE(make({"zh-CN"})->installTranslator(*QCoreApplication::instance()));
    EXPECT_EQ(BaseKit::ByteFormat::size(0, BaseKit::ByteUnits::decimal), "0 字节");
    EXPECT_EQ(BaseKit::ByteFormat::figure(1, BaseKit::ByteUnits::binary), "1 字节");
    removeTranslators();
}

TEST_F(AppearanceTest, TheThemeSetsTheApplicationPaletteAtOnce) {
    // The palette belongs to the whole application, so the one found at the start is kept and put
    // back at the end.
    const QPalette original = QGuiApplication::palette();
    {
        // The inner block ends the settings and the scheme before the original palette is
        // restored, so neither is left to apply a theme over it.
        SystemColorScheme scheme;
        auto settings = make({}, &scheme);
        settings->applyToApplication();
        // Lightness runs from 0 to 255, so 128 splits light windows from dark ones. After the
        // first applyToApplication() the palette follows each change without another call, whether
        // it comes from the theme or, under System, from the desktop.
        EXPECT_GE(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);
        settings->setTheme(Theme::Dark);
        EXPECT_LT(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);
        settings->setTheme(Theme::System);
        EXPECT_GE(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);
        scheme.setPrefersDark(true);
        EXPECT_LT(QGuiApplication::palette().color(QPalette::Window).lightness(), 128);
    }
    QGuiApplication::setPalette(original);

    EXPECT_EQ(AppearanceSettings::paletteFor(false, original), original) << "a light start palette is kept for light";
}

namespace {

// One design-system control of every kind, each title as a screen sets it. The menus are
// opened by the test, so their entries are drawn where they are measured.
constexpr const char* controlScene = R"(import QtQuick
import ZelkorPro
Column {
    spacing: 12
    padding: 12
    property alias menu: menu
    ZelkorCard { objectName: "card"; width: 40; height: 20 }
    ZelkorButton { objectName: "bordered button"; text: "Scan Again" }
    ZelkorButton { objectName: "prominent button"; text: "Continue"; prominent: true }
    ZelkorButton { objectName: "large prominent button"; text: "Start"; prominent: true; large: true }
    ZelkorButton { objectName: "small button"; text: "Send code"; small: true; symbol: "envelope" }
    ZelkorButton { objectName: "destructive button"; text: "Remove"; destructive: true }
    ZelkorButton { objectName: "flat button"; text: "More"; flat: true }
    ZelkorToolButton { objectName: "tool button"; text: "Rescan"; symbol: "arrow.clockwise"; checkable: true }
    ZelkorToolButton { objectName: "destructive tool button"; text: "Quit"; symbol: "power"; destructive: true }
    ZelkorSwitch { objectName: "switch"; text: "Launch at login" }
    ZelkorCheckBox { objectName: "check box"; text: "Keep a copy" }
    ZelkorRadioButton { objectName: "radio button"; text: "Fast" }
    ZelkorMenuButton { objectName: "menu button"; model: ["System Default", "English", "中文"] }
    WorkspaceSidebarRow { objectName: "sidebar row"; width: 200; domain: ProDomain.Settings }
    WorkspaceSidebarRow { objectName: "selected sidebar row"; width: 200; domain: ProDomain.Settings; selected: true }
    GlassButton { objectName: "action button"; title: "Scan"; icon: "magnifyingglass" }
    DestructiveButton { objectName: "removing button"; text: "Move to Trash" }
    Text { objectName: "secondary text"; text: "Updated just now"; font.pixelSize: 11; color: DesignStyle.secondary }
    ZelkorTextField { objectName: "text field"; text: "disk" }
    ZelkorTextField { objectName: "placeholder"; placeholderText: "E-mail address" }
    ZelkorTextField { objectName: "search field"; search: true; placeholderText: "Search" }
    ZelkorMenu {
        id: menu
        ZelkorMenuItem { objectName: "menu item"; text: "Copy Path" }
        ZelkorMenuItem { objectName: "checkable menu item"; text: "By Size"; checkable: true }
    }
})";

// The states a title is measured in. Not every control has each of them; enter() decides which
// apply.
enum class State { normal, hovered, pressed, disabled, focused, checked };

// Without a default label a compiler can warn when a state is added and not named here. The final
// return covers a value outside the enum.
const char* stateName(State state) {
    switch (state) {
    case State::normal: return "normal";
    case State::hovered: return "hovered";
    case State::pressed: return "pressed";
    case State::disabled: return "disabled";
    case State::focused: return "focused";
    case State::checked: return "checked";
    }
    return "?";
}

// `top` at `alpha` over an opaque `under`, as the scene graph blends it.
QColor over(const QColor& top, double alpha, const QColor& under) {
    // Plain blending of the stored channel values: white at 0.06 over black gives 0.06 in each
    // channel. The result is opaque, so it can serve as the `under` of the next layer.
    auto channel = [&](double t, double u) { return t * alpha + u * (1 - alpha); };
    return QColor::fromRgbF(static_cast<float>(channel(top.redF(), under.redF())),
                            static_cast<float>(channel(top.greenF(), under.greenF())),
                            static_cast<float>(channel(top.blueF(), under.blueF())));
}

// The opacity an item is drawn with: its own times every ancestor's.
double drawnOpacity(const QQuickItem* item) {
    // The walk starts with the item itself and ends above the topmost parent. A label at 0.5
    // inside a control at 0.8 is drawn at 0.4, which is what its contrast has to be worked out
    // with.
    double opacity = 1;
    for (; item; item = item->parentItem()) opacity *= item->opacity();
    return opacity;
}

// Both parts are needed: Qt still reports an item with opacity 0 as visible, and the opacity says
// nothing of an item that has been hidden.
bool drawn(const QQuickItem* item) {
    return item->isVisible() && drawnOpacity(item) > 0;
}

// What a rectangle item paints over `under`; anything else paints nothing measured here.
QColor backdropOf(const QQuickItem* item, const QColor& under) {
    // A null item is allowed, since a control's background property may hold none. Undrawn items
    // and items that are no rectangle leave the colour below unchanged, so calls can be chained
    // from the bottom layer upwards.
    if (!item || !item->inherits("QQuickRectangle") || !drawn(item)) return under;
    const QColor fill = item->property("color").value<QColor>();
    return over(fill, fill.alphaF() * drawnOpacity(item), under);
}

// Goes through the visual children, not the QObject ones, and visits a parent before what it
// contains.
void collect(QQuickItem* item, const std::function<void(QQuickItem*)>& visit) {
    visit(item);
    for (QQuickItem* child : item->childItems()) collect(child, visit);
}

// Every title a control draws: its text items with text in them, and a text field itself.
QList<QQuickItem*> titlesOf(QQuickItem* control) {
    QList<QQuickItem*> titles;
    collect(control, [&](QQuickItem* item) {
        // A Controls text field is itself a TextInput, and collect() starts at the control, so the
        // field counts as its own title. When it is empty the text check drops it, and its
        // placeholder, a separate text item, is measured instead.
        const bool text = item->inherits("QQuickText") || item->inherits("QQuickTextInput");
        if (text && drawn(item) && !item->property("text").toString().isEmpty()) titles.append(item);
    });
    return titles;
}

// Puts `control` in `state`; false when the state means nothing for it.
bool enter(QQuickWindow& window, QQuickItem* control, State state) {
    // The two kinds of control that have a "down" property. Neither a text field nor a plain Text
    // is among them, so the pressed state is skipped for those.
    const bool button = control->inherits("QQuickAbstractButton") || control->inherits("QQuickComboBox");
    switch (state) {
    case State::normal: return true;
    case State::hovered: {
        // Hover is switched on first because it may be off by default. The pointer then goes to
        // the control's centre in scene coordinates. A plain Text has no "hovered" property, so
        // its wait runs out and the state counts as not applicable.
        control->setProperty("hoverEnabled", true);
        QTest::mouseMove(&window, control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint());
        return QTest::qWaitFor([&] { return control->property("hovered").toBool(); });
    }
    case State::pressed:
        if (!button) return false;
        // Set directly instead of pressing the mouse, so the control keeps its pressed look while
        // it is measured and no click or menu follows.
        control->setProperty("down", true);
        return true;
    case State::disabled: control->setEnabled(false); return true;
    case State::focused:
        if (control->inherits("QQuickMenuItem")) {
            control->setProperty("highlighted", true);  // the menu's keyboard focus is its highlight
            return true;
        }
        // Checks that the property exists, not that it is true, which tells this kind of row apart
        // from controls that take focus themselves.
        if (control->property("keyboardFocus").isValid()) {
            // A sidebar row: the list holds the keyboard, the row shows where it is.
            control->setProperty("keyboardFocus", true);
            return true;
        }
        // The Tab reason marks the focus as coming from the keyboard, which is when Qt Quick
        // controls report visual focus. The wait returns false if the focus does not arrive, and
        // the control is then not measured in this state.
        control->forceActiveFocus(Qt::TabFocusReason);
        return QTest::qWaitFor([&] { return control->hasActiveFocus(); });
    case State::checked:
        // Check boxes, switches and radio buttons are checkable from the start; a button is when
        // the scene says so. The others have no checked look to measure.
        if (!control->property("checkable").toBool()) return false;
        control->setProperty("checked", true);
        return true;
    }
    return false;
}

// The colour under a title: the surface, then the control's backing, then every filled
// item between the control and the title (a check box's box under its tick).
QColor backdropUnder(QQuickItem* title, QQuickItem* control, const QColor& surface) {
    // A gradient-filled control names the palest colour of its gradient.
    const QVariant faintest = control->property("faintestFill");
    // For a gradient the named colour stands in for the background item, whose single "color"
    // property would not describe what is painted. Other controls are read from that background.
    QColor backdrop = faintest.isValid() ? over(faintest.value<QColor>(), faintest.value<QColor>().alphaF(), surface)
                                         : backdropOf(control->property("background").value<QQuickItem*>(), surface);
    // Collected from the title upwards but prepended, so the layers are painted from the outermost
    // inwards. A text field is its own title, so its walk runs up to the window's root; the Column
    // and the root item on that way are not rectangles and add nothing.
    QList<QQuickItem*> between;
    for (QQuickItem* item = title->parentItem(); item && item != control; item = item->parentItem()) between.prepend(item);
    for (QQuickItem* item : between) backdrop = backdropOf(item, backdrop);
    return backdrop;
}

// A symbol is a glyph of the icon font; it needs the 3:1 of graphics, not the 4.5:1 of text.
bool symbol(const QQuickItem* title) {
    // Recognised by the font family's exact name, so another icon font would have its glyphs
    // judged as text.
    return title->property("font").value<QFont>().family() == QStringLiteral("Material Icons");
}

bool large(const QQuickItem* title) {
    const QFont font = title->property("font").value<QFont>();
    // pixelSize() is -1 for a font sized in points, which are converted at 96 dots per inch. 18
    // points make 24 pixels, the limit for regular text, and 14 points make 18.67, just over the
    // limit for bold.
    const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
    return px >= 24 || (font.weight() >= QFont::Bold && px >= 18.66);
}

}  // namespace

// Every text the palette draws on a background of its own stays readable in both
// appearances: 4.5:1 for body text, 3:1 for large text (WCAG AA). Disabled texts are
// exempt, as WCAG has them. One row per pair, so more pairs join the table, not the code.
TEST(AppearancePalette, EveryTextRoleKeepsItsContrastOnItsBackground) {
    // A text role, the role it is drawn on, and whether it is used at a large size and so needs
    // 3:1.
    struct Pair {
        QPalette::ColorRole text;
        QPalette::ColorRole background;
        bool large;
    };
    const std::vector<Pair> pairs{
        {QPalette::WindowText, QPalette::Window, false},     {QPalette::Text, QPalette::Base, false},
        {QPalette::Text, QPalette::AlternateBase, false},    {QPalette::ButtonText, QPalette::Button, false},
        {QPalette::ToolTipText, QPalette::ToolTipBase, false}, {QPalette::PlaceholderText, QPalette::Base, false},
        {QPalette::PlaceholderText, QPalette::AlternateBase, false},
        {QPalette::HighlightedText, QPalette::Highlight, false}, {QPalette::Link, QPalette::Base, false},
        {QPalette::Link, QPalette::Window, false},           {QPalette::BrightText, QPalette::Highlight, true},
    };
    for (const bool dark : {false, true}) {
        // Built from a start palette of the other appearance, so the application's own
        // palette for this one comes back.
        const QPalette other = AppearanceSettings::paletteFor(!dark, QPalette(QColor(128, 128, 128)));
        const QPalette palette = AppearanceSettings::paletteFor(dark, other);
        // Confirms that the palette really has the appearance under test; otherwise the same
        // colours could be measured twice under two names.
        ASSERT_EQ(palette.color(QPalette::Window).lightness() < 128, dark);
        for (const Pair& pair : pairs) {
            // Colours are read from the Active group, the one used by the window that has the
            // focus.
            const double ratio = DesignStyle::contrastRatio(palette.color(QPalette::Active, pair.text),
                                                            palette.color(QPalette::Active, pair.background));
            EXPECT_GE(ratio, pair.large ? 3.0 : 4.5)
                << (dark ? "dark " : "light ") << QMetaEnum::fromType<QPalette::ColorRole>().valueToKey(pair.text)
                << " on " << QMetaEnum::fromType<QPalette::ColorRole>().valueToKey(pair.background) << ": " << ratio;
        }
    }
}

// A QML colour expression with the palette roles the main window hands its items.
QString windowPalette(const QString& expression) {
    // The probe below is a bare QtObject and has no palette of its own, so "palette.windowText" is
    // redirected to "ApplicationPalette.windowText". The word boundary keeps names that merely end
    // in "palette" from being touched.
    static const QRegularExpression role(QStringLiteral("\\bpalette\\."));
    return QString(expression).replace(role, QStringLiteral("ApplicationPalette."));
}

// Every colour a text or symbol of the screens can take, on every background they draw it
// on (the pairs tests/text-backgrounds.py finds in the QML, every branch of a colour bound to
// a phase or a status and every opacity around the text composed, kept in
// tests/text-backgrounds.txt, which the TextBackgroundsKnown check keeps complete): each
// expression evaluated as the QML does, a translucent background over the window and over a
// card's tint of it, reads at 4.5:1 (3:1 for a symbol or a large text) in both appearances,
// whichever way the screen's own state (selected, checked, a striped row) turns it.
TEST(AppearancePalette, EveryTextColourOfTheScreensReadsOnEveryBackgroundItIsDrawnOn) {
    // Read from the source tree through a path set at build time, so the test has to run where
    // that tree is present.
    QFile file(QStringLiteral(ZELKOR_APP_SOURCE_DIR "/tests/text-backgrounds.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    struct Pair {
        QString text;
        QString background;
        double least;
    };
    std::vector<Pair> pairs;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList columns = line.split(QLatin1Char('\t'));
        ASSERT_GE(columns.size(), 2) << line.toStdString();
        QString text = columns[0];
        double least = 4.5;
        // The prefix is cut off because the rest has to be a valid QML expression, and it lowers
        // the limit from 4.5 to 3.
        for (const QString& kind : {QStringLiteral("symbol:"), QStringLiteral("large:")}) {
            if (text.startsWith(kind)) {
                text = text.mid(kind.size());
                least = 3.0;
            }
        }
        // A third column, where there is one, replaces the second as the background to evaluate.
        // Otherwise the second is used as it is.
        pairs.push_back({text, columns.value(2, columns[1]), least});
    }
    // With no pairs the loops below would run over nothing and the case would pass without a
    // measurement.
    ASSERT_FALSE(pairs.empty());
    const QPalette original = QGuiApplication::palette();
    // Collects warnings from here on, so an expression that creates its object but complains while
    // being evaluated still fails the case at the end.
    Testing::WarningCollector warnings;
    for (const bool dark : {false, true}) {
        const QPalette other = AppearanceSettings::paletteFor(!dark, QPalette(QColor(128, 128, 128)));
        QGuiApplication::setPalette(AppearanceSettings::paletteFor(dark, other));
        Testing::settle();
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        const QColor primary = QGuiApplication::palette().color(QPalette::WindowText);
        // A card's tint: the window's text colour at 6 percent over the window. It darkens a light
        // window slightly and lightens a dark one.
        const QColor card = over(primary, 0.06, window);
        // A new engine for each appearance, so QML singletons are created under the palette just
        // set and not carried over from the other one.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        for (const auto& [text, background, least] : pairs) {
            // One flag drives all the state a colour expression may ask for: selected, checked and
            // expanded together, and index and row as 0 or 1, which covers both stripes of a list.
            for (const bool on : {false, true}) {
                QQmlComponent component(&engine);
                // The first two calls fill their markers wherever they occur. The two expressions
                // go in through one call, so a percent sign inside the text's expression cannot be
                // taken for the background's marker. The background "window" becomes transparent,
                // which lets each surface below show through.
                component.setData(QStringLiteral("import QtQuick\nimport ZelkorPro\n"
                                                 "QtObject { property bool selected: %1; property bool checked: %1\n"
                                                 "property bool expanded: %1; property int index: %2\n"
                                                 "property int row: %2; property color fg: %3\n"
                                                 "property color bg: %4 }")
                                      .arg(on ? QStringLiteral("true") : QStringLiteral("false"))
                                      .arg(on ? 1 : 0)
                                      .arg(windowPalette(text), background == QLatin1String("window")
                                                                    ? QStringLiteral("\"transparent\"")
                                                                    : windowPalette(background))
                                      .toUtf8(),
                                  QUrl(Testing::moduleUrl + QStringLiteral("TextOnBackground.qml")));
                std::unique_ptr<QObject> probe(component.create());
                ASSERT_TRUE(probe) << component.errorString().toStdString() << " for " << text.toStdString()
                                   << " on " << background.toStdString();
                const QColor fg = probe->property("fg").value<QColor>();
                const QColor bg = probe->property("bg").value<QColor>();
                for (const QColor& surface : {window, card}) {
                    // Blended from the bottom up: the background over the surface, then the text
                    // over that result. A transparent background has alpha 0 and leaves the
                    // surface itself. The contrast is taken between two opaque colours.
                    const QColor under = over(bg, bg.alphaF(), surface);
                    const double ratio = DesignStyle::contrastRatio(over(fg, fg.alphaF(), under), under);
                    EXPECT_GE(ratio, least) << (dark ? "dark: " : "light: ") << text.toStdString() << " on "
                                          << background.toStdString() << (on ? " (on)" : " (off)")
                                          << (surface == card ? " over a card" : " over the window") << ": "
                                          << ratio;
                }
            }
        }
    }
    // Put back before the last expectation, so the palette is restored whether or not warnings
    // were collected.
    QGuiApplication::setPalette(original);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

// The design system's controls keep the same rule for their titles in every state, in
// both appearances, disabled ones included (a greyed control still says what it would
// do). The colours are read from the drawn controls: each title's colour and opacity
// over its control's backing, composited over the surface under it (the window, a card,
// or the menu's own panel).
TEST(AppearancePalette, EveryDesignControlTitleKeepsItsContrastInEveryState) {
    const QPalette original = QGuiApplication::palette();
    Testing::WarningCollector warnings;
    for (const bool dark : {false, true}) {
        const QPalette other = AppearanceSettings::paletteFor(!dark, QPalette(QColor(128, 128, 128)));
        QGuiApplication::setPalette(AppearanceSettings::paletteFor(dark, other));
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        for (const State state : {State::normal, State::hovered, State::pressed, State::disabled, State::focused,
                                  State::checked}) {
            const std::string when = std::string(dark ? "dark, " : "light, ") + stateName(state);
            // The engine, scene and window are built anew for each appearance and state, because
            // states such as disabled, held down or checked are never undone on most controls.
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
            QQmlComponent component(&engine);
            component.setData(controlScene, QUrl(Testing::moduleUrl + QStringLiteral("ContrastProbe.qml")));
            std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
            ASSERT_NE(root, nullptr) << component.errorString().toStdString();
            QQuickWindow view;
            view.resize(420, 1200);
            root->setParentItem(view.contentItem());
            view.show();
            // Hovering and focusing work on a shown window, so nothing is measured before it is on
            // screen.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

            // Puts the control in the state, then holds each title it draws against its
            // backing over every surface it may sit on.
            auto measure = [&](QQuickItem* control, const std::vector<QColor>& surfaces) {
                // Items created by a popup may have no object name; their class name then
                // identifies them in a failure.
                const std::string name = control->objectName().isEmpty() ? control->metaObject()->className()
                                                                         : control->objectName().toStdString();
                // A state that does not apply skips the control without a failure.
                if (!enter(view, control, state)) return;
                // Bindings and colours that follow the new state need time to take effect before
                // they are read.
                Testing::settle(2);
                const QList<QQuickItem*> titles = titlesOf(control);
                // all_of is true for an empty list, so this fails both for a control that draws no
                // text at all and for one that draws nothing but icons.
                EXPECT_FALSE(std::all_of(titles.begin(), titles.end(), symbol)) << name << " draws no title (" << when << ")";
                // The focus ring, as drawn: 3:1 against the surface around it and against the
                // fill it rings (an accent-filled row's included).
                if (state == State::focused) {
                    QList<QQuickItem*> rings;
                    collect(control, [&](QQuickItem* item) {
                        if (item->objectName() == QLatin1String("focusRing") && drawn(item)) rings.append(item);
                    });
                    for (QQuickItem* ring : rings) {
                        // The border is a grouped property, an object of its own, so its colour is
                        // read in two steps.
                        const QColor stroke = ring->property("border").value<QObject*>()->property("color").value<QColor>();
                        for (const QColor& surface : surfaces) {
                            const QColor drawnRing = over(stroke, stroke.alphaF() * drawnOpacity(ring), surface);
                            // The ring's parent is taken as the item it frames. If that is no
                            // drawn rectangle, the result is the surface again and the second
                            // comparison repeats the first.
                            const QColor ringed = backdropOf(ring->parentItem(), surface);
                            for (const QColor& against : {surface, ringed}) {
                                const double ratio = DesignStyle::contrastRatio(drawnRing, against);
                                EXPECT_GE(ratio, 3.0) << name << " (" << when << "): focus ring "
                                                      << drawnRing.name().toStdString() << " on "
                                                      << against.name().toStdString() << ": " << ratio;
                            }
                        }
                    }
                }
                // A text field is told apart by its outline: 3:1 against the field it frames
                // and the surface around it, in every state but disabled.
                if (control->inherits("QQuickTextField") && state != State::disabled) {
                    auto* field = control->property("background").value<QQuickItem*>();
                    // A failed assertion returns from this lambda and not from the whole case,
                    // which is why the lambda has no return value; the controls after it are still
                    // measured.
                    ASSERT_NE(field, nullptr) << name;
                    const QColor edge = field->property("border").value<QObject*>()->property("color").value<QColor>();
                    for (const QColor& surface : surfaces) {
                        const QColor drawnEdge = over(edge, edge.alphaF() * drawnOpacity(field), surface);
                        for (const QColor& against : {surface, backdropOf(field, surface)}) {
                            const double ratio = DesignStyle::contrastRatio(drawnEdge, against);
                            EXPECT_GE(ratio, 3.0) << name << " (" << when << "): outline " << drawnEdge.name().toStdString()
                                                  << " on " << against.name().toStdString() << ": " << ratio;
                        }
                    }
                }
                // Each title is measured over every surface, since a translucent backing lets the
                // surface through and the same control can pass on the window and fail on a card.
                for (const QColor& surface : surfaces) {
                    for (QQuickItem* title : titles) {
                        const QColor backdrop = backdropUnder(title, control, surface);
                        const QColor color = title->property("color").value<QColor>();
                        const double ratio = DesignStyle::contrastRatio(
                            over(color, color.alphaF() * drawnOpacity(title), backdrop), backdrop);
                        EXPECT_GE(ratio, symbol(title) || large(title) ? 3.0 : 4.5)
                            << name << " (" << when << "): \"" << title->property("text").toString().toStdString()
                            << "\" " << color.name(QColor::HexArgb).toStdString() << " on "
                            << backdrop.name().toStdString() << ": " << ratio;
                    }
                }
            };

            // The controls of a screen, on the window and on a card.
            QQuickItem* card = root->findChild<QQuickItem*>(QStringLiteral("card"));
            // The card is in the scene for its fill alone. Its translucent colour over the window
            // makes the second surface, and the loop leaves the card itself out.
            ASSERT_NE(card, nullptr);
            const QColor cardFill = card->property("fillColor").value<QColor>();
            const QColor onCard = over(cardFill, cardFill.alphaF(), window);
            const QList<QQuickItem*> controls = root->childItems();
            // The column's direct children with an object name are measured. The menu is a popup
            // and not an item of the column, so it has to be opened and measured separately below.
            for (QQuickItem* control : controls)
                if (control != card && !control->objectName().isEmpty()) measure(control, {window, onCard});

            // A menu's entries on its panel, the menu opened over the controls it covers.
            auto* menu = root->property("menu").value<QObject*>();
            ASSERT_NE(menu, nullptr);
            QMetaObject::invokeMethod(menu, "open");
            // "opened" turns true once the opening transition is over. Entries read earlier could
            // still be partly faded in, which would lower their measured contrast.
            ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, ZelkorTest::hangBoundMs)) << when;
            const QColor menuPanel = backdropOf(menu->property("background").value<QQuickItem*>(), window);
            // The two entries declared in the scene. itemAt() hands back the entry through the
            // return argument, which stays null if the call or the index fails.
            for (int i = 0; i < 2; ++i) {
                QQuickItem* entry = nullptr;
                QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, i));
                ASSERT_NE(entry, nullptr);
                measure(entry, {menuPanel});
            }
            QMetaObject::invokeMethod(menu, "close");
            // Waits until the closing has finished as well, so the menu no longer lies over the
            // window when the next popup opens.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }, ZelkorTest::hangBoundMs)) << when;

            // The pop-up menu button's choices, on the panel it opens.
            QQuickItem* menuButton = root->findChild<QQuickItem*>(QStringLiteral("menu button"));
            ASSERT_NE(menuButton, nullptr);
            // The loop above has left this button in the state under test, possibly disabled or
            // held down. Both are undone so that its popup can open as usual; the state is then
            // applied to the choices instead.
            menuButton->setEnabled(true);
            menuButton->setProperty("down", false);
            auto* popup = menuButton->property("popup").value<QObject*>();
            ASSERT_NE(popup, nullptr);
            QMetaObject::invokeMethod(popup, "open");
            ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, ZelkorTest::hangBoundMs)) << when;
            Testing::settle(2);
            const QColor choicePanel = backdropOf(popup->property("background").value<QQuickItem*>(), window);
            QList<QQuickItem*> choices;
            collect(popup->property("contentItem").value<QQuickItem*>(), [&](QQuickItem* item) {
                if (item->inherits("QQuickAbstractButton")) choices.append(item);
            });
            // One choice for each entry of the scene's model. The exact count guards against a
            // list that has not created its items yet, which would leave choices unmeasured.
            ASSERT_EQ(choices.size(), 3) << when;
            for (QQuickItem* choice : choices) {
                // The keyboard's place in an open menu is its highlighted choice.
                if (state == State::focused) choice->setProperty("highlighted", true);
                measure(choice, {choicePanel});
            }
            // Destroys the scene while the window it is shown in and the engine that created it
            // still exist; pending events are then worked off before the next round.
            root.reset();
            Testing::settle();
        }
    }
    QGuiApplication::setPalette(original);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}
