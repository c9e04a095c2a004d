// Compares with a child's own /proc/<pid>/exe, the live fact the screen shows.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AppDesktopIndex.hpp"
#include "InstalledAppsKit/BundleReader.hpp"
#include "MonitorKit/ProcessGrouping.hpp"
#include "MonitorKit/ProcessSampler.hpp"
#include "Platform/ProcessStatLine.hpp"
#include "Platform/Xdg.hpp"
#include "ProcessAppInfoCache.hpp"
#include "ProcessDetailModel.hpp"
#include "ProcessGroupRows.hpp"
#include "ProcessRankingModel.hpp"
#include "ProcessText.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"
#include "SensorMonitorModel.hpp"
#include "ZelkorApp.hpp"
#include "ZelkorTest/ForkedChild.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace fs = std::filesystem;
using namespace ZelkorPro;

namespace {

// A process row's fields, as the list's model hands them to it.
QVariantMap rowProperties(const ProcessGroupRows::Row& row) {
    return {{"groupName", row.name},          {"bundlePath", row.bundlePath}, {"applicationId", row.applicationId},
            {"executable", row.executable},   {"processCount", row.processCount}, {"cpuText", row.cpuText},
            {"memoryText", row.memoryText},   {"firstPid", row.firstPid},     {"membersText", row.membersText}};
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "zelkor-apps-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    void write(const std::string& relative, const std::string& text) const {
        fs::create_directories((path / relative).parent_path());
        std::ofstream(path / relative) << text;
    }
};

// A process of the test's own, ended with it.
class ChildProcess {
  public:
    ChildProcess(const QString& program, const QStringList& arguments) {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        m_process.waitForStarted(ZelkorTest::hangBoundMs);
    }
    ~ChildProcess() {
        m_process.kill();
        m_process.waitForFinished(ZelkorTest::hangBoundMs);
    }
    qint64 pid() const { return m_process.processId(); }

  private:
    QProcess m_process;
};

// The child's reading once its executable's name starts with `program` (a launcher
// script may run before it execs the program); its application scope is left out, so
// the test does not depend on where the test itself was started from.
std::optional<MonitorKit::ProcessReading> readingOf(qint64 pid, const std::string& program) {
    const fs::path exe = "/proc/" + std::to_string(pid) + "/exe";
    auto execed = [&] {
        std::error_code error;
        return fs::read_symlink(exe, error).filename().string().starts_with(program);
    };
    if (pid <= 0 || !QTest::qWaitFor(execed, ZelkorTest::hangBoundMs)) return std::nullopt;
    MonitorKit::ProcessScanner scanner;
    MonitorKit::ProcessSampler sampler(scanner);
    for (auto& reading : sampler.sampleAll()) {
        if (reading.pid != pid) continue;
        reading.applicationId.reset();
        return reading;
    }
    return std::nullopt;
}

// A copy of `sleep` under a name of its own: an application nothing else on the
// machine is named after.
fs::path fixtureApplication(const TempFolder& folder, const std::string& name) {
    const fs::path copy = folder.path / name;
    fs::copy_file(QStandardPaths::findExecutable(QStringLiteral("sleep")).toStdString(), copy);
    return copy;
}

// A small PNG to name as a desktop entry's icon.
fs::path fixtureIcon(const TempFolder& folder) {
    const fs::path icon = folder.path / "icon.png";
    QImage pixels(32, 32, QImage::Format_ARGB32);
    pixels.fill(Qt::darkCyan);
    pixels.save(QString::fromStdString(icon.string()));
    return icon;
}

}  // namespace

