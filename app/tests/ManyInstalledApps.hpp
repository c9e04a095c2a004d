// A machine of many ".app" bundles for the uninstaller screen, over the real app manager
// and a store of its own: "App <i>" in "App<i>.app", every tenth one Apple's (protected).
#pragma once

#include <AppManagerKit/AppManager.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <Platform/HomeLayout.hpp>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "AppManagerScreenModel.hpp"
#include "ProStorageStore.hpp"

namespace ZelkorPro::Testing {

struct ManyInstalledApps {
    class Gui final : public BaseKit::Executor {
      public:
        void post(Task task) override {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
        }
    };

    QTemporaryDir dir;
    std::filesystem::path root = std::filesystem::path(dir.path().toStdString());
    std::filesystem::path apps = root / "Applications";
    // Outlives every machine: work still in flight when one goes posts its (dropped)
    // result here after the manager is gone.
    static inline Gui gui;
    std::unique_ptr<AppManagerKit::AppManager> manager;
    std::unique_ptr<ProStorageStore> store;
    std::unique_ptr<AppManagerScreenModel> model;

    static std::string idOf(int i) { return (i % 10 == 0 ? "com.apple.many" : "org.many.app") + std::to_string(i); }
    static std::filesystem::path bundleOf(const std::filesystem::path& apps, int i) {
        return apps / ("App" + std::to_string(i) + ".app");
    }

    /// `count` bundles, each with `payload` bytes of its own; measured by `measure`
    /// (absent: for real, at background priority).
    ManyInstalledApps(int count, std::size_t payload, AppManagerKit::Measurer measure = {}) {
        for (int i = 0; i < count; ++i) {
            const std::filesystem::path contents = bundleOf(apps, i) / "Contents";
            std::filesystem::create_directories(contents / "MacOS");
            std::ofstream(contents / "Info.plist")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                << "<key>CFBundleIdentifier</key><string>" << idOf(i) << "</string>"
                << "<key>CFBundleName</key><string>App " << i << "</string></dict></plist>\n";
            if (payload > 0) std::ofstream(contents / "MacOS/run") << std::string(payload, 'r');
        }
        AppManagerKit::AppManagerEnvironment env;
        env.applicationFolders = std::vector<std::filesystem::path>{apps};
        env.flatpakInstallations = std::vector<AppManagerKit::FlatpakInstallation>{};
        env.languages = std::vector<std::string>{};
        env.desktopEntryFolders = std::vector<std::filesystem::path>{};
        env.appImageFolders = std::vector<std::filesystem::path>{};
        env.packagedEntryFolders = std::vector<std::filesystem::path>{};
        if (measure) env.measure = std::move(measure);
        manager = std::make_unique<AppManagerKit::AppManager>(gui, BaseKit::WorkerPool::shared(),
                                                              root / "home", env);
        StorageStoreSeams seams;
        seams.apps = appListTarget(*manager);
        seams.orphans = orphanListTarget(*manager);
        seams.layout = [this] { return Platform::HomeLayout(root / "home"); };
        seams.watch = [](std::vector<std::filesystem::path>) {};
        store = std::make_unique<ProStorageStore>(std::move(seams));
        manager->setObserver(
            [s = store.get()](AppManagerKit::AppManager::Property p) { emit s->appManagerChanged(int(p)); });
        model = std::make_unique<AppManagerScreenModel>(*store, *manager);
    }
    ~ManyInstalledApps() { manager->setObserver({}); }
    ManyInstalledApps(const ManyInstalledApps&) = delete;
    ManyInstalledApps& operator=(const ManyInstalledApps&) = delete;
};

}  // namespace ZelkorPro::Testing
