/*
 * Holds one set of storage scan results for the process and tracks when each stops matching the
 * disk. The engines are reached through callback tables (the seams), so scanning, marking and
 * routing treat them alike. Watcher batches cross from a background thread through the gate, are
 * routed to the results they affect and turn dirty flags on; a finished scan turns its flag off.
 * Removals are bracketed: batches are held while a bracket is open, and the delayed end of the
 * last one drops the removed paths and replays the rest. Seams must be in place before watching
 * starts, and work that may outlive the store has to check or go through the gate.
 */
#include "ProStorageStore.hpp"

#include <AICleanKit/AICleaner.hpp>
#include <AICleanKit/AIModelSlimmer.hpp>
#include <AppManagerKit/AppManager.hpp>
#include <BaseKit/Executor.hpp>
#include <BaseKit/PathIndex.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <DiskAnalyzerKit/DiskAnalyzer.hpp>
#include <FullCleanerKit/FullCleaner.hpp>
#include <Platform/FsChangeWatcher.hpp>
#include <Platform/UserDefaults.hpp>
#include <Platform/Xdg.hpp>
#include <QFile>
#include <QQmlEngine>
#include <QTimer>
#include <algorithm>
#include <iterator>

#include "CleanerWhitelist.hpp"
#include "GuiGate.hpp"
#include "WhitelistCodec.hpp"

namespace fs = std::filesystem;