TEST(AppDesktopIndexTest, NamesIconsAndExecutablesFromApplicationFolders) {
    TempFolder user;
    TempFolder system;
    TempFolder flatpak;
    user.write("org.example.Editor.desktop",
               "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\nName[de_AT]=Editor AT\n"
               "Icon=accessories-text-editor\nExec=env GTK_THEME=dark /opt/editor/bin/editor-bin %F\n");
    system.write("org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=Shadowed\n");
    system.write("kde/viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nTryExec=viewer\nExec=viewer\n");
    system.write("gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\nExec=gone\n");
    system.write("link.desktop", "[Desktop Entry]\nType=Link\nName=A Link\nURL=https://example.com\n");
    // What no desktop writes but a folder may hold: an entry that is a FIFO (a plain read
    // would wait for a writer for ever) and one far larger than any entry; both are
    // passed over, and the others still read.
    ASSERT_EQ(::mkfifo((system.path / "fifo.desktop").c_str(), 0644), 0);
    system.write("huge.desktop", "[Desktop Entry]\nType=Application\nName=Huge\nExec=huge\n# " +
                                     std::string(InstalledAppsKit::infoFileSizeLimit, 'x') + "\n");
    flatpak.write("org.gimp.GIMP.desktop",
                  "[Desktop Entry]\nType=Application\nName=GNU Image Manipulation Program\nName[zh_CN]=GIMP 图像编辑器\n"
                  "Icon=org.gimp.GIMP\nExec=/usr/bin/flatpak run --branch=stable org.gimp.GIMP %U\n");

    AppDesktopIndex german({user.path, system.path, flatpak.path}, {"de_AT", "de"});
    EXPECT_EQ(german.forApplicationId("org.example.Editor"),
              (DesktopAppInfo{"org.example.Editor", "Editor AT", "accessories-text-editor"}));
    EXPECT_EQ(german.forExecutable("/opt/editor/bin/editor-bin")->desktopId, "org.example.Editor");

    AppDesktopIndex chinese({user.path, system.path, flatpak.path}, {"zh_CN", "zh"});
    EXPECT_EQ(chinese.forApplicationId("org.example.Editor")->name, "Editor");
    EXPECT_EQ(chinese.forApplicationId("org.gimp.GIMP"),
              (DesktopAppInfo{"org.gimp.GIMP", "GIMP 图像编辑器", "org.gimp.GIMP"}));
    // No icon named; the id of a subfolder entry joins with "-".
    EXPECT_EQ(chinese.forApplicationId("kde-viewer"), (DesktopAppInfo{"kde-viewer", "Viewer", ""}));
    EXPECT_EQ(chinese.forExecutable("/usr/bin/viewer")->name, "Viewer");
    // Hidden entries, links and the flatpak launcher itself name nothing.
    EXPECT_EQ(chinese.forApplicationId("gone"), std::nullopt);
    EXPECT_EQ(chinese.forExecutable("/usr/bin/gone"), std::nullopt);
    EXPECT_EQ(chinese.forApplicationId("link"), std::nullopt);
    EXPECT_EQ(chinese.forExecutable("/usr/bin/flatpak"), std::nullopt);
    EXPECT_EQ(chinese.forApplicationId("org.unknown.App"), std::nullopt);
    EXPECT_EQ(chinese.forApplicationId("fifo"), std::nullopt);
    EXPECT_EQ(chinese.forApplicationId("huge"), std::nullopt);
}

TEST(AppDesktopIndexTest, InterpretersLaunchersAndMenuHiddenEntriesNameNoProcess) {
    TempFolder folder;
    // Each entry's Exec is what a desktop entry of that kind says; `names` tells whether
    // a process of that executable is named after the entry.
    const struct {
        const char* exec;
        const char* executable;
        bool names;
    } cases[] = {
        {"/usr/bin/python3.11", "/usr/bin/python3.11", false},
        {"python3 /usr/share/tool/tool.py", "/usr/bin/python3", false},
        {"env LANG=C perl /usr/bin/tool.pl", "/usr/bin/perl", false},
        {"node /usr/lib/app/main.js", "/usr/bin/node", false},
        {"java -jar /opt/app.jar", "/usr/lib/jvm/java-17/bin/java", false},
        {"lua5.4 game.lua", "/usr/bin/lua5.4", false},
        {"ruby3.1 script.rb", "/usr/bin/ruby3.1", false},
        {"wine64 app.exe", "/usr/bin/wine64", false},
        {"sh -c \"exec tool\"", "/bin/sh", false},
        {"bash /opt/start.sh", "/usr/bin/bash", false},
        {"pkexec /usr/sbin/tool", "/usr/bin/pkexec", false},
        // Programs whose names only begin like an interpreter's are applications.
        {"pythonista %U", "/usr/bin/pythonista", true},
        {"node-red", "/usr/bin/node-red", true},
        {"bashtop", "/usr/bin/bashtop", true},
        {"shotwell %U", "/usr/bin/shotwell", true},
    };
    int index = 0;
    for (const auto& entry : cases) {
        folder.write("entry" + std::to_string(index++) + ".desktop",
                     std::string("[Desktop Entry]\nType=Application\nName=Entry\nExec=") + entry.exec + "\n");
    }
    folder.write("org.example.Handler.desktop",
                 "[Desktop Entry]\nType=Application\nName=URL Handler\nNoDisplay=true\nExec=url-handler %u\n");

    AppDesktopIndex desktop({folder.path}, {});
    for (const auto& entry : cases)
        EXPECT_EQ(desktop.forExecutable(entry.executable).has_value(), entry.names) << entry.exec;
    // The menu does not show a NoDisplay entry, and neither do the process lists.
    EXPECT_EQ(desktop.forExecutable("/usr/libexec/url-handler"), std::nullopt);
    EXPECT_EQ(desktop.forApplicationId("org.example.Handler"), std::nullopt);
}

