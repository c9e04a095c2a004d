/*
 * Decides which of two traffic rows stands higher in the network table and sorts a list by that
 * decision. A collator is built once per sort and passed to each name comparison, and goesBefore
 * picks the key for the requested order. The rate orders share byRate, and ties in each order end
 * at the smaller pid.
 */
#include "InspectorOrdering.hpp"

#include <QLocale>
#include <cmath>

namespace ZelkorPro::InspectorOrdering {

using MonitorKit::ProcessNetworkItem;

namespace {

// Rates of 1000 and 600 differ by 400, inside the band, so the row with more total bytes goes
// first even if it is the slower one. At 2000 against 600 the rate decides.
bool byRate(double a, double b, const ProcessNetworkItem& x, const ProcessNetworkItem& y) {
    // A NaN difference is not "greater than the band": the totals decide.
    if (std::fabs(a - b) > rateBand) return a > b;
    const std::uint64_t tx = x.totalBytes(), ty = y.totalBytes();
    if (tx != ty) return tx > ty;
    return x.pid < y.pid;
}

// The first listed port stands for the whole row. The empty test must come first, since front() on
// an empty vector is undefined.
std::int64_t portKey(const ProcessNetworkItem& item) {
    return item.listeningPorts.empty() ? missingPortKey : item.listeningPorts.front();
}

}  // namespace

QCollator nameCollator() {
    // The C locale's collation knows no numeric mode; names then sort as English does.
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator{locale};
    // Digit runs compare as numbers, so "worker2" goes before "worker10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setIgnorePunctuation(false);
    return collator;
}

bool goesBefore(NetworkSortOrder order, const ProcessNetworkItem& x, const ProcessNetworkItem& y,
                const QCollator& collator) {
    switch (order) {
        case NetworkSortOrder::downloadRate: return byRate(x.downloadRate, y.downloadRate, x, y);
        case NetworkSortOrder::uploadRate: return byRate(x.uploadRate, y.uploadRate, x, y);
        case NetworkSortOrder::totalTraffic: {
            const std::uint64_t tx = x.totalBytes(), ty = y.totalBytes();
            if (tx != ty) return tx > ty;
            return x.pid < y.pid;
        }
        case NetworkSortOrder::name: {
            if (x.name != y.name) {
                const QString a = QString::fromStdString(x.name), b = QString::fromStdString(y.name);
                int result = collator.compare(a, b);
                // Forced ordering: names that differ never compare as the same.
                if (result == 0) result = a.compare(b);
                // Different bytes can still decode to the same QString, because invalid UTF-8
                // becomes replacement characters. Such a pair falls through to the pid.
                if (result != 0) return result < 0;
            }
            return x.pid < y.pid;
        }
        case NetworkSortOrder::port: {
            const auto kx = portKey(x), ky = portKey(y);
            if (kx != ky) return kx < ky;
            return x.pid < y.pid;
        }
    }
    return x.pid < y.pid;
}

std::vector<ProcessNetworkItem> sorted(std::vector<ProcessNetworkItem> items, NetworkSortOrder order) {
    const QCollator collator = nameCollator();
    stableMergeSort(items, [&](const ProcessNetworkItem& a, const ProcessNetworkItem& b) {
        return goesBefore(order, a, b, collator);
    });
    return items;
}

}  // namespace ZelkorPro::InspectorOrdering
