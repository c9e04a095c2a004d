#pragma once

#include "HelperStatus.hpp"
#include "ProAppModel.hpp"

#include <QObject>
#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace ZelkorPro {

// These classes can be default-constructed (tests make their own instances), and for such
// classes QML would construct a fresh object per engine instead of calling a factory. The
// registrations below hand every engine the process-wide instance instead.

/// The QML singleton ProAppModel: `ProAppModel::shared()`.
struct ProAppModelForeign {
    Q_GADGET
    QML_FOREIGN(ZelkorPro::ProAppModel)
    QML_NAMED_ELEMENT(ProAppModel)
    QML_SINGLETON

public:
    static ProAppModel* create(QQmlEngine*, QJSEngine*);
};

/// The QML singleton HelperStatus: `HelperStatus::shared()`.
struct HelperStatusForeign {
    Q_GADGET
    QML_FOREIGN(ZelkorPro::HelperStatus)
    QML_NAMED_ELEMENT(HelperStatus)
    QML_SINGLETON

public:
    static HelperStatus* create(QQmlEngine*, QJSEngine*);
};

}  // namespace ZelkorPro