// Programs installed through links: an alternatives chain (/usr/bin/editor ->
// /etc/alternatives/editor -> /usr/bin/vim.basic), a /usr/bin link into /opt, and a link
// to an interpreter. The kernel names a process by the file it runs, so an entry is
// found through the real path its Exec or TryExec reaches, ahead of another entry that
// merely shares the file's name.
TEST(AppDesktopIndexTest, AProgramBehindLinksFindsTheEntryThatRunsIt) {
    TempFolder root;
    const fs::path bin = root.path / "usr/bin";
    fs::create_directories(bin);
    fs::create_directories(root.path / "etc/alternatives");
    fs::create_directories(root.path / "opt/tool");
    for (const fs::path& real : {bin / "vim.basic", root.path / "opt/tool/tool-real", bin / "python3.12"})
        std::ofstream(real) << "#!\n";
    fs::create_symlink(bin / "vim.basic", root.path / "etc/alternatives/vim");
    fs::create_symlink(root.path / "etc/alternatives/vim", bin / "vim");
    fs::create_symlink("../../opt/tool/tool-real", bin / "tool");
    fs::create_symlink("python3.12", bin / "scripted");
    TempFolder applications;
    applications.write("vim.desktop", "[Desktop Entry]\nType=Application\nName=Vim\nIcon=gvim\nExec=vim %F\n");
    // Same file name as the real executable, but it does not run it.
    applications.write("other.desktop", "[Desktop Entry]\nType=Application\nName=Other\nExec=/elsewhere/tool-real\n");
    applications.write("tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\nTryExec=" +
                                           (bin / "tool").string() + "\nExec=tool --gui\n");
    applications.write("scripted.desktop", "[Desktop Entry]\nType=Application\nName=Scripted\nExec=scripted\n");
    AppDesktopIndex desktop({applications.path}, {}, std::vector<fs::path>{root.path / "nowhere", bin});

    EXPECT_EQ(desktop.forExecutable((bin / "vim.basic").string()), (DesktopAppInfo{"vim", "Vim", "gvim"}));
    EXPECT_EQ(desktop.forExecutable((root.path / "opt/tool/tool-real").string()).value_or(DesktopAppInfo{}).name, "Tool");
    // A link to an interpreter names no process of it; the name alone still matches.
    EXPECT_EQ(desktop.forExecutable((bin / "python3.12").string()), std::nullopt);
    EXPECT_EQ(desktop.forExecutable("/usr/local/bin/vim").value_or(DesktopAppInfo{}).name, "Vim");
}

TEST(AppDesktopIndexTest, AnApplicationInstalledAfterTheFirstLookupIsFound) {
    TempFolder folder;
    TempFolder later;  // its applications folder does not exist yet
    folder.write("org.example.Old.desktop", "[Desktop Entry]\nType=Application\nName=Old\nExec=old-app\n");
    AppDesktopIndex desktop({folder.path, later.path / "applications"}, {});
    EXPECT_TRUE(desktop.forExecutable("/usr/bin/old-app"));
    EXPECT_EQ(desktop.forExecutable("/usr/bin/new-app"), std::nullopt);

    later.write("applications/org.example.New.desktop", "[Desktop Entry]\nType=Application\nName=New\nExec=new-app\n");
    EXPECT_EQ(desktop.forExecutable("/usr/bin/new-app").value_or(DesktopAppInfo{}).name, "New");
    fs::remove(folder.path / "org.example.Old.desktop");
    EXPECT_EQ(desktop.forExecutable("/usr/bin/old-app"), std::nullopt);
}

// A Python process runs someone's script: it keeps its own name even where a desktop
// entry starts that interpreter, while an application is named after its entry.
TEST(ProcessAppInfoCacheTest, NamesAnApplicationButNotTheInterpreterOfAScript) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) GTEST_SKIP() << "no python3 to start";
    TempFolder bin;
    const fs::path app = fixtureApplication(bin, "zelkor-named-app");
    ChildProcess appChild(QString::fromStdString(app.string()), {QStringLiteral("60")});
    ChildProcess pythonChild(python, {QStringLiteral("-c"), QStringLiteral("import time; time.sleep(60)")});
    const auto appReading = readingOf(appChild.pid(), "zelkor-named-app");
    const auto pythonReading = readingOf(pythonChild.pid(), "python");
    ASSERT_TRUE(appReading && appReading->path);
    ASSERT_TRUE(pythonReading && pythonReading->path);

    TempFolder applications;
    applications.write("org.example.Named.desktop",
                       "[Desktop Entry]\nType=Application\nName=Named App\nIcon=zelkor-no-such-icon\n"
                       "Exec=zelkor-named-app %U\n");
    // The entry an interpreter package installs, shown in the menu here to leave the
    // interpreter as the only reason not to use it.
    applications.write("python3.desktop", "[Desktop Entry]\nType=Application\nName=Python (v3)\nIcon=" +
                                              fixtureIcon(bin).string() + "\nExec=" +
                                              fs::path(*pythonReading->path).filename().string() + "\n");
    AppDesktopIndex desktop({applications.path}, {});
    ProcessAppInfoCache cache(&desktop);

    auto nameOf = [&](const MonitorKit::ProcessReading& reading) {
        return cache.displayName(QString::fromStdString(reading.name), {}, {}, QString::fromStdString(*reading.path));
    };
    auto iconOf = [&](const MonitorKit::ProcessReading& reading) {
        return cache.iconSource({}, {}, QString::fromStdString(*reading.path));
    };
    nameOf(*appReading);
    nameOf(*pythonReading);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.revision() >= 2; }, ZelkorTest::hangBoundMs)) << "both lookups answer";
    EXPECT_EQ(nameOf(*appReading), "\u2068Named App\u2069");
    EXPECT_EQ(nameOf(*pythonReading), QChar(0x2068) + QString::fromStdString(pythonReading->name) + QChar(0x2069));
    EXPECT_FALSE(nameOf(*pythonReading).isEmpty());
    // An icon the theme does not know gives no source: the row keeps its symbol.
    EXPECT_EQ(iconOf(*appReading), QString());
    EXPECT_EQ(iconOf(*pythonReading), QString());
}

