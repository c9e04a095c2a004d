/*
 * Keeps the latest network status and interface list for readers on other threads. The watcher's
 * callback hands each path to update(), which resolves it into a new state and swaps that in under
 * the mutex; the getters copy out under the same mutex. Status and interfaces are read by separate
 * calls, so a change may fall between the two.
 */
#include "MonitorKit/PathMonitor.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace MonitorKit {

PathMonitor::PathMonitor(Platform::SystemRoots roots)
    : m_roots(std::move(roots)),
      m_watcher([this](const Platform::NetworkPathState& path) { update(path); }) {}

PathMonitor::~PathMonitor() {
    // The callback captures this, so the watcher is stopped while the mutex and state still exist.
    m_watcher.stop();
}

void PathMonitor::start() {
    m_watcher.start();
}

void PathMonitor::stop() {
    m_watcher.stop();
}

bool PathMonitor::isObserving() const {
    return m_watcher.isRunning();
}

PathStatus PathMonitor::currentStatus() const {
    std::lock_guard lock(m_mutex);
    return m_state.status;
}

std::vector<PathMonitor::ResolvedInterface> PathMonitor::currentInterfaces() const {
    std::lock_guard lock(m_mutex);
    return m_state.interfaces;
}

void PathMonitor::update(const Platform::NetworkPathState& path) {
    // Resolved before the lock is taken, so readers wait only for the move.
    State state = resolve(path, m_roots);
    std::lock_guard lock(m_mutex);
    m_state = std::move(state);
}

InterfaceFamily PathMonitor::family(Platform::LinkKind kind) {
    switch (kind) {
        case Platform::LinkKind::wireless:
            return InterfaceFamily::wifi;
        case Platform::LinkKind::wwan:
            return InterfaceFamily::cellular;
        case Platform::LinkKind::ethernet:
            return InterfaceFamily::wired;
        case Platform::LinkKind::loopback:
            return InterfaceFamily::loopback;
        case Platform::LinkKind::other:
            return InterfaceFamily::other;
    }
    return InterfaceFamily::other;
}

PathMonitor::State PathMonitor::resolve(const Platform::NetworkPathState& path,
                                        const Platform::SystemRoots& roots) {
    // Holds pointers into path.links, valid only during this call. The key order later lists
    // interfaces without a route by ascending index.
    std::map<int, const Platform::NetworkLinkState*> available;
    for (const auto& link : path.links) {
        if (link.isUpWithCarrier()) available[link.index] = &link;
    }

    // Interfaces that carry a usable default route, best route first.
    std::vector<Platform::DefaultRoute> routes;
    for (const auto& route : path.defaultRoutes) {
        if (available.count(route.outputIndex) > 0) routes.push_back(route);
    }
    // The lowest priority number wins; stable, so equal routes keep the order they came in.
    std::stable_sort(routes.begin(), routes.end(),
                     [](const auto& a, const auto& b) { return a.priority < b.priority; });

    std::map<int, InterfaceFamily> families;
    for (const auto& [index, link] : available) {
        families[index] =
            family(Platform::classifyLink(link->name, link->hardwareType, !link->kind.empty(), roots));
    }

    State state;
    std::set<int> listed;
    std::set<InterfaceFamily> usedFamilies;
    for (const auto& route : routes) {
        usedFamilies.insert(families[route.outputIndex]);
        // An interface with several default routes is listed once, at its best one. With links 1,
        // 2 and 3 up and routes 3 (100), 2 (600) and 3 (700), the order is 3, 2, then 1 from the
        // loop below.
        if (listed.insert(route.outputIndex).second)
            state.interfaces.push_back({available[route.outputIndex]->name, families[route.outputIndex]});
    }
    for (const auto& [index, link] : available) {
        if (listed.insert(index).second) state.interfaces.push_back({link->name, families[index]});
    }

    // Links that are up but carry no default route still count as offline; their interfaces stay
    // listed.
    if (routes.empty()) {
        state.status = PathStatus::unsatisfied();
        return state;
    }
    // The reported family follows this fixed order, not route priority: wired at 100 and wifi at
    // 600 give satisfied(wifi), though the wired interface is listed first.
    for (InterfaceFamily preferred : {InterfaceFamily::wifi, InterfaceFamily::cellular,
                                      InterfaceFamily::wired, InterfaceFamily::loopback}) {
        if (usedFamilies.count(preferred) > 0) {
            state.status = PathStatus::satisfied(preferred);
            return state;
        }
    }
    state.status = PathStatus::satisfied(InterfaceFamily::other);
    return state;
}

}  // namespace MonitorKit
