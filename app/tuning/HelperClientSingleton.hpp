#pragma once

#include <QtQml/qqml.h>

#include <QObject>

#include "HelperClient.hpp"

class QQmlEngine;
class QJSEngine;

namespace ZelkorPro {

/// The QML singleton HelperClient: `HelperClient::shared()`. A foreign registration,
/// because for a default-constructible class QML would make a fresh client per engine
/// instead of asking a factory.
struct HelperClientSingleton {
    Q_GADGET
    QML_FOREIGN(ZelkorPro::HelperClient)
    QML_NAMED_ELEMENT(HelperClient)
    QML_SINGLETON

  public:
    static HelperClient* create(QQmlEngine*, QJSEngine*);
};

}  // namespace ZelkorPro