// A real program started through a chain of links, as alternatives install it: the
// sampler sees the real file, and the lists still show the entry's name and icon.
TEST(ProcessAppInfoCacheTest, AProgramStartedThroughLinksGetsItsEntrysNameAndIcon) {
    TempFolder bin;
    const std::string program = "zelkor-linked-" + std::to_string(::getpid());
    const fs::path real = fixtureApplication(bin, program + ".real");
    fs::create_directories(bin.path / "alternatives");
    fs::create_directories(bin.path / "path");
    fs::create_symlink(real, bin.path / "alternatives" / program);
    fs::create_symlink(bin.path / "alternatives" / program, bin.path / "path" / program);
    ChildProcess child(QString::fromStdString((bin.path / "path" / program).string()), {QStringLiteral("60")});
    const auto reading = readingOf(child.pid(), program);
    ASSERT_TRUE(reading && reading->path);
    EXPECT_EQ(fs::path(*reading->path).filename().string(), program + ".real") << "the kernel names the real file";

    TempFolder applications;
    applications.write("org.example.Linked.desktop", "[Desktop Entry]\nType=Application\nName=Linked App\nIcon=" +
                                                         fixtureIcon(bin).string() + "\nExec=" + program + " %U\n");
    AppDesktopIndex desktop({applications.path}, {}, std::vector<fs::path>{bin.path / "path"});
    ProcessAppInfoCache cache(&desktop);
    const QString exe = QString::fromStdString(*reading->path);
    cache.displayName(QString::fromStdString(reading->name), {}, {}, exe);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.revision() >= 1; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(cache.displayName(QString::fromStdString(reading->name), {}, {}, exe), QStringLiteral("\u2068Linked App\u2069"));
    // A file the Image loads off the GUI thread, found on a worker: never the provider,
    // which reads and draws through the toolkit's theme on the GUI thread.
    EXPECT_EQ(cache.iconSource({}, {}, exe),
              QUrl::fromLocalFile(QString::fromStdString(fixtureIcon(bin).string())).toString());
}

// The process list's row of a process whose desktop entry has an icon: the row shows the
// entry's name and its icon, and the engine logs nothing. The engine is a bare one: the
// row's own use of the cache must bring what the icon needs.
TEST(ProcessRowQml, ShowsTheIconOfTheProcessDesktopEntryWithoutWarnings) {
    TempFolder bin;
    const std::string program = "zelkor-icon-app-" + std::to_string(::getpid());
    const fs::path app = fixtureApplication(bin, program);
    const fs::path icon = fixtureIcon(bin);
    // The user's own applications folder: $XDG_DATA_HOME is the tests' temporary one.
    struct Entry {
        fs::path path;
        ~Entry() {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    } entry{Platform::Xdg::dataHome() / "applications" / (program + ".desktop")};
    fs::create_directories(entry.path.parent_path());
    std::ofstream(entry.path) << "[Desktop Entry]\nType=Application\nName=Icon Fixture\nIcon=" << icon.string()
                              << "\nExec=" << program << " %U\n";

    ChildProcess child(QString::fromStdString(app.string()), {QStringLiteral("60")});
    const auto reading = readingOf(child.pid(), program);
    ASSERT_TRUE(reading && reading->path);
    const auto groups = MonitorKit::ProcessGrouping::fold({*reading});
    ASSERT_EQ(groups.size(), 1U);

    Testing::WarningCollector warnings;
    {
        QQmlEngine engine;
        QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("ProcessRow.qml")));
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties(rowProperties(ProcessGroupRows::rowOf(groups.front(), 1))));
        ASSERT_TRUE(object) << component.errorString().toStdString();
        auto* row = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(row);
        QQuickWindow window;
        window.resize(420, 40);
        row->setParentItem(window.contentItem());
        row->setWidth(420);
        window.show();

        ASSERT_TRUE(QTest::qWaitFor([&] { return !row->property("iconSource").toString().isEmpty(); }, ZelkorTest::hangBoundMs));
        EXPECT_EQ(row->property("displayName").toString(), "\u2068Icon Fixture\u2069");
        QQuickItem* image = nullptr;
        std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
            if (item->property("source").toUrl().toString() == row->property("iconSource").toString()) image = item;
            for (QQuickItem* child : item->childItems()) find(child);
        };
        find(row);
        ASSERT_TRUE(image);
        EXPECT_TRUE(QTest::qWaitFor([&] { return image->property("status").toInt() == 1; }, ZelkorTest::hangBoundMs)) << "Image.Ready";
        EXPECT_TRUE(image->isVisible());
        Testing::settle();
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

