#include "QmlSingletons.hpp"

#include <QJSEngine>

namespace ZelkorPro {

namespace {

// The engine deletes singletons it owns when it goes away; these live for the process.
template <typename T>
T* keptByCpp(T& instance) {
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}

}  // namespace

ProAppModel* ProAppModelForeign::create(QQmlEngine*, QJSEngine*) {
    return keptByCpp(ProAppModel::shared());
}

HelperStatus* HelperStatusForeign::create(QQmlEngine*, QJSEngine*) {
    return keptByCpp(HelperStatus::shared());
}

}  // namespace ZelkorPro
