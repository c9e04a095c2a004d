// The interface language over the whole application: every screen of every domain and
// the tray popover, walked offscreen. In English nothing shown is Chinese; in Simplified
// Chinese every screen shows Chinese texts, those written in English included.
#include "AppearanceSettings.hpp"
#include "DomainScreens.hpp"
#include "HealthFormat.hpp"
#include "HealthKit/MonitoringSettings.hpp"
#include "InterfaceLanguageScope.hpp"
#include "MenuBarController.hpp"
#include "MonitoringCenter.hpp"
#include "OutsideText.hpp"
#include "Notifier.hpp"
#include "PrivacyMonitor.hpp"
#include "RunTimeText.hpp"
#include "ProAppModel.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"
#include "TempDefaults.hpp"
#include "WorkspaceCatalog.hpp"
#include "ZelkorApp.hpp"

#include <MonitorKit/DiagnosticsCollector.hpp>
#include <OptimizeKit/TaskExecution.hpp>
#include <Platform/AtomicFile.hpp>
#include <Platform/HelperSocketClient.hpp>
#include <Platform/Trash.hpp>

#include <QCoreApplication>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>

using namespace ZelkorPro;

namespace {

bool isChinese(char32_t c) {
    return (c >= 0x2E80 && c <= 0x2FDF)     // radicals
           || (c >= 0x3000 && c <= 0x303F)  // CJK punctuation
           || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)
           || (c >= 0xFF00 && c <= 0xFFEF);  // full-width forms: "，" "：" "（"
}

// Names from outside (a process's, a file's) are shown as they are, between isolates:
// they are the machine's words, not the interface's, and another program may have any.
bool hasChinese(const QString& text) {
    bool outside = false;
    for (char32_t c : text.toUcs4()) {
        if (c == 0x2068) outside = true;
        else if (c == 0x2069) outside = false;
        else if (!outside && isChinese(c)) return true;
    }
    return false;
}

// Every text a person sees below `from`: a visible item's text, or its placeholder while
// it has none.
void collectShown(QQuickItem* from, QStringList& texts) {
    if (!from || !from->isVisible() || from->opacity() <= 0) return;
    if (from->width() > 0) {
        const QString text = from->property("text").toString();
        if (!text.isEmpty()) texts.append(text);
        else if (const QString hint = from->property("placeholderText").toString(); !hint.isEmpty()) texts.append(hint);
    }
    for (QQuickItem* child : from->childItems()) collectShown(child, texts);
}

class DroppingNotifier final : public Notifier {
public:
    void post(const Notification&) override {}
};

// The file of the screen a domain shows at `index`; the container's for the settings.
QString screenFile(const DomainEntry& entry, qint64 index) {
    switch (entry.domain) {
    case ProDomain::Monitor: return DomainScreens::monitorScreen(index) + QStringLiteral(".qml");
    case ProDomain::Storage: return DomainScreens::storageScreen(index) + QStringLiteral(".qml");
    case ProDomain::Apps: return DomainScreens::appsScreen(index) + QStringLiteral(".qml");
    case ProDomain::Tuning: return DomainScreens::tuningScreen(index) + QStringLiteral(".qml");
    case ProDomain::Benchmark: return DomainScreens::benchmarkScreen(index) + QStringLiteral(".qml");
    case ProDomain::Settings: return QString::fromUtf8(entry.container) + QStringLiteral(".qml");
    }
    return {};
}

// The item a Loader below `from` shows `file` in; null when none does (yet).
QQuickItem* loadedScreen(QQuickItem* from, const QString& file) {
    if (qstrcmp(from->metaObject()->className(), "QQuickLoader") == 0 &&
        from->property("source").toUrl().fileName() == file)
        return from->property("item").value<QQuickItem*>();
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = loadedScreen(child, file)) return found;
    return nullptr;
}

struct Walk {
    // Everything the window shows, per "domain/index" screen and per popover section.
    std::map<QString, QStringList> shown;
    // What the screen itself shows, without the sidebar and the picker around it.
    std::map<QString, QStringList> own;
};

void runHere(std::function<void()> work, std::function<void()> done) {
    work();
    done();
}

