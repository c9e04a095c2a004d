#pragma once

#include "ProDomain.hpp"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace ZelkorPro {

/// How the main workspace presents one domain. Texts are untranslated source strings.
struct DomainEntry {
    ProDomain domain;
    const char* section;      ///< sidebar section header
    const char* title;        ///< sidebar entry text and navigation title
    const char* symbol;       ///< SF Symbols name of the entry
    const char* badge;        ///< trailing badge of the entry, empty for none
    const char* pickerLabel;  ///< accessible label of the sub-tab picker
    std::vector<const char*> subTabs;  ///< picker options; an option's position is its index
    const char* container;    ///< QML component that shows the domain
};

/// The sidebar sections, texts, symbols and sub-tab options of the six domains, and the
/// container that shows each. Stateless; the QML singleton translates the texts.
class WorkspaceCatalog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit WorkspaceCatalog(QObject* parent = nullptr);

    /// One entry per domain, in domain order.
    static const std::vector<DomainEntry>& entries();
    /// The entry of `domain`; a value outside the six gives the monitor entry.
    static const DomainEntry& entry(ProDomain domain);

    /// The sidebar sections in order: [{ title: string, domains: [ProDomain...] }].
    Q_INVOKABLE QVariantList sections() const;
    Q_INVOKABLE QString title(ZelkorPro::ProDomainEnum::ProDomain domain) const;
    Q_INVOKABLE QString symbol(ZelkorPro::ProDomainEnum::ProDomain domain) const;
    Q_INVOKABLE QString badge(ZelkorPro::ProDomainEnum::ProDomain domain) const;
    Q_INVOKABLE QString pickerLabel(ZelkorPro::ProDomainEnum::ProDomain domain) const;
    Q_INVOKABLE QStringList subTabs(ZelkorPro::ProDomainEnum::ProDomain domain) const;
    /// The file name of the domain's container component, e.g. "StorageCleanerView.qml".
    Q_INVOKABLE QString containerSource(ZelkorPro::ProDomainEnum::ProDomain domain) const;
};

}  // namespace ZelkorPro