// Every engine made ready for the app can draw icons before any singleton is touched, and
// a name nothing can draw is no error in its log.
TEST(AppIconProviderQml, PreparedEnginesDrawIconsAndStayQuietAboutUnknownOnes) {
    TempFolder folder;
    const fs::path icon = fixtureIcon(folder);
    const QString known = QStringLiteral("image://appicon/") +
                          QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(icon.string())));

    Testing::WarningCollector warnings;
    {
        QQmlEngine engine;
        ZelkorApp::prepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\n"
                                         "Item {\n"
                                         "    property var statuses: [known.status, theme.status, gone.status, empty.status]\n"
                                         "    Image { id: known; source: \"%1\" }\n"
                                         "    Image { id: theme; source: \"image://appicon/zelkor-no-such-icon\" }\n"
                                         "    Image { id: gone; source: \"image://appicon/%2Fno%2Fsuch%2Ficon.png\" }\n"
                                         "    Image { id: empty; source: \"image://appicon/\" }\n"
                                         "}\n")
                              .arg(known)
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/AppIconProbe.qml")));
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        Testing::settle();
        const QVariantList statuses = object->property("statuses").toList();
        ASSERT_EQ(statuses.size(), 4);
        EXPECT_EQ(statuses[0].toInt(), 1) << "Image.Ready";
    }
    {
        // The inspector's table names icons from C++; its view brings the provider along.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import ZelkorPro\nSystemInspectorScreen {}\n", QUrl(QStringLiteral("qrc:/InspectorProbe.qml")));
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        EXPECT_NE(engine.imageProvider(QStringLiteral("appicon")), nullptr);
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

TEST(ProcessTextTest, SharesBytesAndRates) {
    const std::vector<std::pair<double, QString>> shares{
        {0, "0"}, {0.04, "0.0"}, {3.54, "3.5"}, {9.94, "9.9"}, {9.95, "10"}, {9.96, "10"}, {42.5, "43"},
        {-1, "0"}, {std::numeric_limits<double>::quiet_NaN(), "0"}};
    for (const auto& [value, text] : shares) EXPECT_EQ(ProcessText::share(value), text) << value;
    const std::vector<std::pair<double, QString>> counts{
        // Counts below one step in the words of the interface (Simplified Chinese here).
        {0, "0 字节"}, {1, "1 字节"}, {1023, "1023 字节"}, {1024, "1 KB"}, {1536, "2 KB"},
        {1048576, "1 MB"}, {1572864, "1.5 MB"}, {2415919104.0, "2.25 GB"}};
    for (const auto& [value, text] : counts) EXPECT_EQ(ProcessText::bytes(value), text) << value;
    const std::vector<std::pair<double, QString>> rates{
        {0, "0 KB/s"}, {-5, "0 KB/s"}, {std::numeric_limits<double>::quiet_NaN(), "0 KB/s"},
        {2048.9, "2 KB/s"}, {512.7, "512 字节/s"}};
    for (const auto& [value, text] : rates) EXPECT_EQ(ProcessText::rate(value), text) << value;
}

TEST(ProcessDetailModelTest, TheLatestRequestWinsAndStaleResultsAreDropped) {
    ProcessDetailModel model;
    // The first load is held up in its unit lookups, so the second overtakes it.
    const pid_t self = ::getpid();
    const auto startOf = [](pid_t pid) { return static_cast<qint64>(Platform::readProcessStartTicks(pid).value_or(0)); };
    auto slowLookups = std::make_shared<std::atomic<int>>(0);
    model.setSources({}, [self, slowLookups](std::int32_t pid) -> std::optional<std::string> {
        if (pid == self) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            ++*slowLookups;
        }
        return std::nullopt;
    });
    std::vector<int> loaded;
    QObject::connect(&model, &ProcessDetailModel::changed, [&] {
        if (!model.isLoading()) loaded.push_back(model.loadedPidOrMinus());
    });
    model.load(self, startOf(self));
    EXPECT_TRUE(model.isLoading());
    model.load(1, startOf(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, ZelkorTest::hangBoundMs));
    // Once the slow first load has done its lookups and its result has had every turn
    // of the event loop to arrive, it must have been discarded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *slowLookups > 0; }, ZelkorTest::hangBoundMs));
    QTest::qWait(200);
    EXPECT_EQ(loaded, std::vector<int>{1});
    ASSERT_TRUE(model.chain());
    EXPECT_EQ(model.chain()->chain.back().pid, 1);

    // The same process again does nothing, unless asked to reload (a reopened
    // popover): then it is read afresh.
    model.load(1, startOf(1));
    EXPECT_FALSE(model.isLoading());
    model.reload(1, startOf(1));
    EXPECT_TRUE(model.isLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(loaded, (std::vector<int>{1, 1}));
    // A pid that does not exist, a live pid under another start time (a newcomer
    // after the process seen), and a pid without a start time each give no chain, no
    // children and no thread count, rather than another process's.
    for (const auto& [pid, start] : std::vector<std::pair<int, qint64>>{
             {0x3ffffff0, 5}, {static_cast<int>(self), startOf(self) + 1}, {static_cast<int>(self), 0}}) {
        SCOPED_TRACE(std::to_string(pid) + "@" + std::to_string(start));
        model.load(pid, start);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, ZelkorTest::hangBoundMs));
        EXPECT_EQ(model.loadedStartTicksOrMinus(), start);
        EXPECT_FALSE(model.chain());
        EXPECT_TRUE(model.children().empty());
        EXPECT_EQ(model.threadCount(), std::nullopt);
        EXPECT_EQ(model.threadCountOrMinus(), -1);
    }
}