// The texts of each screen ("domain/index") and of the popover in the language the
// installed translators give.
Walk walk() {
    Walk result;
    std::map<QString, QStringList>& shown = result.shown;
    ProAppModel& model = ProAppModel::shared();
    {
        QQmlEngine engine;
        ZelkorApp::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("Main.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (!window) return result;
        for (const DomainEntry& entry : WorkspaceCatalog::entries()) {
            model.setSelectedDomain(entry.domain);
            const qint64 tabs = std::max<qint64>(1, static_cast<qint64>(entry.subTabs.size()));
            for (qint64 index = 0; index < tabs; ++index) {
                model.setSubTab(entry.domain, index);
                // Screens fill in from their first samples and scans.
                Testing::settle(10);
                QTest::qWait(400);
                Testing::settle(5);
                const QString name = QString::fromUtf8(rawValue(entry.domain).data(),
                                                       static_cast<qsizetype>(rawValue(entry.domain).size())) +
                                     QLatin1Char('/') + QString::number(index);
                collectShown(window->contentItem(), shown[name]);
                if (QQuickItem* screen = loadedScreen(window->contentItem(), screenFile(entry, index)))
                    collectShown(screen, result.own[name]);
            }
            model.setSubTab(entry.domain, 0);
        }
        model.setSelectedDomain(ProDomain::Monitor);
        Testing::settle();
    }

    Testing::TempDefaults defaults;
    HealthKit::MonitoringSettings settings(defaults.store);
    DroppingNotifier notifier;
    MonitoringCenter center(settings, notifier, HealthKit::SystemHealthClock::shared(),
                            [](std::optional<double>) { return HealthKit::HealthInput{}; }, runHere);
    MenuBarController::Dependencies deps;
    deps.settings = &settings;
    deps.center = &center;
    MenuBarController controller(std::move(deps));
    PrivacyMonitor privacy(std::chrono::seconds(3), std::make_shared<DefaultCaptureProbe>(), defaults.defaults,
                           notifier, PrivacyMonitor::workerOffload(&controller));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("MenuBarPanelWindow.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("controller"), QVariant::fromValue(&controller)},
         {QStringLiteral("privacy"), QVariant::fromValue(&privacy)}}));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    EXPECT_TRUE(window) << component.errorString().toStdString();
    if (!window) return result;
    window->show();
    Testing::settle();
    auto* content = window->property("content").value<QQuickItem*>();
    QObject* panel = content ? content->property("model").value<QObject*>() : nullptr;
    EXPECT_TRUE(panel);
    if (!panel) return result;
    // Each section expanded in turn, waiting texts or rows alike.
    for (const char* section : {"cpu", "memory", "network", "ane"}) {
        panel->setProperty("selectedDomain", QString::fromLatin1(section));
        controller.tick();
        Testing::settle(10);
        const QString name = QStringLiteral("popover/") + QString::fromLatin1(section);
        collectShown(window->contentItem(), shown[name]);
        result.own[name] = shown[name];
    }
    return result;
}

// The texts written in English that the Chinese catalogue gives another form, those
// without a placeholder (a filled-in one no longer reads as its source).
QSet<QString> englishSourcesWithChineseForms() {
    QSet<QString> sources;
    QFile file(AppearanceSettings::translationFile(AppearanceSettings::Language::SimplifiedChinese));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"source") source = xml.readElementText();
        else if (xml.name() == u"translation") {
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (!text.isEmpty() && text != source && !hasChinese(source) && !source.contains(QLatin1Char('%')))
                sources.insert(source);
        }
    }
    return sources;
}

// The Chinese forms of the sentences Kits write at run time, each as a pattern that a
// filled-in part (%1, %2…) matches too.
std::vector<QRegularExpression> runTimeSentencesInChinese() {
    std::vector<QRegularExpression> forms;
    QFile file(AppearanceSettings::translationFile(AppearanceSettings::Language::SimplifiedChinese));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QXmlStreamReader xml(&file);
    bool inContext = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"name")
            inContext = xml.readElementText() == u"BaseKit::RunTimeText";
        else if (inContext && xml.name() == u"translation") {
            QString pattern = QRegularExpression::escape(xml.readElementText());
            pattern.replace(QRegularExpression(QStringLiteral("%[1-9]")), QStringLiteral(".+"));
            forms.emplace_back(QRegularExpression::anchoredPattern(pattern));
        }
    }
    return forms;
}

void removeTranslators() {
    Testing::InterfaceLanguageScope::removeTranslators();
}

}  // namespace

