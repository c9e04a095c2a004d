// QML's singletons are the objects C++ reaches through `shared()`: a state change made in
// C++ (a tray docked, a process ended, an icon looked up) must be what QML binds to.
#include "AccountIdentity.hpp"
#include "AppearanceSettings.hpp"
#include "CleanerWhitelist.hpp"
#include "Defaults.hpp"
#include "HelperClient.hpp"
#include "HelperStatus.hpp"
#include "HistoryStore.hpp"
#include "KeepAwakeManager.hpp"
#include "MonitoringCenter.hpp"
#include "ProAppModel.hpp"
#include "ProStorageStore.hpp"
#include "ProcessActionService.hpp"
#include "ProcessAppInfoCache.hpp"
#include "ProcessNetworkService.hpp"
#include "QmlTestSupport.hpp"
#include "ReviewPromptManager.hpp"
#include "TrayPanel.hpp"
#include "WebAuthSession.hpp"
#include "ZelkorApp.hpp"

#include <QQmlComponent>
#include <QPointer>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

struct SharedSingleton {
    const char* name;
    std::function<QObject*()> shared;
};

// Every QML singleton of the module that also has a process-wide C++ instance.
const std::vector<SharedSingleton>& sharedSingletons() {
    static const std::vector<SharedSingleton> list{
        {"AccountIdentity", [] { return &AccountIdentity::shared(); }},
        {"AppearanceSettings", [] { return &AppearanceSettings::shared(); }},
        {"CleanerWhitelist", [] { return &CleanerWhitelist::shared(); }},
        {"Defaults", [] { return &Defaults::shared(); }},
        {"HelperClient", [] { return &HelperClient::shared(); }},
        {"HelperStatus", [] { return &HelperStatus::shared(); }},
        {"HistoryStore", [] { return &HistoryStore::shared(); }},
        {"KeepAwakeManager", [] { return &KeepAwakeManager::shared(); }},
        {"MonitoringCenter", [] { return &MonitoringCenter::shared(); }},
        {"ProAppModel", [] { return &ProAppModel::shared(); }},
        {"ProStorageStore", [] { return &ProStorageStore::shared(); }},
        {"ProcessActionService", [] { return &ProcessActionService::shared(); }},
        {"ProcessAppInfoCache", [] { return &ProcessAppInfoCache::shared(); }},
        {"ProcessNetworkService", [] { return &ProcessNetworkService::shared(); }},
        {"ReviewPromptManager", [] { return &ReviewPromptManager::shared(); }},
        {"TrayPanel", [] { return &TrayPanel::shared(); }},
        {"WebAuthSession", [] { return &WebAuthSession::shared(); }},
    };
    return list;
}

// The object QML's `name` stands for in `engine`, read the way a screen reads it.
QObject* qmlSingleton(QQmlEngine& engine, const char* name) {
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQml\nimport ZelkorPro\nQtObject { property QtObject instance: %1 }\n")
                          .arg(QString::fromLatin1(name))
                          .toUtf8(),
                      QUrl(moduleUrl + QStringLiteral("SingletonIdentityProbe.qml")));
    std::unique_ptr<QObject> probe(component.create());
    if (!probe) {
        ADD_FAILURE() << name << ": " << component.errorString().toStdString();
        return nullptr;
    }
    return probe->property("instance").value<QObject*>();
}

}  // namespace

TEST(QmlSingletons, EveryEngineGetsTheSharedInstanceAndNeverDeletesIt) {
    WarningCollector warnings;
    std::vector<QPointer<QObject>> instances;
    for (const SharedSingleton& singleton : sharedSingletons()) instances.emplace_back(singleton.shared());
    for (int round = 0; round < 2; ++round) {
        // The second engine comes after the first is gone, as the tests' engines do.
        QQmlEngine engine;
        ZelkorApp::prepareEngine(engine);
        for (const SharedSingleton& singleton : sharedSingletons())
            EXPECT_EQ(qmlSingleton(engine, singleton.name), singleton.shared()) << singleton.name << ", engine " << round;
    }
    settle();
    for (std::size_t i = 0; i < instances.size(); ++i)
        EXPECT_FALSE(instances[i].isNull()) << sharedSingletons()[i].name << " was deleted with an engine";
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}