// The why-running popover traces nothing while closed, traces afresh when shown, and
// after a change of process says it is tracing until that process's chain arrives:
// it never shows the chain of the process it showed before.
TEST(ProcessWhyRunningQml, TracesWhenShownAndNeverShowsTheFormerProcesssChain) {
    Testing::WarningCollector warnings;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("ProcessWhyRunningView.qml")));
    const auto startOf = [](pid_t pid) { return double(Platform::readProcessStartTicks(pid).value_or(0)); };
    std::unique_ptr<QObject> view(component.createWithInitialProperties({{"pid", static_cast<int>(::getpid())},
                                                                         {"startTicks", startOf(::getpid())},
                                                                         {"fallbackName", QStringLiteral("tests")},
                                                                         {"active", false}}));
    ASSERT_TRUE(view) << component.errorString().toStdString();
    auto* detail = view->findChild<ProcessDetailModel*>();
    ASSERT_TRUE(detail);
    QTest::qWait(200);
    EXPECT_EQ(detail->loadedPidOrMinus(), -1) << "closed: nothing traced";
    EXPECT_FALSE(detail->isLoading());

    view->setProperty("active", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("state").toString() == QStringLiteral("loaded"); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(detail->chain()->chain.back().pid, ::getpid());

    const pid_t child = ::fork();
    if (child == 0) {
        for (;;) ::pause();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return startOf(child) > 0; }, ZelkorTest::hangBoundMs));
    view->setProperty("startTicks", startOf(child));
    view->setProperty("pid", static_cast<int>(child));
    EXPECT_EQ(view->property("state").toString(), QStringLiteral("loading"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("state").toString() == QStringLiteral("loaded"); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(detail->chain()->chain.back().pid, child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // Reopened: read again, so a process that has exited since says so.
    view->setProperty("active", false);
    view->setProperty("active", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("state").toString() == QStringLiteral("unavailable"); }, ZelkorTest::hangBoundMs));
    view.reset();
    Testing::settle();
    EXPECT_EQ(warnings.joined(), QString());
}