TEST(InterfaceLanguage, EveryScreenAndThePopoverSpeakTheInterfaceLanguage) {
    Testing::TempDefaults temp;
    removeTranslators();

    // LANG=zh_CN.UTF-8: the source texts.
    AppearanceSettings chinese(temp.defaults,
                               AppearanceSettings::systemPreferredLanguages(
                                   [](const char* name) { return qstrcmp(name, "LANG") == 0 ? QStringLiteral("zh_CN.UTF-8") : QString(); }),
                               nullptr);
    // The Chinese catalogue gives the screens written in English (the benchmark, the speed
    // test, the sensors, the check-up, the explorer) their Chinese texts.
    ASSERT_TRUE(chinese.installTranslator(*QCoreApplication::instance()));
    const Walk source = walk();
    removeTranslators();
    EXPECT_FALSE(source.own.empty());
    for (const auto& [screen, texts] : source.own) {
        int chineseTexts = 0;
        for (const QString& text : texts) chineseTexts += hasChinese(text) ? 1 : 0;
        EXPECT_GT(chineseTexts, 0) << screen.toStdString() << " shows no Chinese: " << texts.join(u" | ").toStdString();
    }
    // Where the check-up shows a protection it could not determine, the reason under it is
    // the Chinese form of the sentence the health probes wrote.
    const std::vector<QRegularExpression> runTimeForms = runTimeSentencesInChinese();
    EXPECT_FALSE(runTimeForms.empty());
    for (const auto& [screen, texts] : source.own) {
        if (!texts.contains(QStringLiteral("安全启动与内核锁定"))) continue;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (texts[i] != QStringLiteral("无法确定")) continue;
            ASSERT_LT(i + 1, texts.size()) << screen.toStdString();
            const QString& reason = texts[i + 1];
            EXPECT_TRUE(std::any_of(runTimeForms.begin(), runTimeForms.end(),
                                    [&reason](const QRegularExpression& form) { return form.match(reason).hasMatch(); }))
                << screen.toStdString() << " gives an undetermined protection the reason: " << reason.toStdString();
        }
    }
    // Not one text written in English is left in its English form.
    const QSet<QString> englishWritten = englishSourcesWithChineseForms();
    EXPECT_TRUE(englishWritten.contains(QStringLiteral("Firewall")));
    for (const auto& [screen, texts] : source.shown)
        for (const QString& text : texts)
            EXPECT_FALSE(englishWritten.contains(text)) << screen.toStdString() << " shows English: " << text.toStdString();

    // LANG=de_DE.UTF-8, a language without a catalogue: not one Chinese character anywhere.
    AppearanceSettings english(temp.defaults,
                               AppearanceSettings::systemPreferredLanguages(
                                   [](const char* name) { return qstrcmp(name, "LANG") == 0 ? QStringLiteral("de_DE.UTF-8") : QString(); }),
                               nullptr);
    ASSERT_TRUE(english.installTranslator(*QCoreApplication::instance()));
    const Walk translated = walk();
    removeTranslators();
    ASSERT_EQ(translated.shown.size(), source.shown.size());
    for (const auto& [screen, texts] : translated.shown) {
        EXPECT_FALSE(texts.isEmpty()) << screen.toStdString();
        for (const QString& text : texts) EXPECT_FALSE(hasChinese(text)) << screen.toStdString() << ": " << text.toStdString();
    }
}