namespace ZelkorPro {

namespace {

Platform::HomeLayout currentLayout() {
    // The engines read the XDG variables for the real home folder only; the store
    // resolves the same way so both agree on the folders.
    return Platform::HomeLayout::fromEnvironment(Platform::Xdg::homeDir());
}

}  // namespace

// The store is allocated once and not deleted, so its destructor does not run during static
// teardown, when the worker pool or the whitelist could already be gone. The empty seams make
// installEngines supply the real layout, timer and watcher.
ProStorageStore& ProStorageStore::shared() {
    static ProStorageStore* store = new ProStorageStore(Platform::Xdg::homeDir(), CleanerWhitelist::shared(), {});
    return *store;
}

// QML takes ownership of an object returned by a singleton factory unless told otherwise, and
// would delete the shared store along with its engine. C++ ownership has to be set before the
// pointer is handed over.
ProStorageStore* ProStorageStore::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

// The engines and the GUI executor stay null here. The watch seam, if given, is called before this
// constructor returns, so it must not rely on the finished store.
ProStorageStore::ProStorageStore(StorageStoreSeams seams, QObject* parent)
    : QObject(parent), m_seams(std::move(seams)), m_gate(GuiGate::make(this)) {
    restartWatching();
}

ProStorageStore::ProStorageStore(const fs::path& home, CleanerWhitelist& whitelist, StorageStoreSeams seams,
                                 QObject* parent)
    : QObject(parent),
      m_seams(std::move(seams)),
      m_gate(GuiGate::make(this)),
      m_gui(std::make_unique<GuiGateExecutor>(m_gate)) {
    // Engines come first: restartWatching needs the layout, analyzer and watch seams that this
    // call fills in.
    installEngines(home, whitelist);
    restartWatching();
}

// The gate is closed while all members still exist. Callbacks that arrive later find it closed and
// leave the store alone, although they still hold its address.
ProStorageStore::~ProStorageStore() { m_gate->close(); }

// Builds the engines, forwards their notifications as signals and connects them to the seams. The
// scan targets and the analyzer link are overwritten even if the caller passed some; layout, after
// and watch are filled in only where the caller left them empty.
void ProStorageStore::installEngines(const fs::path& home, CleanerWhitelist& whitelist) {
    auto& workers = BaseKit::WorkerPool::shared();
    m_fullCleaner = std::make_unique<FullCleanerKit::FullCleaner>(*m_gui, workers);
    m_aiCleaner = std::make_unique<AICleanKit::AICleaner>(*m_gui, workers);
    m_modelSlimmer = std::make_unique<AICleanKit::AIModelSlimmer>(*m_gui, workers);
    m_fullCleaner->setObserver([this](FullCleanerKit::FullCleaner::Property p) { emit fullCleanerChanged(int(p)); });
    m_aiCleaner->setObserver([this](AICleanKit::AICleaner::Property p) { emit aiCleanerChanged(int(p)); });
    m_modelSlimmer->setObserver([this](AICleanKit::AIModelSlimmer::Property p) { emit modelSlimmerChanged(int(p)); });

    m_diskAnalyzer = std::make_unique<DiskAnalyzerKit::DiskAnalyzer>(*m_gui, workers);
    AppManagerKit::AppManagerEnvironment appEnvironment;
    // A supplied environment is copied as a whole, settings included; the standard user defaults
    // are used only when none was given.
    if (m_seams.appEnvironment)
        appEnvironment = *m_seams.appEnvironment;
    else
        appEnvironment.settings = &Platform::UserDefaults::standard();
    m_appManager =
        std::make_unique<AppManagerKit::AppManager>(*m_gui, workers, home, std::move(appEnvironment));
    m_diskAnalyzer->setObserver([this](DiskAnalyzerKit::DiskAnalyzer::Property p) { emit diskAnalyzerChanged(int(p)); });
    m_appManager->setObserver([this](AppManagerKit::AppManager::Property p) {
        // Both cleaners ask the same question of what is installed; the uninstaller alone
        // remembers the applications whose link it removed.
        if (p == AppManagerKit::AppManager::Property::apps &&
            m_appManager->linkTargetsGeneration() != m_linkTargetsGiven) {
            // The generation is remembered so that later notifications about the apps, with
            // unchanged link targets, do not copy the whole set to the cleaner again.
            m_linkTargetsGiven = m_appManager->linkTargetsGeneration();
            const auto& targets = m_appManager->linkTargets();
            m_fullCleaner->setLinkTargets({targets.begin(), targets.end()});
        }
        emit appManagerChanged(int(p));
    });

    // What an earlier launch learnt of installed applications counts from the start.
    const auto& knownTargets = m_appManager->linkTargets();
    // Recording the generation along with this first hand-over keeps the observer from repeating
    // it. If the generation is 4 now, the observer passes targets on only once it is something
    // other than 4.
    m_linkTargetsGiven = m_appManager->linkTargetsGeneration();
    m_fullCleaner->setLinkTargets({knownTargets.begin(), knownTargets.end()});
    m_fullCleaner->setHomeURL(home);
    m_aiCleaner->setHomeURL(home);
    m_modelSlimmer->setHomeURL(home);

    // Runs once now and again on each change, giving the four engines the same copied list. It
    // refers to the whitelist by reference, which holds because the whitelist itself is the sender
    // that triggers it; using this store as the context ends the connection when the store goes.
    const auto applyWhitelist = [this, &whitelist] {
        const std::vector<fs::path> paths(whitelist.paths().begin(), whitelist.paths().end());
        m_fullCleaner->setWhitelist(paths);
        m_aiCleaner->setWhitelist(paths);
        m_modelSlimmer->setWhitelist(paths);
        m_appManager->setWhitelist(paths);
    };
    applyWhitelist();
    connect(&whitelist, &CleanerWhitelist::pathsChanged, this, applyWhitelist);

    auto* full = m_fullCleaner.get();
    // The callbacks keep the bare engine pointer, which stays valid because the owning unique_ptr
    // is not reassigned after this point. The force argument is ignored, since a scan here covers
    // every category regardless. The last callback flattens the results into the paths that
    // markListingsStale compares with removals.
    m_seams.fullClean = {[full] { return full->lastScanDate().has_value(); }, [full] { return full->state().isBusy(); },
                         [full](bool, std::function<void()> done) {
                             full->scan(FullCleanerKit::allFullCleanCategories(), std::move(done));
                         },
                         [full] {
                             std::vector<fs::path> paths;
                             for (const auto& result : full->results())
                                 for (const auto& item : result.items) paths.push_back(item.url);
                             return paths;
                         }};
    auto* ai = m_aiCleaner.get();
    m_seams.ai = {[ai] { return ai->lastScanDate().has_value(); }, [ai] { return ai->state().isBusy(); },
                  [ai](bool, std::function<void()> done) { ai->scan(std::move(done)); },
                  [ai] {
                      std::vector<fs::path> paths;
                      for (const auto& group : ai->groups())
                          for (const auto& item : group.items) paths.push_back(item.url);
                      return paths;
                  }};
    auto* models = m_modelSlimmer.get();
    m_seams.models = {[models] { return models->lastScanDate().has_value(); },
                      [models] { return models->state().isBusy(); },
                      [models](bool, std::function<void()> done) { models->scan(std::move(done)); },
                      [models] {
                          std::vector<fs::path> paths;
                          for (const auto& group : models->groups())
                              for (const auto& item : group.items) {
                                  paths.push_back(item.url);
                                  // Companion paths count as listed too, so removing just a
                                  // companion from another screen also makes the model list stale.
                                  paths.insert(paths.end(), item.companions.begin(), item.companions.end());
                              }
                          return paths;
                      }};
    setAppTargets(appListTarget(*m_appManager), orphanListTarget(*m_appManager));
    auto* analyzer = m_diskAnalyzer.get();
    // With no folder open the router gets no explorer folder at all. Otherwise the path is
    // standardized here, before it takes part in routing.
    setAnalyzer({[analyzer]() -> std::optional<fs::path> {
                     if (!analyzer->currentPath()) return std::nullopt;
                     return fs::path(DiskAnalyzerKit::standardizedPath(*analyzer->currentPath()));
                 },
                 [analyzer](const fs::path& path) { analyzer->invalidate(path); }});

    if (!m_seams.layout) m_seams.layout = currentLayout;
    if (!m_seams.after)
        m_seams.after = [this](std::chrono::milliseconds delay, std::function<void()> task) {
            QTimer::singleShot(delay, this, std::move(task));
        };
    // A caller that supplies its own watch leaves here, so setup that must happen in every case
    // belongs above this line.
    if (m_seams.watch) return;
    m_seams.watch = [this](std::vector<fs::path> folders) {
        // The watcher is made on the first call and reused by later restarts, which only start it
        // again over new folders. The posted task keeps its own shared pointer, so the watcher
        // lives until start returns even if the store goes first.
        if (!m_watcher) {
            Platform::FsChangeWatcher::Options options;
            // Moves to the Trash land there; they never change a result. The metadata store
            // those moves rewrite stays watched: the explorer's sizes must follow it.
            options.excluded = {Platform::Xdg::dataHome() / "Trash"};
            m_watcher = std::make_shared<Platform::FsChangeWatcher>(
                // From the watcher's thread, to this store's, while it exists.
                Platform::FsChangeWatcher::TimedCallback(
                    [gate = m_gate](std::vector<Platform::FsChangeWatcher::Change> batch) {
                        gate->post([batch = std::move(batch)](ProStorageStore& self) {
                            self.handleChangesSeen(batch);
                        });
                    }),
                options);
        }
        // Adding recursive watches walks whole trees: never on the GUI thread.
        BaseKit::WorkerPool::shared().post(
            [watcher = m_watcher, folders = std::move(folders)] { watcher->start(folders); });
    };
}

void ProStorageStore::setAppTargets(StorageScanTarget apps, StorageScanTarget orphans) {
    m_seams.apps = std::move(apps);
    m_seams.orphans = std::move(orphans);
}

void ProStorageStore::setAnalyzer(StorageAnalyzerLink analyzer) { m_seams.analyzer = std::move(analyzer); }

// The one place where dirty flags change. Clearing wipes the recorded cause even when the flag was
// already off, while the signal is sent only for a real change. Passing the signal as a member
// pointer lets the same code serve each flag.
void ProStorageStore::setFlag(bool& flag, bool value, void (ProStorageStore::*signal)()) {
    // A result made fresh has no cause left to be stale.
    if (!value)
        if (StaleCause* cause = staleCauseOf(flag)) *cause = {};
    if (flag == value) return;
    flag = value;
    emit(this->*signal)();
}

// Finds the cause by the address of the flag, so callers must pass the member itself and not a
// copy. The disk flag has no cause and gives null; code that uses the result unchecked must pass
// one of these five flags.
ProStorageStore::StaleCause* ProStorageStore::staleCauseOf(const bool& flag) {
    const std::array<const bool*, 5> flags = {&m_fullCleanDirty, &m_aiDirty, &m_modelsDirty, &m_appsDirty,
                                              &m_orphansDirty};
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i] == &flag) return &m_staleCauses[i];
    return nullptr;
}

