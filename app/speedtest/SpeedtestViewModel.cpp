/*
 * Drives the speed-test screen: starts and cancels runs, measures the servers for the picker and
 * stores completed results in the history. Runs and probes work on other threads and reach the
 * model only through m_gate, which the destructor closes first. The screen's texts and button
 * state come from shown(), which bridges the time between a tap and the runner's first report. A
 * run goes from go() through applyState() to onRunReturned(); m_runId tells the newest run from a
 * replaced one, and a keep-awake token is held meanwhile. ServerPickerRows is rebuilt when the
 * latencies or the chosen server change.
 */
#include "SpeedtestViewModel.hpp"

#include "GuiGate.hpp"
#include "HistoryRecordsModel.hpp"
#include "HistoryStore.hpp"
#include "InterfaceFormat.hpp"
#include "KeepAwakeManager.hpp"
#include "ReviewPromptManager.hpp"
#include "WorkThreads.hpp"

#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>


namespace ZelkorPro {

using NetworkTestKit::Speedtest;
using NetworkTestKit::SpeedtestResult;
using NetworkTestKit::SpeedtestServer;
using NetworkTestKit::SpeedtestState;

namespace {

QString translated(const char* text) { return QCoreApplication::translate("SpeedtestView", text); }

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// A run waits on the network for up to a phase time-out at a time: it gets threads of
// its own, two so that a run replacing a cancelled one need not wait for it to return.
BaseKit::WorkerPool& runThreads() {
    // Never deleted, so no destructor runs at process exit that might wait for a worker still held
    // up by the network.
    static auto* pool = new BaseKit::WorkerPool(2, "zp-speedtest");
    return *pool;
}

SpeedtestViewModel::Services completed(SpeedtestViewModel::Services services) {
    if (!services.history) services.history = &HistoryStore::shared();
    if (!services.keepAwake) services.keepAwake = &KeepAwakeManager::shared();
    if (!services.reviewPrompt) services.reviewPrompt = &ReviewPromptManager::shared();
    // The bundled region order is taken only along with the bundled catalogue: a caller's own
    // catalogue without an order gets its regions sorted by name in orderedRegions.
    if (services.catalogue.empty()) {
        services.catalogue = SpeedtestServer::bundled();
        if (services.regionOrder.empty()) services.regionOrder = SpeedtestServer::regionOrder();
    }
    if (!services.defaultServer) services.defaultServer = SpeedtestServer::cloudflare();
    return services;
}

}  // namespace

SpeedtestViewModel::SpeedtestViewModel(QObject* parent) : SpeedtestViewModel(Services{}, parent) {}

// m_runner is built from m_services.defaultServer, which completed() has filled, so the class must
// declare m_services ahead of m_runner.
SpeedtestViewModel::SpeedtestViewModel(Services services, QObject* parent)
    : QObject(parent),
      m_services(completed(std::move(services))),
      m_runner(std::make_shared<Speedtest>(*m_services.defaultServer)),
      m_gate(GuiGate::make(this)) {
    if (m_services.downloadSizeBytes > 0) m_runner->setDownloadSizeBytes(m_services.downloadSizeBytes);
    if (m_services.uploadSizeBytes > 0) m_runner->setUploadSizeBytes(m_services.uploadSizeBytes);
    // The observer holds the gate and passes on a copy of the state instead of capturing this,
    // because it may be called while the view model is going away.
    m_runner->setStateObserver([gate = m_gate](const SpeedtestState& state) {
        gate->post([state](SpeedtestViewModel& model) { model.applyState(state); });
    });
    m_history = new HistoryRecordsModel(*m_services.history, HistoryStore::Speedtest, this);
    m_rows = new ServerPickerRows(*this);
    m_rows->rebuild();
}

SpeedtestViewModel::~SpeedtestViewModel() {
    // Closed before anything else, so states caused by the cancel below are not applied to a model
    // being destroyed, and probes that check the gate stop.
    m_gate->close();
    // Workers hold the runner themselves; cancelling makes them return promptly.
    m_runner->setStateObserver({});
    m_runner->cancel();
    endKeepAwake();
}

// From the tap until the runner reports a running state, a fixed latency state is shown, so the
// screen reacts at once and an earlier result disappears. It is static because a reference to it
// is returned.
const SpeedtestState& SpeedtestViewModel::shown() const {
    static const SpeedtestState started = SpeedtestState::measuringLatency();
    return m_starting && !m_state.isRunning() ? started : m_state;
}

// A failure keeps the markers at the phase the run had reached: one that breaks off while
// uploading still gives Uploading here, while phaseLabel says Failed.
int SpeedtestViewModel::pipPhase() const {
    const SpeedtestPhase current = speedtestPhase(shown());
    return static_cast<int>(current == SpeedtestPhase::Failed ? m_preFailurePhase : current);
}

QString SpeedtestViewModel::phaseLabel() const {
    switch (speedtestPhase(shown())) {
    case SpeedtestPhase::Idle: return translated("Ready");
    case SpeedtestPhase::Pinging: return translated("Pinging");
    case SpeedtestPhase::Downloading: return translated("Downloading");
    case SpeedtestPhase::Uploading: return translated("Uploading");
    case SpeedtestPhase::Completed: return translated("Complete");
    case SpeedtestPhase::Failed: return translated("Failed");
    }
    return {};
}

QString SpeedtestViewModel::description() const {
    switch (speedtestPhase(shown())) {
    case SpeedtestPhase::Pinging: return translated("Measuring latency…");
    case SpeedtestPhase::Downloading: return translated("Downloading test data");
    case SpeedtestPhase::Uploading: return translated("Uploading test data");
    default: return {};
    }
}

int SpeedtestViewModel::goState() const {
    const SpeedtestState& state = shown();
    if (state.isRunning()) return static_cast<int>(GoButtonState::Running);
    if (state.is<SpeedtestState::Completed>() || state.is<SpeedtestState::Failed>()) {
        return static_cast<int>(GoButtonState::Again);
    }
    return static_cast<int>(GoButtonState::Idle);
}

bool SpeedtestViewModel::gaugeIdle() const {
    return shown().is<SpeedtestState::Idle>() || shown().is<SpeedtestState::MeasuringLatency>();
}

// Empty unless the shown state is Completed, so the figure of the last run vanishes as soon as a
// new one is started.
QString SpeedtestViewModel::resultLatency() const {
    const auto* done = shown().as<SpeedtestState::Completed>();
    return done ? fromStd(SpeedtestResult::formatLatencyMs(done->result.latencyMs)) : QString();
}

QString SpeedtestViewModel::resultDownload() const {
    const auto* done = shown().as<SpeedtestState::Completed>();
    return done ? fromStd(SpeedtestResult::formatBps(done->result.downloadBps)) : QString();
}

QString SpeedtestViewModel::resultUpload() const {
    const auto* done = shown().as<SpeedtestState::Completed>();
    if (!done) return {};
    // Shown after a run on a download-only server once a server with uploads is chosen.
    if (!done->result.uploadBps) return QStringLiteral("—");
    return fromStd(SpeedtestResult::formatBps(*done->result.uploadBps));
}

QString SpeedtestViewModel::serverName() const { return fromStd(m_runner->server().name()); }
QString SpeedtestViewModel::serverLocation() const { return fromStd(m_runner->server().displayString()); }
bool SpeedtestViewModel::serverHasUpload() const { return m_runner->server().hasUpload(); }

QString SpeedtestViewModel::serverLatency() const {
    const auto found = m_pings.find(m_runner->server().id());
    if (found == m_pings.end() || found->second <= 0) return {};
    return fromStd(SpeedtestResult::formatLatencyMs(found->second));
}

QString SpeedtestViewModel::serverLatencyTone() const {
    const auto found = m_pings.find(m_runner->server().id());
    // Unanswered servers (0 or less) have to be caught here, because latencyTone would call them
    // green.
    if (found == m_pings.end() || found->second <= 0) return {};
    return latencyTone(found->second);
}

QAbstractListModel* SpeedtestViewModel::pickerRows() const { return m_rows; }

void SpeedtestViewModel::go() {
    if (shown().isRunning()) {
        // The run's keep-awake request ends when its worker returns (or its state turns idle).
        const bool wasStarting = m_starting;
        m_starting = false;
        m_runner->cancel();
        // Cancelled before the runner said anything: its state did not change, the screen's did.
        if (wasStarting) emit displayChanged();
        return;
    }
    // Reserved here, so a tap that cancels it finds it even before its worker starts it.
    auto ticket = m_runner->reserveRun();
    if (!ticket) {
        // The previous run has published its end but not yet returned.
        m_runner->cancel();
        ticket = m_runner->reserveRun();
        if (!ticket) return;
    }
    // A replaced run may still hold its token, and onRunReturned will ignore that run, so the
    // token is ended here before a new one overwrites it.
    endKeepAwake();
    m_keepAwakeToken = m_services.keepAwake->begin().token;
    m_starting = true;
    emit displayChanged();
    const std::uint64_t runId = ++m_runId;
    // The worker shares ownership of the runner and the gate and does not capture this, so it may
    // go on after the view model is destroyed.
    runThreads().post([runner = m_runner, gate = m_gate, runId, ticket = *ticket] {
        runner->run(ticket);
        gate->post([runId](SpeedtestViewModel& model) { model.onRunReturned(runId); });
    });
}

void SpeedtestViewModel::applyState(const SpeedtestState& state) {
    // Dropping a repeated state also keeps one completed run from being written to the history
    // twice.
    if (state == m_state) return;
    m_state = state;
    if (const auto* done = state.as<SpeedtestState::Completed>()) {
        // A download-only server's run has no upload figure: stored as such, not as 0 bps.
        SpeedtestRecord record = SpeedtestRecord::make(done->result.latencyMs, done->result.downloadBps,
                                                       done->result.uploadBps.value_or(SpeedtestRecord::noUpload));
        m_services.history->insert(record);
    }
    const SpeedtestPhase current = speedtestPhase(state);
    if (state.isRunning()) {
        m_preFailurePhase = current;
        m_starting = false;
    } else {
        // A state reached without the screen's own run (the runner's first idle) ends
        // nothing: the token is held only while a run of this screen is open.
        if (!m_starting) endKeepAwake();
    }
    emit displayChanged();
}

void SpeedtestViewModel::onRunReturned(std::uint64_t runId) {
    // When run 1 is cancelled and run 2 started, run 1 may return with m_runId already at 2;
    // handling it would clear the new run's starting flag and could end its token.
    if (runId != m_runId) return;
    const bool wasStarting = m_starting;
    m_starting = false;
    if (wasStarting) emit displayChanged();
    // If the last state applied is still a running one, the token stays until applyState receives
    // the final state.
    if (!m_state.isRunning()) endKeepAwake();
    if (m_state.is<SpeedtestState::Completed>()) m_services.reviewPrompt->recordPositiveEvent();
    emit runFinished();
}

void SpeedtestViewModel::endKeepAwake() {
    // Several paths may end the same run, so a call without a token does nothing. The token is
    // cleared before end() is called, so a nested call would return at once.
    if (!m_keepAwakeToken) return;
    const std::uint64_t token = *m_keepAwakeToken;
    m_keepAwakeToken.reset();
    m_services.keepAwake->end(token);
}

// Once latencies are stored, later openings reuse them, and refreshPings() is the way to a new
// pass.
void SpeedtestViewModel::pickerOpened() {
    if (m_pings.empty() && !isPinging()) startPass();
}

void SpeedtestViewModel::refreshPings() {
    if (!isPinging()) startPass();
}

void SpeedtestViewModel::startPass() {
    if (m_services.catalogue.empty()) return;
    // Counts the outstanding probes: with 3 servers, storePing takes it from 3 to 0, and
    // isPingingChanged is emitted at the start and at 0. Latencies of an earlier pass stay in
    // m_pings until overwritten.
    m_pinging = static_cast<int>(m_services.catalogue.size());
    emit isPingingChanged();
    m_rows->rebuild();
    for (const SpeedtestServer& server : m_services.catalogue) {
        WorkThreads::probes().post([server, gate = m_gate] {
            // A pass the screen left behind is not worth a probe.
            if (!gate->isOpen()) return;
            // A probe of a filtered server waits seconds for each of its requests: the
            // screen's end (a quit among them) ends it, so no worker outlives the run.
            const double milliseconds = Speedtest::ping(server, [&gate] { return !gate->isOpen(); });
            if (!gate->isOpen()) return;
            gate->post([id = server.id(), milliseconds](SpeedtestViewModel& model) { model.storePing(id, milliseconds); });
        });
    }
}

void SpeedtestViewModel::storePing(const NetworkTestKit::Uuid& id, double milliseconds) {
    m_pings[id] = milliseconds;
    if (m_pinging > 0 && --m_pinging == 0) emit isPingingChanged();
    // Rebuilding after each answer re-sorts the rows while the pass is still running.
    m_rows->rebuild();
    // serverLatency and its tone read the same map, so the chosen server's figure has to be
    // announced as changed.
    if (id == m_runner->server().id()) emit serverChanged();
}

void SpeedtestViewModel::selectServer(int row) {
    if (row < 0 || row >= static_cast<int>(m_rows->rows().size())) return;
    // A copy, since rebuild() clears the rows it comes from.
    const SpeedtestServer chosen = m_rows->rows()[static_cast<std::size_t>(row)];
    if (chosen == m_runner->server()) return;
    m_runner->setServer(chosen);
    m_rows->rebuild();
    emit serverChanged();
}

QString SpeedtestViewModel::historyTitle(const QDateTime& timestamp) const {
    // Abbreviated month, day, hour (with the locale's day period) and minute: no seconds,
    // whatever the locale's short time format holds.
    const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(timestamp.toMSecsSinceEpoch()));
    return QString::fromStdString(shortDateTimeText(when, interfaceLocaleName()));
}

