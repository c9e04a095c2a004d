#include "AppearanceSettings.hpp"
#include "DesignStyle.hpp"
#include "InterfaceLanguageScope.hpp"
#include "StringCatalogue.hpp"
#include "SystemColorScheme.hpp"
#include "TempDefaults.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QMetaEnum>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTranslator>

#include <Platform/ByteFormat.hpp>

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace ZelkorPro;
using Language = AppearanceSettings::Language;
using Theme = AppearanceSettings::Theme;

namespace {

std::string describe(std::optional<Language> language) {
    return language ? AppearanceSettings::rawValue(*language).toStdString() : "none";
}

class AppearanceTest : public ::testing::Test {
protected:
    std::unique_ptr<AppearanceSettings> make(QStringList systemLanguages = {}, SystemColorScheme* scheme = nullptr) {
        return std::make_unique<AppearanceSettings>(temp.defaults, std::move(systemLanguages), scheme);
    }

    Testing::TempDefaults temp;
    const QString themeKey = QString::fromUtf8(AppearanceSettings::themeKey);
    const QString languagesKey = QString::fromUtf8(AppearanceSettings::appleLanguagesKey);
};

// Takes every installed catalogue out again, so the next case starts from the source texts.
void removeTranslators() { Testing::InterfaceLanguageScope::removeTranslators(); }

}  // namespace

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
    for (const auto& [identifier, expected] : cases)
        EXPECT_EQ(describe(AppearanceSettings::languageFromIdentifier(identifier)), describe(expected))
            << identifier.toStdString();
}

TEST(AppearanceLanguage, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(AppearanceSettings::languageFromRawValue(QStringLiteral("zh-Hant")), Language::TraditionalChinese);
    EXPECT_EQ(AppearanceSettings::languageFromRawValue(QStringLiteral("system")), Language::System);
    EXPECT_FALSE(AppearanceSettings::languageFromRawValue(QStringLiteral("zh-hant")));
    EXPECT_FALSE(AppearanceSettings::languageFromRawValue(QStringLiteral("en-US")));
    EXPECT_EQ(AppearanceSettings::displayName(Language::TraditionalChinese), QStringLiteral("繁體中文"));
    EXPECT_EQ(AppearanceSettings::displayName(Language::System), QStringLiteral("跟随系统"));
}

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
    struct Case {
        Env env;
        QStringList list;
        Language shown;
    };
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
    for (const Case& c : cases) {
        auto read = [&](const char* name) { return c.env.count(name) ? c.env.at(name) : QString(); };
        const QStringList list = AppearanceSettings::systemPreferredLanguages(read);
        QString described;
        for (const auto& [name, value] : c.env) described += QString::fromStdString(name) + "=" + value + " ";
        EXPECT_EQ(list, c.list) << described.toStdString();
        EXPECT_EQ(describe(AppearanceSettings(temp.defaults, list, nullptr).interfaceLanguage()), describe(c.shown))
            << described.toStdString();
    }
}