// Takes back marks that came from removals alone. If the full clean was marked because another
// screen removed /c/x, and its own clean has since dropped /c/x, its flag goes off. One watcher
// change in the cause keeps the flag on, because only a new scan can account for that.
void ProStorageStore::dropStaleRemovalsNoLongerListed() {
    const auto recheck = [&](const StorageScanTarget& target, bool& flag, void (ProStorageStore::*signal)()) {
        StaleCause* cause = staleCauseOf(flag);
        if (!flag || !cause || cause->changed || cause->removed.empty() || !target.listed || target.listedLater)
            return;
        const BaseKit::PathIndex gone(cause->removed);
        const std::vector<fs::path> listed = target.listed();
        if (std::none_of(listed.begin(), listed.end(),
                         [&](const fs::path& p) { return gone.touches(BaseKit::standardizedPath(p)); }))
            setFlag(flag, false, signal);
    };
    recheck(m_seams.fullClean, m_fullCleanDirty, &ProStorageStore::fullCleanDirtyChanged);
    recheck(m_seams.ai, m_aiDirty, &ProStorageStore::aiDirtyChanged);
    recheck(m_seams.models, m_modelsDirty, &ProStorageStore::modelsDirtyChanged);
    recheck(m_seams.apps, m_appsDirty, &ProStorageStore::appsDirtyChanged);
}

