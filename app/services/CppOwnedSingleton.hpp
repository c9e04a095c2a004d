#pragma once

#include <QJSEngine>

namespace ZelkorPro {

/// What a QML singleton factory returns for a process-wide instance that C++ reaches
/// through `shared()`: the engine deletes singletons it owns when it goes away, and these
/// live for the process.
template <typename T>
T* keptByCpp(T& instance) {
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}

}  // namespace ZelkorPro