namespace {

/// A child named "launcher" that, on command, starts a child of its own named
/// "grandkid" or exits, leaving it to this test (made a child subreaper meanwhile).
struct Launcher {
    pid_t pid = -1;
    pid_t grandkid = -1;
    int commands = -1;
    int answers = -1;
    Launcher() {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        int down[2], up[2];
        EXPECT_EQ(::pipe(down), 0);
        EXPECT_EQ(::pipe(up), 0);
        pid = ::fork();
        if (pid == 0) {
            ZelkorTest::nameForkedChild("launcher");
            char command = 0;
            while (::read(down[0], &command, 1) == 1 && command == 'f') {
                const pid_t child = ::fork();
                if (child == 0) {
                    ZelkorTest::nameForkedChild("grandkid");
                    for (;;) ::pause();
                }
                (void)!::write(up[1], &child, sizeof child);
            }
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        commands = down[1];
        answers = up[0];
    }
    void startGrandkid() {
        (void)!::write(commands, "f", 1);
        EXPECT_EQ(::read(answers, &grandkid, sizeof grandkid), static_cast<ssize_t>(sizeof grandkid));
    }
    void exit() {
        (void)!::write(commands, "x", 1);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~Launcher() {
        ::close(commands);
        ::close(answers);
        for (pid_t* child : {&pid, &grandkid}) {
            if (*child <= 0) continue;
            ::kill(*child, SIGKILL);
            ::waitpid(*child, nullptr, 0);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
};

}  // namespace

// An open detail panel follows its process as it changes: a child it starts shows
// among its children, and a process whose parent ends shows the chain it has now,
// not the parent it had when the panel opened.
TEST(ProcessDetailPanelQml, AnOpenPanelFollowsTheChildrenAndTheChainOfItsProcess) {
    Testing::WarningCollector warnings;
    QQmlEngine engine;
    ZelkorApp::prepareEngine(engine);
    const auto startOf = [](pid_t pid) { return double(Platform::readProcessStartTicks(pid).value_or(0)); };
    struct Panel {
        std::unique_ptr<QObject> object;
        std::unique_ptr<QQuickWindow> window;
        bool showing(const QString& text) const { return Testing::findShown(window->contentItem(), text) != nullptr; }
        std::string shown() const { return Testing::shownTexts(window->contentItem()).join(QStringLiteral(" | ")).toStdString(); }
    };
    const auto open = [&](pid_t pid, const char* name) {
        Panel panel;
        QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("ProcessDetailPanel.qml")));
        const QVariantMap group{{"id", QStringLiteral("pid:%1").arg(pid)}, {"name", QString::fromLatin1(name)},
                                {"primaryPid", static_cast<int>(pid)}, {"primaryStartTicks", startOf(pid)},
                                {"processCount", 1}};
        panel.object.reset(component.createWithInitialProperties({{"group", group}}));
        EXPECT_TRUE(panel.object) << component.errorString().toStdString();
        panel.window = std::make_unique<QQuickWindow>();
        panel.window->resize(520, 520);
        if (auto* item = qobject_cast<QQuickItem*>(panel.object.get())) {
            item->setParentItem(panel.window->contentItem());
            item->setWidth(500);
        }
        panel.window->show();
        return panel;
    };

    Launcher launcher;
    Panel launcherPanel = open(launcher.pid, "launcher");
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcherPanel.showing(QStringLiteral("launcher")); }, ZelkorTest::hangBoundMs));
    EXPECT_FALSE(launcherPanel.showing(QStringLiteral("grandkid")));

    launcher.startGrandkid();
    EXPECT_TRUE(QTest::qWaitFor([&] { return launcherPanel.showing(QStringLiteral("grandkid")); }, ZelkorTest::hangBoundMs))
        << "its new child; shown: " << launcherPanel.shown();

    Panel grandkidPanel = open(launcher.grandkid, "grandkid");
    ASSERT_TRUE(QTest::qWaitFor([&] { return grandkidPanel.showing(QStringLiteral("launcher")); }, ZelkorTest::hangBoundMs))
        << "its parent in the chain; shown: " << grandkidPanel.shown();
    launcher.exit();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !grandkidPanel.showing(QStringLiteral("launcher")); }, ZelkorTest::hangBoundMs))
        << "the chain it has now; shown: " << grandkidPanel.shown();
    EXPECT_TRUE(grandkidPanel.showing(QString::number(::getpid()))) << "its new parent, this test";

    launcherPanel = {};
    grandkidPanel = {};
    Testing::settle();
    EXPECT_EQ(warnings.joined(), QString());
}