void ProStorageStore::setDiskDirty(bool dirty) { setFlag(m_diskDirty, dirty, &ProStorageStore::diskDirtyChanged); }

// Returns false, without calling done, when there is no engine or it is busy. Otherwise the scan
// is handed to the engine and done runs after the flag is cleared.
bool ProStorageStore::rescan(StorageScanTarget& target, bool force, bool ProStorageStore::*flag,
                             void (ProStorageStore::*signal)(), std::function<void()> done) {
    if (!target || (target.isBusy && target.isBusy())) return false;
    watchFoldersMadeSince();
    // Taken before the engine starts reading. A change seen earlier than this moment but delivered
    // later is then recognised as already part of the result.
    if (auto* started = scanStartOf(flag)) *started = std::chrono::steady_clock::now();
    // The engine may finish after the store has gone, so the gate is captured by value and tested
    // before this is touched. The caller's completion runs either way and must not assume that the
    // store still exists.
    target.scan(force, [this, gate = m_gate, flag, signal, done = std::move(done)] {
        if (gate->isOpen()) setFlag(this->*flag, false, signal);
        if (done) done();
    });
    return true;
}

// Force overrides only the check for an existing result; a busy engine is still refused by rescan.
// A target without hasScanDate counts as never scanned.
void ProStorageStore::scanIfNeeded(StorageScanTarget& target, bool force, bool ProStorageStore::*flag,
                                   void (ProStorageStore::*signal)()) {
    if (!target) return;
    if (!force && target.hasScanDate && target.hasScanDate()) return;
    rescan(target, force, flag, signal, {});
}

void ProStorageStore::scanFullCleanIfNeeded(bool force) {
    scanIfNeeded(m_seams.fullClean, force, &ProStorageStore::m_fullCleanDirty, &ProStorageStore::fullCleanDirtyChanged);
}
void ProStorageStore::scanAIIfNeeded(bool force) {
    scanIfNeeded(m_seams.ai, force, &ProStorageStore::m_aiDirty, &ProStorageStore::aiDirtyChanged);
}
void ProStorageStore::scanModelsIfNeeded(bool force) {
    scanIfNeeded(m_seams.models, force, &ProStorageStore::m_modelsDirty, &ProStorageStore::modelsDirtyChanged);
}
void ProStorageStore::scanAppsIfNeeded(bool force) {
    scanIfNeeded(m_seams.apps, force, &ProStorageStore::m_appsDirty, &ProStorageStore::appsDirtyChanged);
}