// A sentence a Kit writes at run time (a reason, an error) follows the interface language
// like the screen around it: its English template is translated and the outside parts
// filled in, as outside text, in one pass. The sentences come from the Kits' own code
// over parts that hold "%2" and Chinese characters, which stay as they are.
TEST(InterfaceLanguage, RunTimeReasonsFollowTheInterfaceLanguage) {
    namespace fs = std::filesystem;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path made = fs::path(dir.path().toStdString()) / "照片%2";
    fs::create_directories(made / "usb");
    // As the mount table writes it.
    const std::string folder = fs::canonical(made).string();
    const std::vector<Platform::MountEntry> mounts{{"/", folder + "/usb", "ext4", "/dev/sdz1"}};
    const auto refusal = Platform::mountRefusal(folder, mounts);
    const auto unwritten = Platform::writeFileAtomically(fs::path(folder) / "missing/out.csv", "x");
    ASSERT_TRUE(refusal && unwritten);
    MonitorKit::DiagnosticsCollector::Facts facts;
    facts.modelIdentifier = "板%2卡";
    const auto unlisted = MonitorKit::DiagnosticsCollector::collect(std::nullopt, facts)[2].reading.reason();
    const auto unmatched = OptimizeKit::expandArguments({folder + "/*.none"}, std::nullopt).error;
    Platform::HelperSocketClient nowhere(fs::path(folder) / "no-socket");
    ASSERT_FALSE(nowhere.connect());
    ASSERT_TRUE(unlisted && unmatched);
    const QString mountPoint = OutsideText::shown(folder + "/usb");
    const QString missing = OutsideText::shown(folder + "/missing/out.csv");
    const QString error = OutsideText::shown(std::system_category().message(ENOENT));
    const QString board = OutsideText::shown(std::string("板%2卡"));
    const QString pattern = OutsideText::shown(folder + "/*.none");
    const QString socket = OutsideText::shown(folder + "/no-socket");
    const QString gio = OutsideText::shown(std::string("权限不够 %2"));
    struct Case {
        const char* kind;
        BaseKit::Sentence sentence;
        QString chinese;
        QString english;
    };
    const std::vector<Case> cases{
        {"fixed health reason",
         BaseKit::RunTimeText::marked(
             "no EFI firmware (a BIOS boot or a virtual machine), so Secure Boot cannot be read"),
         QStringLiteral("没有 EFI 固件（BIOS 启动或虚拟机），因此无法读取安全启动状态"),
         QStringLiteral("no EFI firmware (a BIOS boot or a virtual machine), so Secure Boot cannot be read")},
        {"Trash refusal", *refusal,
         QStringLiteral("内含挂载点 ") + mountPoint +
             QStringLiteral("；未移到废纸篓，否则挂载卷中的文件会被一并带走"),
         QStringLiteral("Holds the mount point ") + mountPoint +
             QStringLiteral("; not moved to the Trash, which would take the mounted volume's files along")},
        // A count picks its plural form in each language.
        {"one item left", BaseKit::Sentence::counted(BaseKit::RunTimeText::marked("%n item(s) could not be moved to the Trash", nullptr, 1), 1),
         QStringLiteral("1 个项目无法移到废纸篓"), QStringLiteral("1 item could not be moved to the Trash")},
        {"items left", BaseKit::Sentence::counted(BaseKit::RunTimeText::marked("%n item(s) could not be moved to the Trash", nullptr, 3), 3),
         QStringLiteral("3 个项目无法移到废纸篓"), QStringLiteral("3 items could not be moved to the Trash")},
        {"GIO's message",
         {BaseKit::RunTimeText::marked("The Trash service reports: %1"), {"权限不够 %2"}},
         QStringLiteral("回收站服务报告：") + gio,
         QStringLiteral("The Trash service reports: ") + gio},
        {"file not written", *unwritten,
         QStringLiteral("无法为 ") + missing + QStringLiteral(" 创建临时文件：") + error,
         QStringLiteral("Could not create a temporary file for ") + missing + QStringLiteral(": ") + error},
        {"diagnostics", *unlisted, QStringLiteral("没有 ") + board + QStringLiteral(" 的条目"),
         QStringLiteral("no entry for ") + board},
        {"maintenance note", *unmatched, QStringLiteral("没有与 ") + pattern + QStringLiteral(" 匹配的项目"),
         QStringLiteral("Nothing matched ") + pattern},
        {"helper connection", nowhere.lastError(),
         QStringLiteral("无法连接到 ") + socket + QStringLiteral("：") +
             OutsideText::shown(std::string(std::strerror(ENOENT))),
         QStringLiteral("cannot connect to ") + socket + QStringLiteral(": ") +
             OutsideText::shown(std::string(std::strerror(ENOENT)))},
    };
    // The check-up passes its probes' reasons through the same door: a fixed one and one
    // with a part.
    using HealthKit::Finding::Security;
    const HealthKit::HealthFinding fixed =
        Security{HealthKit::SecuritySetting::systemIntegrityProtection, std::nullopt,
                 BaseKit::RunTimeText::marked(
                     "no EFI firmware (a BIOS boot or a virtual machine), so Secure Boot cannot be read")};
    const HealthKit::HealthFinding filled = Security{
        HealthKit::SecuritySetting::fileVault,
        std::nullopt,
        {BaseKit::RunTimeText::marked("\"/\" is a %1 file system, not on a block device"), {"over%2lay"}}};
    const QString part = OutsideText::shown(std::string("over%2lay"));
    for (const char* lang : {"zh_CN.UTF-8", "en_US.UTF-8"}) {
        const Testing::InterfaceLanguageScope language(lang);
        ASSERT_TRUE(language.installed()) << lang;
        const bool chinese = std::string_view(lang).starts_with("zh");
        for (const Case& c : cases)
            EXPECT_EQ(RunTimeText::shown(c.sentence), chinese ? c.chinese : c.english)
                << lang << ": " << c.kind;
        EXPECT_EQ(HealthFormat::findingReason(fixed), chinese ? cases.front().chinese : cases.front().english)
            << lang;
        EXPECT_EQ(HealthFormat::findingReason(filled),
                  (chinese ? QStringLiteral("“/”是 %1 文件系统，不在块设备上")
                           : QStringLiteral("\"/\" is a %1 file system, not on a block device"))
                      .arg(part))
            << lang;
    }
}