QString SpeedtestViewModel::historySubtitle(double latencyMs) const {
    return QStringLiteral("Ping ") + fromStd(SpeedtestResult::formatLatencyMs(latencyMs));
}

QString SpeedtestViewModel::historyTrailing(double downloadBps, double uploadBps) const {
    return speedtestHistoryTrailing(downloadBps, uploadBps);
}

void SpeedtestViewModel::deleteRecord(int row) { m_history->remove(row); }

ServerPickerRows::ServerPickerRows(SpeedtestViewModel& screen) : QAbstractListModel(&screen), m_screen(screen) {}

int ServerPickerRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ServerPickerRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
    const SpeedtestServer& server = m_rows[static_cast<std::size_t>(index.row())];
    // Latencies are looked up at each read, not stored with the row; the reset in rebuild() makes
    // views read them again.
    const auto found = m_screen.pings().find(server.id());
    const bool measured = found != m_screen.pings().end();
    const bool reachable = measured && found->second > 0;
    switch (role) {
    case RegionRole: return fromStd(server.region());
    case NameRole: return fromStd(server.name());
    case LocationRole: return fromStd(server.displayString());
    case HasUploadRole: return server.hasUpload();
    case IsCurrentRole: return server.id() == m_screen.server().id();
    // 0 is not measured, 1 answered, 2 did not answer.
    case PingStateRole: return !measured ? 0 : reachable ? 1 : 2;
    case LatencyTextRole: return reachable ? fromStd(SpeedtestResult::formatLatencyMs(found->second)) : QString();
    case LatencyToneRole: return reachable ? latencyTone(found->second) : QString();
    case QualityRole: return reachable ? translated(latencyQuality(found->second)) : QString();
    default: return {};
    }
}

QHash<int, QByteArray> ServerPickerRows::roleNames() const {
    return {{RegionRole, "region"},       {NameRole, "name"},           {LocationRole, "location"},
            {HasUploadRole, "hasUpload"}, {IsCurrentRole, "isCurrent"}, {PingStateRole, "pingState"},
            {LatencyTextRole, "latencyText"}, {LatencyToneRole, "latencyTone"}, {QualityRole, "quality"}};
}

// Resets the whole model, because a new latency can move rows as well as change them. Rows of one
// region stay together, regions follow orderedRegions, and latency decides the order within a
// region.
void ServerPickerRows::rebuild() {
    beginResetModel();
    m_rows.clear();
    for (const std::string& region : orderedRegions(m_screen.catalogue(), m_screen.regionOrder())) {
        for (SpeedtestServer& server : serversInRegion(m_screen.catalogue(), region, m_screen.pings())) {
            m_rows.push_back(std::move(server));
        }
    }
    endResetModel();
}

}  // namespace ZelkorPro