bool ProStorageStore::rescanFullClean(std::function<void()> done) {
    return rescan(m_seams.fullClean, true, &ProStorageStore::m_fullCleanDirty, &ProStorageStore::fullCleanDirtyChanged,
                  std::move(done));
}
bool ProStorageStore::rescanAI(std::function<void()> done) {
    return rescan(m_seams.ai, true, &ProStorageStore::m_aiDirty, &ProStorageStore::aiDirtyChanged, std::move(done));
}
bool ProStorageStore::rescanModels(std::function<void()> done) {
    return rescan(m_seams.models, true, &ProStorageStore::m_modelsDirty, &ProStorageStore::modelsDirtyChanged,
                  std::move(done));
}
// Unlike the other rescans, which pass true, this one leaves force to the caller, because the app
// list target hands it on to the manager's scan.
bool ProStorageStore::rescanApps(bool force, std::function<void()> done) {
    return rescan(m_seams.apps, force, &ProStorageStore::m_appsDirty, &ProStorageStore::appsDirtyChanged,
                  std::move(done));
}

// Works in up to two steps: the app list if there is none yet, then the leftover search. Unlike
// rescan, it runs done on the refused paths too, so done means that waiting is over and not that a
// new result was made.
void ProStorageStore::scanOrphansIfNeeded(bool force, std::function<void()> done) {
    auto& orphans = m_seams.orphans;
    const auto finish = [done] {
        if (done) done();
    };
    if (!orphans || (!force && orphans.hasScanDate && orphans.hasScanDate()) || (orphans.isBusy && orphans.isBusy())) {
        finish();
        return;
    }
    auto searchOrphans = [this, gate = m_gate, finish] {
        // This may run long after the request, once the app scan has ended. By then the store may
        // be closed or the target replaced by an empty one, so both are checked again. The start
        // time is also taken here, because the leftover search begins only now.
        if (!gate->isOpen() || !m_seams.orphans) return finish();
        watchFoldersMadeSince();
        *scanStartOf(&ProStorageStore::m_orphansDirty) = std::chrono::steady_clock::now();
        m_seams.orphans.scan(true, [this, gate, finish] {
            if (gate->isOpen()) setFlag(m_orphansDirty, false, &ProStorageStore::orphansDirtyChanged);
            finish();
        });
    };
    auto& apps = m_seams.apps;
    // The search needs the installed apps as its reference; their flag is left alone.
    if (apps && !(apps.hasScanDate && apps.hasScanDate()))
        apps.scan(false, searchOrphans);
    else
        searchOrphans();
}

// Built anew for each use, since the home layout and the explorer's folder can change between
// calls. Only the application folders are cached, under a key made of the home and data folders.
StorageChangeRouter ProStorageStore::router() const {
    const Platform::HomeLayout layout = m_seams.layout ? m_seams.layout() : currentLayout();
    std::optional<fs::path> analyzerFolder;
    if (m_seams.analyzer.currentPath) analyzerFolder = m_seams.analyzer.currentPath();
    std::string foldersFor = layout.home().native();
    // A path cannot contain a NUL, so it separates the two parts without ambiguity. Without it, /a
    // with /b/c and /a/b with /c would both give the key /a/b/c.
    foldersFor.push_back('\0');
    foldersFor += layout.bases().dataHome.native();
    // An empty list is not treated as cached: it is looked up again on each call until some folder
    // is found.
    if (foldersFor != m_applicationFoldersFor || m_applicationFolders.empty()) {
        m_applicationFolders = applicationFolders(layout);
        m_applicationFoldersFor = std::move(foldersFor);
    }
    return StorageChangeRouter(layout, StorageChangeRouter::standardRoots(), m_applicationFolders, analyzerFolder);
}

std::vector<fs::path> ProStorageStore::watchedPaths() const { return router().watchedPaths(); }

