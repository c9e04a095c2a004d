#include "HelperDaemon/HelperService.hpp"

#include <sys/stat.h>

#include "PrivilegedHelperKit/HelperIdentity.hpp"
#include "PrivilegedHelperKit/PrivilegedTaskCatalog.hpp"
#include "ServiceReplies.hpp"

namespace HelperDaemon {

using namespace PrivilegedHelperKit;
namespace fs = std::filesystem;

namespace {

using Replies::failure;

}  // namespace

std::string helperErrorText(int code, const std::string& description) {
    return "Error Domain=helper Code=" + std::to_string(code) + " \"" + description +
           "\" UserInfo={NSLocalizedDescription=" + description + "}";
}

HelperService::HelperService(Options options)
    : m_options(std::move(options)),
      m_journalPath(m_options.stateDirectory / journalFileName),
      m_smc(*m_options.smc) {
    if (!m_options.taskRunner) {
        m_options.taskRunner = [](const PrivilegedTask& task) {
            return CatalogTaskExecutor::runOnThisPlatform(task, CatalogTaskExecutor::defaultTimeout);
        };
    }
    std::error_code ec;
    if (!fs::is_directory(m_options.stateDirectory, ec)) {
        fs::create_directories(m_options.stateDirectory, ec);
        ::chmod(m_options.stateDirectory.c_str(), 0700);
    }
    removeStaleTemporaries();
    // A controller that cannot be opened leaves every hardware command failing
    // with its SMC error; version, state and root tasks keep working.
    // The record of what came before a force is written before the journal names the
    // force and dropped only after it no longer does (dropUnnamedRecords), so that a
    // crash between the two files never leaves a forced setting without its record.
    m_options.smc->keepRecordsUntilForgotten();
    (void)m_smc.open();
    loadJournal();
    if (placeFans()) (void)saveJournal();
    followHardwareChanges();
    // A crash after the record was saved and before the journal named the force (or
    // after the journal dropped a hand-back and before the record went) leaves a
    // record of something that is not forced: it would hand back stale values later.
    dropUnnamedRecords();
    publish();
}

HelperService::~HelperService() { m_smc.close(); }

void HelperService::log(const std::string& line) const {
    if (m_options.log) m_options.log(line);
}

void HelperService::faultPoint() {
    if (m_options.betweenJournalAndHardware) m_options.betweenJournalAndHardware();
}

void HelperService::removeStaleTemporaries() {
    // Atomic writes go through ".<name>.tmp-XXXXXX" beside their file; one that is
    // still here at start belongs to a daemon that died mid-write. The folder is
    // the daemon's own, so every such file is ours to remove.
    std::error_code ec;
    for (fs::directory_iterator it(m_options.stateDirectory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > 1 && name[0] == '.' && name.find(".tmp-") != std::string::npos &&
            it->is_regular_file(ec)) {
            std::error_code removeError;
            fs::remove(it->path(), removeError);
        }
    }
}

HelperService::VersionReply HelperService::getVersion() const {
    return {m_options.version.empty() ? "0" : m_options.version, HelperIdentity::protocolVersion,
            m_options.executableDigest};
}

HelperState HelperService::state() {
    std::unique_lock lock(m_stateMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        std::lock_guard published(m_publishedMutex);
        return m_published.state;
    }
    // A number means the fan at that place now, as every command takes it.
    followHardwareChanges();
    publish();
    return m_journal.state;
}

void HelperService::publish() {
    std::lock_guard published(m_publishedMutex);
    m_published.state = m_journal.state;
    m_published.absentFans = m_journal.absentFans.size();
    m_published.unsettledFans = unsettledNow();
}

std::vector<std::int64_t> HelperService::unsettledNow() const {
    std::vector<std::int64_t> fans;
    for (const auto& [index, mode] : m_journal.state.fanModes) {
        if (m_options.smc->fanUnsettled(index)) fans.push_back(index);
    }
    return fans;
}

void HelperService::markUnsettled(std::int64_t index, bool unsettled) {
    m_options.smc->markFanUnsettled(index, unsettled);
    publish();
}

std::vector<std::int64_t> HelperService::unsettledFans() const {
    std::unique_lock lock(m_stateMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        std::lock_guard published(m_publishedMutex);
        return m_published.unsettledFans;
    }
    return unsettledNow();
}

HelperService::CommandReply HelperService::perform(const nlohmann::json& commandJSON) {
    auto command = PrivilegedCommand::decode(commandJSON);
    if (!command.ok()) return {false, "Malformed command"};
    return execute(*command.value);
}

HelperService::CommandReply HelperService::execute(const PrivilegedCommand& command) {
    switch (command.kind()) {
    case PrivilegedCommand::Kind::setFan: return setFan(command);
    case PrivilegedCommand::Kind::setBatteryCare: return setBatteryCare(command);
    case PrivilegedCommand::Kind::runRootTask: return runRootTask(command);
    case PrivilegedCommand::Kind::restoreAll: return restoreAll(command);
    }
    return {false, "Malformed command"};
}

void HelperService::followHardwareChanges(bool always) {
    // A socket-activated daemon lives as long as the machine runs, while chips come
    // and go (a GPU driver loads, a module is reloaded) and take hwmon numbers from
    // one another, and batteries are put in and taken out: a command acts on the
    // hardware there now, never on what was found at start.
    if (always || m_options.smc->hardwareChanged()) {
        m_smc.close();
        (void)m_smc.open();
        if (placeFans()) (void)saveJournal();
    }
    if (const std::string problem = m_options.smc->recordProblem(); problem != m_loggedRecordProblem) {
        m_loggedRecordProblem = problem;
        if (!problem.empty()) {
            log("ZelkorProHelper: " + problem + "; a fan or battery the restore journal names as forced goes back "
                "to its driver's automatic control or to no charge limit");
        }
    }
}

HelperService::CommandReply HelperService::runRootTask(const PrivilegedCommand& command) {
    const std::string& id = command.asRunRootTask()->id;
    auto task = PrivilegedTaskCatalog::task(id);
    if (!task) {
        if (auto reason = PrivilegedTaskCatalog::unavailableReason(id)) {
            return failure(command, helperErrorText(1, CatalogTaskExecutor::Failure{id, *reason}.description()));
        }
        return failure(command, helperErrorText(404, "Unknown task id"));
    }
    std::lock_guard lock(m_taskMutex);
    if (auto taskFailure = m_options.taskRunner(*task)) return failure(command, helperErrorText(1, taskFailure->description()));
    return {true, command.auditLabel()};
}

}  // namespace HelperDaemon
