#include "ProcessQmlSingletons.hpp"

#include <QQmlEngine>

#include "AppIconProvider.hpp"

namespace ZelkorPro {

namespace {

// The engine deletes singletons it owns when it goes away; these live for the process.
template <typename T>
T* keptByCpp(T& instance) {
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}

}  // namespace

ProcessActionService* ProcessActionServiceForeign::create(QQmlEngine*, QJSEngine*) {
    return keptByCpp(ProcessActionService::shared());
}

ProcessNetworkService* ProcessNetworkServiceForeign::create(QQmlEngine*, QJSEngine*) {
    return keptByCpp(ProcessNetworkService::shared());
}

ProcessAppInfoCache* ProcessAppInfoCacheForeign::create(QQmlEngine* engine, QJSEngine*) {
    if (engine) AppIconProvider::install(*engine);
    return keptByCpp(ProcessAppInfoCache::shared());
}

}  // namespace ZelkorPro