void ProStorageStore::restartWatching() {
    auto paths = watchedPaths();
    // The snapshot is taken before the watcher starts. A folder created in between is then missing
    // from it, shows up as a difference at the next scan and causes another restart. In the
    // opposite order it could be recorded as watched without being so.
    m_watchedPresent = presentOf(paths);
    if (m_seams.watch) m_seams.watch(std::move(paths));
}

// Keeps the order of the input, so two snapshots can be compared directly. A symbolic link counts
// by itself, even when its target is missing, and the error_code overload keeps a failed status
// read from throwing.
std::vector<fs::path> ProStorageStore::presentOf(const std::vector<fs::path>& paths) {
    std::vector<fs::path> present;
    std::error_code ec;
    for (const auto& path : paths)
        if (fs::exists(fs::symlink_status(path, ec))) present.push_back(path);
    return present;
}

void ProStorageStore::watchFoldersMadeSince() {
    // A watched folder that did not exist when watching began (a cache folder made by the
    // first program that used it) is watched only from a restart on: without one, the
    // results below it would never turn stale. A few status reads, one per root.
    if (presentOf(watchedPaths()) != m_watchedPresent) restartWatching();
}

// Like staleCauseOf, but matched by member pointer, so it needs no object. It gives null for the
// disk flag, and the time it points to stays empty until this store has started a scan of that
// result.
std::optional<std::chrono::steady_clock::time_point>* ProStorageStore::scanStartOf(
    bool ProStorageStore::*flag) {
    const std::array<bool ProStorageStore::*, 5> flags = {
        &ProStorageStore::m_fullCleanDirty, &ProStorageStore::m_aiDirty, &ProStorageStore::m_modelsDirty,
        &ProStorageStore::m_appsDirty, &ProStorageStore::m_orphansDirty};
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i] == flag) return &m_scanStarted[i];
    return nullptr;
}

// Gives the whole batch the present moment, so its paths count as newer than any scan start
// recorded so far.
void ProStorageStore::handleFileChanges(const std::vector<std::string>& batch) {
    std::vector<Platform::FsChangeWatcher::Change> changes;
    const auto now = std::chrono::steady_clock::now();
    for (const std::string& path : batch) changes.push_back({path, now});
    handleChangesSeen(changes);
}

void ProStorageStore::handleChangesSeen(const std::vector<Platform::FsChangeWatcher::Change>& batch) {
    if (batch.empty()) return;
    if (m_suppressDepth > 0) {
        // The changes keep the time they were first seen, so when they are replayed they are still
        // judged correctly against scans started in the meantime.
        m_heldChanges.insert(m_heldChanges.end(), batch.begin(), batch.end());
        return;
    }
    const StorageChangeRouter routes = router();
    // The paths seen at or after a moment; the batch is in the order the watcher saw them.
    const auto since = [&](const std::optional<std::chrono::steady_clock::time_point>& start) {
        std::vector<std::string> paths;
        for (const auto& change : batch)
            if (!start || change.seen >= *start) paths.push_back(change.path);
        return paths;
    };
    // Routed without a time filter for the explorer and the disk flag, which have no recorded scan
    // start.
    const StorageChangeHits hits = routes.route(since(std::nullopt));
    if (m_seams.analyzer.invalidate)
        for (const auto& path : hits.analyzerPaths) m_seams.analyzer.invalidate(path);
    if (hits.disk) setFlag(m_diskDirty, true, &ProStorageStore::diskDirtyChanged);
    // A result whose scan began after a change already holds it.
    const auto hitsFor = [&](bool ProStorageStore::*flag) {
        const auto& start = *scanStartOf(flag);
        // The first change is the oldest, so if it is not older than the scan, the whole batch
        // counts and the routing already done is reused. For changes seen at 10, 12 and 15 s and a
        // scan begun at 12 s, the first is too old, and only those from 12 and 15 s are routed
        // again.
        if (!start || batch.front().seen >= *start) return hits;
        return routes.route(since(start));
    };
    const auto changed = [&](bool& flag, void (ProStorageStore::*signal)()) {
        // Recorded even if the flag is already on. A result first marked by a removal then stays
        // stale after it drops the removed paths, because the outside change still applies.
        staleCauseOf(flag)->changed = true;
        setFlag(flag, true, signal);
    };
    if (hitsFor(&ProStorageStore::m_fullCleanDirty).fullClean)
        changed(m_fullCleanDirty, &ProStorageStore::fullCleanDirtyChanged);
    if (hitsFor(&ProStorageStore::m_aiDirty).ai) changed(m_aiDirty, &ProStorageStore::aiDirtyChanged);
    if (hitsFor(&ProStorageStore::m_modelsDirty).models) changed(m_modelsDirty, &ProStorageStore::modelsDirtyChanged);
    if (hitsFor(&ProStorageStore::m_appsDirty).apps) changed(m_appsDirty, &ProStorageStore::appsDirtyChanged);
    if (hitsFor(&ProStorageStore::m_orphansDirty).orphans)
        changed(m_orphansDirty, &ProStorageStore::orphansDirtyChanged);
}