TEST(AppearanceTheme, RawValuesOutsideTheRangeGiveNoCase) {
    const std::vector<std::pair<qint64, std::optional<Theme>>> cases{
        {0, Theme::System}, {1, Theme::Light}, {2, Theme::Dark}, {3, std::nullopt}, {-1, std::nullopt}, {99, std::nullopt},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(AppearanceSettings::themeFromRawValue(raw), expected) << raw;
}

TEST_F(AppearanceTest, AStoredThemeOutOfRangeLoadsAsSystemAndTheNextAssignmentRewritesIt) {
    for (qint64 stored : {3, -1}) {
        temp.defaults.setInteger(themeKey, stored);
        auto settings = make();
        EXPECT_EQ(settings->theme(), Theme::System) << stored;

        QSignalSpy changed(settings.get(), &AppearanceSettings::themeChanged);
        settings->setTheme(Theme::System);
        EXPECT_EQ(changed.count(), 0) << "the same theme notifies nobody";
        EXPECT_EQ(temp.defaults.integerValue(themeKey, -5), 0) << "but is written again";
    }
    temp.defaults.setString(themeKey, QStringLiteral("dark"));
    EXPECT_EQ(make()->theme(), Theme::System) << "a value of another type";

    auto settings = make();
    QSignalSpy changed(settings.get(), &AppearanceSettings::themeChanged);
    settings->setTheme(Theme::Dark);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(temp.defaults.integerValue(themeKey, -5), 2);
    EXPECT_EQ(make()->theme(), Theme::Dark);
    settings->setTheme(static_cast<Theme>(7));
    EXPECT_EQ(settings->theme(), Theme::Dark) << "an integer from QML outside the cases is ignored";
}

TEST_F(AppearanceTest, FirstLaunchTakesTheSystemLanguageAndAChoiceWaitsForTheRelaunch) {
    auto settings = make({"zh-Hans-CN", "en-US"});
    EXPECT_EQ(settings->language(), Language::SimplifiedChinese);
    EXPECT_EQ(settings->launchLanguage(), Language::SimplifiedChinese);
    EXPECT_FALSE(settings->relaunchPending());

    QSignalSpy changed(settings.get(), &AppearanceSettings::languageChanged);
    settings->setLanguage(Language::French);
    EXPECT_EQ(temp.defaults.stringArrayValue(languagesKey, {}), QStringList{"fr"});
    EXPECT_EQ(settings->launchLanguage(), Language::SimplifiedChinese);
    EXPECT_TRUE(settings->relaunchPending());
    settings->setLanguage(Language::SimplifiedChinese);
    EXPECT_FALSE(settings->relaunchPending()) << "choosing the launch language again drops the notice";
    EXPECT_EQ(changed.count(), 2);

    settings->setLanguage(Language::System);
    EXPECT_FALSE(temp.defaults.contains(languagesKey)) << "system removes the application's own value";
    EXPECT_EQ(make({"pt-BR"})->language(), Language::Portuguese) << "the system list applies again";
    EXPECT_EQ(make({"nl-NL", "en-US"})->language(), Language::System) << "only the first language counts";
    EXPECT_EQ(make({})->language(), Language::System);
}

TEST_F(AppearanceTest, TheApplicationsOwnLanguageListWinsOverTheSystemList) {
    temp.defaults.setStringArray(languagesKey, {"ja", "en"});
    EXPECT_EQ(make({"de-DE"})->language(), Language::Japanese);
    temp.defaults.setStringArray(languagesKey, {});
    EXPECT_EQ(make({"de-DE"})->language(), Language::System) << "an empty own list means system";
    temp.defaults.setStringArray(languagesKey, {"tlh"});
    EXPECT_EQ(make({"de-DE"})->language(), Language::System);
}

TEST_F(AppearanceTest, TheSystemThemeFollowsTheDesktopAndIsLightWithoutIt) {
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
    EXPECT_EQ(dark.count(), 3);

    settings->setTheme(Theme::System);
    EXPECT_FALSE(make({}, nullptr)->dark()) << "no desktop answer means light";
}

TEST_F(AppearanceTest, TheLaunchLanguageChoosesTheTranslation) {
    EXPECT_TRUE(QFile::exists(AppearanceSettings::translationFile(Language::English)));

    temp.defaults.setStringArray(languagesKey, {"en"});
    auto english = make({"zh-CN"});
    ASSERT_TRUE(english->installTranslator(*QCoreApplication::instance()));
    EXPECT_EQ(QCoreApplication::translate("GeneralSettingsView", "主题外观"), QStringLiteral("Theme"));
    // The inspector gate's three states.
    for (const char* text : {"硬件遥测在当前环境不可用", "需要特权辅助工具或支持 Apple Silicon 的环境。", "正在初始化深度遥测引擎..."}) {
        const QString translated = QCoreApplication::translate("MonitorInspectorGate", text);
        EXPECT_NE(translated, QString::fromUtf8(text));
        EXPECT_FALSE(translated.isEmpty());
    }
    EXPECT_EQ(AppearanceSettings::displayName(Language::System), QStringLiteral("Use System Setting"));
    removeTranslators();
    EXPECT_EQ(QCoreApplication::translate("GeneralSettingsView", "主题外观"), QStringLiteral("主题外观"));

    temp.defaults.remove(languagesKey);
    // Chinese: the texts written in Chinese are shown as written, those written in English
    // get their Chinese form.
    for (const char* identifier : {"zh-Hans-CN", "zh-CN", "zh"}) {
        ASSERT_TRUE(make({identifier})->installTranslator(*QCoreApplication::instance())) << identifier;
        EXPECT_EQ(QCoreApplication::translate("GeneralSettingsView", "主题外观"), QStringLiteral("主题外观"));
        EXPECT_EQ(QCoreApplication::translate("ZelkorPro::HealthFormat::TitleVisitor", "Firewall"), QStringLiteral("防火墙"));
        EXPECT_EQ(QCoreApplication::translate("ZelkorPro::HealthFormat::DetailVisitor", "%1 charge cycles"),
                  QStringLiteral("%1 次充电循环"));
        removeTranslators();
    }
    EXPECT_EQ(make({"nl-NL", "en-GB"})->interfaceLanguage(), Language::English)
        << "system picks the first language that has a catalogue";
    EXPECT_EQ(make({"nl-NL"})->interfaceLanguage(), Language::English);
    EXPECT_EQ(make({"ja-JP", "zh-CN"})->interfaceLanguage(), Language::SimplifiedChinese);
    // A stored choice of a language without a catalogue is kept as it is and shows English,
    // as its picker entry says, whatever the system list holds.
    temp.defaults.setStringArray(languagesKey, {"de"});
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
    const QStringList names = english->languageNames();
    removeTranslators();
    ASSERT_EQ(names.size(), 11);
    for (int i = 0; i < names.size(); ++i) {
        const auto language = static_cast<Language>(i);
        const bool plain = language == Language::System || AppearanceSettings::hasCatalogue(language);
        EXPECT_EQ(names[i].contains(QStringLiteral("shown in English")), !plain) << names[i].toStdString();
    }
    EXPECT_EQ(names[int(Language::English)], QStringLiteral("English"));
    EXPECT_EQ(names[int(Language::German)], QStringLiteral("Deutsch (not translated yet, shown in English)"));
    EXPECT_TRUE(AppearanceSettings::hasCatalogue(Language::SimplifiedChinese));
    EXPECT_FALSE(AppearanceSettings::hasCatalogue(Language::System));
}

// A text is the same text whichever model, screen or helper asks for it: the tray menu,
// a QML screen and a C++ wrapper name different contexts for the same "退出".
TEST(StringCatalogue, FindsATextUnderAnyContextAndItsPluralForms) {
    StringCatalogue catalogue;
    ASSERT_TRUE(catalogue.loadCatalogue(AppearanceSettings::translationFile(AppearanceSettings::Language::English)));
    EXPECT_EQ(catalogue.catalogueLanguage(), QStringLiteral("en"));
    for (const char* context : {"MenuBarFooter", "ZelkorPro::MenuBarTray", "", "NoSuchContext"})
        EXPECT_EQ(catalogue.translate(context, "退出"), QStringLiteral("Quit")) << context;
    EXPECT_EQ(catalogue.translate("X", "%n 字节", nullptr, 1), QStringLiteral("%n byte"));
    EXPECT_EQ(catalogue.translate("X", "%n 字节", nullptr, 0), QStringLiteral("%n bytes"));
    EXPECT_EQ(catalogue.translate("X", "从未出现过的文字"), QString()) << "a text without a translation shows its source";
    EXPECT_EQ(catalogue.translate("X", nullptr), QString());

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
        const Testing::InterfaceLanguageScope language(c.lang);
        ASSERT_TRUE(language.installed()) << c.lang;
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source, nullptr, c.n), QString::fromUtf8(c.shown))
            << c.lang << " " << c.source << " " << c.n;
    }
}

