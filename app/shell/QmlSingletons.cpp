/*
 * Gives each QML engine the process-wide shared objects, passed through keptByCpp, rather than
 * objects of its own.
 */
#include "QmlSingletons.hpp"

#include "CppOwnedSingleton.hpp"

namespace ZelkorPro {

ProAppModel* ProAppModelForeign::create(QQmlEngine*, QJSEngine*) {
    return keptByCpp(ProAppModel::shared());
}

HelperStatus* HelperStatusForeign::create(QQmlEngine*, QJSEngine*) {
    return keptByCpp(HelperStatus::shared());
}

}  // namespace ZelkorPro