// Brackets may overlap: two operations at once raise the depth to 2, and batches stay held until
// both have ended.
void ProStorageStore::beginSuppression() {
    ++m_suppressDepth;
    emit suppressDepthChanged();
}

// Compares removed paths with what each result lists at this moment. The removed paths must
// already be standardized; the listed ones are standardized here, one by one.
void ProStorageStore::markListingsStale(const std::vector<std::string>& removed) {
    if (removed.empty()) return;
    // Indexed, so a long result against a long removal stays cheap.
    const auto gone = std::make_shared<const BaseKit::PathIndex>(removed);
    const auto touches = [](const BaseKit::PathIndex& index, const std::vector<fs::path>& listed) {
        return std::any_of(listed.begin(), listed.end(),
                           [&](const fs::path& p) { return index.touches(BaseKit::standardizedPath(p)); });
    };
    const auto check = [&](const StorageScanTarget& target, bool ProStorageStore::*flag,
                           void (ProStorageStore::*signal)()) {
        if (target.listedLater) {
            // The outer listedLater call runs here, while the task is being built, and takes the
            // snapshot on this thread; only the walk runs on the worker. The task does not capture
            // the store: the gate passes it in when the answer comes back.
            BaseKit::WorkerPool::shared().post(
                [gate = m_gate, gone, read = target.listedLater(), touches, flag, signal, removed] {
                    if (touches(*gone, read()))
                        gate->post([flag, signal, removed](ProStorageStore& self) {
                            self.staleCauseOf(self.*flag)->removed.insert(
                                self.staleCauseOf(self.*flag)->removed.end(), removed.begin(), removed.end());
                            self.setFlag(self.*flag, true, signal);
                        });
                });
        } else if (target.listed && touches(*gone, target.listed())) {
            StaleCause* cause = staleCauseOf(this->*flag);
            // Appended, not replaced: several removals may add up before the next scan, and the
            // flag may be taken back only when none of them is listed any more.
            cause->removed.insert(cause->removed.end(), removed.begin(), removed.end());
            setFlag(this->*flag, true, signal);
        }
    };
    check(m_seams.fullClean, &ProStorageStore::m_fullCleanDirty, &ProStorageStore::fullCleanDirtyChanged);
    check(m_seams.ai, &ProStorageStore::m_aiDirty, &ProStorageStore::aiDirtyChanged);
    check(m_seams.models, &ProStorageStore::m_modelsDirty, &ProStorageStore::modelsDirtyChanged);
    check(m_seams.apps, &ProStorageStore::m_appsDirty, &ProStorageStore::appsDirtyChanged);
    check(m_seams.orphans, &ProStorageStore::m_orphansDirty, &ProStorageStore::orphansDirtyChanged);
}

