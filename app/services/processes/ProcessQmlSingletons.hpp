#pragma once

#include <QObject>
#include <QtQml/qqml.h>

#include "ProcessActionService.hpp"
#include "ProcessAppInfoCache.hpp"
#include "ProcessNetworkService.hpp"

class QQmlEngine;
class QJSEngine;

namespace ZelkorPro {

// The process services can be default-constructed (tests make their own), and for such
// a class QML builds a fresh object per engine instead of asking its factory. These
// registrations hand every engine the process-wide instance that C++ reaches through
// `shared()`, so a QML call and a C++ call meet the same service and cache.

/// The QML singleton ProcessActionService: `ProcessActionService::shared()`.
struct ProcessActionServiceForeign {
    Q_GADGET
    QML_FOREIGN(ZelkorPro::ProcessActionService)
    QML_NAMED_ELEMENT(ProcessActionService)
    QML_SINGLETON
  public:
    static ProcessActionService* create(QQmlEngine*, QJSEngine*);
};

/// The QML singleton ProcessNetworkService: `ProcessNetworkService::shared()`.
struct ProcessNetworkServiceForeign {
    Q_GADGET
    QML_FOREIGN(ZelkorPro::ProcessNetworkService)
    QML_NAMED_ELEMENT(ProcessNetworkService)
    QML_SINGLETON
  public:
    static ProcessNetworkService* create(QQmlEngine*, QJSEngine*);
};

/// The QML singleton ProcessAppInfoCache: `ProcessAppInfoCache::shared()`. It also makes
/// sure the engine can draw the icons the cache names.
struct ProcessAppInfoCacheForeign {
    Q_GADGET
    QML_FOREIGN(ZelkorPro::ProcessAppInfoCache)
    QML_NAMED_ELEMENT(ProcessAppInfoCache)
    QML_SINGLETON
  public:
    static ProcessAppInfoCache* create(QQmlEngine*, QJSEngine*);
};

}  // namespace ZelkorPro