TEST_F(AppearanceTest, ByteCountsFollowTheInterfaceLanguage) {
    temp.defaults.setStringArray(languagesKey, {"en"});
    ASSERT_TRUE(make({"zh-CN"})->installTranslator(*QCoreApplication::instance()));
    EXPECT_EQ(Platform::ByteFormat::size(0, Platform::ByteUnits::decimal), "0 bytes");
    EXPECT_EQ(Platform::ByteFormat::size(1, Platform::ByteUnits::decimal), "1 byte");
    removeTranslators();
    temp.defaults.remove(languagesKey);
    EXPECT_TRUE(make({"zh-CN"})->installTranslator(*QCoreApplication::instance()));
    EXPECT_EQ(Platform::ByteFormat::size(0, Platform::ByteUnits::decimal), "0 字节");
    EXPECT_EQ(Platform::ByteFormat::figure(1, Platform::ByteUnits::binary), "1 字节");
    removeTranslators();
}

TEST_F(AppearanceTest, TheThemeSetsTheApplicationPaletteAtOnce) {
    const QPalette original = QGuiApplication::palette();
    {
        SystemColorScheme scheme;
        auto settings = make({}, &scheme);
        settings->applyToApplication();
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

// Every text the palette draws on a background of its own stays readable in both
// appearances: 4.5:1 for body text, 3:1 for large text (WCAG AA). Disabled texts are
// exempt, as WCAG has them. One row per pair, so more pairs join the table, not the code.
TEST(AppearancePalette, EveryTextRoleKeepsItsContrastOnItsBackground) {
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
        ASSERT_EQ(palette.color(QPalette::Window).lightness() < 128, dark);
        for (const Pair& pair : pairs) {
            const double ratio = DesignStyle::contrastRatio(palette.color(QPalette::Active, pair.text),
                                                            palette.color(QPalette::Active, pair.background));
            EXPECT_GE(ratio, pair.large ? 3.0 : 4.5)
                << (dark ? "dark " : "light ") << QMetaEnum::fromType<QPalette::ColorRole>().valueToKey(pair.text)
                << " on " << QMetaEnum::fromType<QPalette::ColorRole>().valueToKey(pair.background) << ": " << ratio;
        }
    }
}