// The top-processes card with live rows, the detail panel and the why-running view of
// this test's own process: each checked for what it shows, with no QML warning, and saved
// as PNGs into $ZELKOR_PROCESS_SHOTS (a temporary folder when unset).
TEST(ProcessToolsShots, CardPanelAndWhyRunning) {
    Testing::WarningCollector warnings;
    const Testing::ShotFolder out("ZELKOR_PROCESS_SHOTS");
    QQmlEngine engine;
    ZelkorApp::prepareEngine(engine);
    SensorMonitorModel monitor;
    monitor.setSamplesProcesses(true);
    monitor.start();

    struct Shown {
        std::unique_ptr<QObject> object;
        std::unique_ptr<QQuickWindow> window;
        QQuickItem* root() const { return window->contentItem(); }
        bool shows(const QString& text) const {
            if (QTest::qWaitFor([&] { return Testing::findShown(root(), text) != nullptr; }, ZelkorTest::hangBoundMs)) return true;
            ADD_FAILURE() << "nothing shows " << text.toStdString() << "; shown: "
                          << Testing::shownTexts(root()).join(QStringLiteral(" | ")).toStdString();
            return false;
        }
    };
    auto show = [&](const QString& file, const QVariantMap& properties, const QSize& size) {
        Shown shown;
        QQmlComponent component(&engine, QUrl(Testing::moduleUrl + file));
        shown.object.reset(component.createWithInitialProperties(properties));
        EXPECT_TRUE(shown.object) << component.errorString().toStdString();
        shown.window = std::make_unique<QQuickWindow>();
        shown.window->resize(size);
        shown.window->setColor(QColor("#f2f2f7"));
        if (auto* item = qobject_cast<QQuickItem*>(shown.object.get())) {
            item->setParentItem(shown.window->contentItem());
            item->setPosition(QPointF(12, 12));
            item->setWidth(size.width() - 24);
        }
        shown.window->show();
        return shown;
    };
    const auto shoot = [&](Shown& shown, const char* name) {
        QTest::qWait(400);
        Testing::saveShot(*shown.window, out, QString::fromLatin1(name));
    };
    const QString self = QString::number(::getpid());

    // The card: one row per group the ranking gives it (this test is one at least), each
    // with its CPU share.
    Shown card = show(QStringLiteral("ProcessListView.qml"), {{"monitor", QVariant::fromValue(&monitor)}}, {460, 420});
    ASSERT_TRUE(card.object);
    EXPECT_TRUE(card.shows(QStringLiteral("Top Processes")));
    const auto sharesShown = [&] {
        static const QRegularExpression share(QStringLiteral("^\\d+(\\.\\d)?%$"));
        int shown = 0;
        for (const QString& text : Testing::shownTexts(card.root()))
            if (share.match(text).hasMatch()) ++shown;
        return shown;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const int rows = card.object->property("rowCount").toInt();
            return rows > 0 && sharesShown() == rows;
        }, ZelkorTest::hangBoundMs))
        << "shown: " << Testing::shownTexts(card.root()).join(QStringLiteral(" | ")).toStdString();
    shoot(card, "processes-1-top-card.png");
    QVariantList rows;
    for (int i = 0; i < card.object->property("rowCount").toInt(); ++i) {
        QVariant group;
        QMetaObject::invokeMethod(card.object.get(), "group", Q_RETURN_ARG(QVariant, group), Q_ARG(QVariant, i));
        rows << group;
    }
    ASSERT_FALSE(rows.isEmpty());

    // The detail panel of this process (a live row's shape, this test's own pid): its
    // tiles, its launch chain once traced, and the force-quit button.
    QVariantMap own;
    for (const QVariant& row : rows)
        if (row.toMap().value(QStringLiteral("primaryPid")).toInt() == ::getpid()) own = row.toMap();
    if (own.isEmpty()) {
        // A loaded machine ranks other groups above this one (the kernel's threads
        // first): the row is then this process's own, from a pass of its own, and
        // nothing of another row's (whose end button is hidden) is kept.
        MonitorKit::ProcessScanner scanner;
        MonitorKit::ProcessSampler sampler(scanner);
        auto readings = sampler.sampleAll();
        std::erase_if(readings, [](const auto& reading) { return reading.pid != ::getpid(); });
        const auto groups = MonitorKit::ProcessGrouping::fold(std::move(readings));
        ASSERT_EQ(groups.size(), 1u);
        own = ProcessRankingModel::groupMap(groups.front(), 1);
    }
    Shown panel = show(QStringLiteral("ProcessDetailPanel.qml"), {{"group", own}, {"cpuSharePercent", 1.5}}, {520, 520});
    ASSERT_TRUE(panel.object);
    for (const char* title : {"CPU", "内存", "进程数", "线程数", "启动链 · 为什么在运行", "强制退出"})
        EXPECT_TRUE(panel.shows(QString::fromUtf8(title))) << title;
    QQuickItem* chain = Testing::findNamed(panel.root(), QStringLiteral("chainList"));
    ASSERT_TRUE(chain);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chain->isVisible(); }, ZelkorTest::hangBoundMs)) << "the chain of a running process is traced";
    EXPECT_EQ(Testing::findShown(panel.root(), QStringLiteral("正在追溯…")), nullptr);
    EXPECT_TRUE(panel.shows(self));
    shoot(panel, "processes-2-detail-panel.png");

    // Why this process runs: its chain, ending in this process.
    Shown why = show(QStringLiteral("ProcessWhyRunningView.qml"),
                     {{"pid", static_cast<int>(::getpid())},
                      {"startTicks", double(Platform::readProcessStartTicks(::getpid()).value_or(0))},
                      {"fallbackName", QStringLiteral("tests")}},
                     {344, 300});
    ASSERT_TRUE(why.object);
    EXPECT_TRUE(QTest::qWaitFor([&] { return why.object->property("state").toString() == QStringLiteral("loaded"); }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(why.shows(QStringLiteral("Why is this running?")));
    EXPECT_TRUE(why.shows(self));
    EXPECT_EQ(Testing::findShown(why.root(), QStringLiteral("This process has exited or can't be traced.")), nullptr);
    shoot(why, "processes-3-why-running.png");
    monitor.stop();
    why = {};
    panel = {};
    card = {};
    Testing::settle();
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}