void ProStorageStore::endSuppressionAfterDelay(std::vector<std::string> removed) {
    // Brought to the same form as the listed paths, since the comparisons that follow work on
    // standardized paths.
    for (auto& path : removed) path = BaseKit::standardizedPath(path);
    // The screen that removed them has already dropped them from its own result, and
    // with them what other screens' removals had made stale in it.
    dropStaleRemovalsNoLongerListed();
    markListingsStale(removed);
    // This moves the strings out, so it must come after markListingsStale has read them.
    // Overlapping operations gather their paths in one list, which the last bracket to close uses
    // up.
    std::move(removed.begin(), removed.end(), std::back_inserter(m_removedWhileSuppressed));
    // The depth does not drop until suppressionTail, 3000 ms, has passed, so batches the watcher
    // delivers shortly after the operation are still held and can be matched with the removed
    // paths.
    const auto task = [this, gate = m_gate] {
        if (gate->isOpen()) endOneSuppression();
    };
    // The seam can be empty only in a store built over seams alone; installEngines fills it in
    // otherwise.
    if (m_seams.after)
        m_seams.after(suppressionTail, task);
    else
        QTimer::singleShot(suppressionTail, this, task);
}

void ProStorageStore::endSuppressionAfterDelay(const QStringList& removed) {
    std::vector<std::string> paths;
    // encodeName gives the bytes the file system uses for the name, which is the form the native
    // paths elsewhere in the store have.
    for (const QString& path : removed) paths.push_back(QFile::encodeName(path).toStdString());
    endSuppressionAfterDelay(std::move(paths));
}

// Closes one bracket, and the last one releases what was held. If two operations end at 0 s and 1
// s, their tasks run at about 3 s and 4 s, and the held changes are handled at 4 s.
void ProStorageStore::endOneSuppression() {
    if (m_suppressDepth <= 0) return;
    --m_suppressDepth;
    emit suppressDepthChanged();
    // Tested after the signal, because a slot connected to it may have opened a new bracket; the
    // held changes then wait for that one.
    if (m_suppressDepth > 0) return;
    std::vector<Platform::FsChangeWatcher::Change> held;
    // Swapped into locals so that both members are empty before any flag signal goes out. A slot
    // that opens a new bracket then starts collecting from nothing.
    held.swap(m_heldChanges);
    std::vector<std::string> removed;
    removed.swap(m_removedWhileSuppressed);
    // Removing thousands of items brings as many changes: each is looked up by its own
    // folders in an index of what went, not compared with every item.
    if (!removed.empty() && !held.empty()) {
        const BaseKit::PathIndex gone(std::move(removed));
        // With /c/x removed, a held change to /c/x/1 is dropped as the operation's own effect,
        // while one to /c/y stays and may mark results stale.
        std::erase_if(held, [&](const Platform::FsChangeWatcher::Change& change) { return gone.coversPath(change.path); });
    }
    // The depth is 0 here, so the changes are routed and not held again; an empty rest returns at
    // once.
    handleChangesSeen(held);
}

// No listing is provided, so removals reported by other screens do not mark the app list through
// markListingsStale; changes seen by the watcher can.
StorageScanTarget appListTarget(AppManagerKit::AppManager& manager) {
    auto* m = &manager;
    return {[m] { return m->lastAppsScanDate().has_value(); }, [m] { return m->isScanning(); },
            [m](bool force, std::function<void()> done) { m->scanInstalledApps(force, std::move(done)); }};
}

// The force argument is ignored, as the leftover search takes none. The listing is given as
// listedLater, so a removal marks this result only after a worker has walked the snapshot.
StorageScanTarget orphanListTarget(AppManagerKit::AppManager& manager) {
    auto* m = &manager;
    return {[m] { return m->lastOrphanScanDate().has_value(); },
            [m] { return m->isScanningOrphans(); },
            [m](bool, std::function<void()> done) { m->scanOrphanLeftovers(std::move(done)); },
            {},
            // Taken in O(1): the orphans' paths are walked on a worker.
            [m] {
                // The inner function owns the snapshot it was given, so the worker's walk does not
                // go back to the manager, which may be changing its list on the GUI thread.
                return [orphans = m->orphanList()] {
                    std::vector<fs::path> paths;
                    paths.reserve(orphans->size());
                    for (const auto& leftover : *orphans) paths.push_back(leftover.url);
                    return paths;
                };
            }};
}

}  // namespace ZelkorPro
