#include "HelperClientSingleton.hpp"

#include <QJSEngine>

namespace ZelkorPro {

HelperClient* HelperClientSingleton::create(QQmlEngine*, QJSEngine*) {
    HelperClient* client = &HelperClient::shared();
    // The engine would delete a singleton it owns; this one lives for the process.
    QJSEngine::setObjectOwnership(client, QJSEngine::CppOwnership);
    return client;
}

}  // namespace ZelkorPro
