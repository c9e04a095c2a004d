/*
 * Factories through which QML gets the C++ `shared()` instances, each passed through `keptByCpp`.
 */
#include "ProcessQmlSingletons.hpp"

#include <QQmlEngine>

#include "CppOwnedSingleton.hpp"

#include "AppIconProvider.hpp"

namespace ZelkorPro {

ProcessActionService* ProcessActionServiceForeign::create(QQmlEngine*, QJSEngine*) {
    return keptByCpp(ProcessActionService::shared());
}

ProcessNetworkService* ProcessNetworkServiceForeign::create(QQmlEngine*, QJSEngine*) {
    return keptByCpp(ProcessNetworkService::shared());
}

ProcessAppInfoCache* ProcessAppInfoCacheForeign::create(QQmlEngine* engine, QJSEngine*) {
    // Installed before the cache is returned, so the provider is in place when QML first uses it.
    if (engine) AppIconProvider::install(*engine);
    return keptByCpp(ProcessAppInfoCache::shared());
}

}  // namespace ZelkorPro
