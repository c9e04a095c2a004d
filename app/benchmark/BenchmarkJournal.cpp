/*
 * Writes benchmark error lines to the systemd journal, or hands them to a replacement sink if one
 * is set. The sink and its mutex are process-wide, so one setSink call redirects each logger.
 */
#include "BenchmarkJournal.hpp"

#include <syslog.h>

#include <mutex>

#include "Platform/SystemJournal.hpp"

namespace ZelkorPro {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

JournalLogger::Sink& sinkSlot() {
    static JournalLogger::Sink sink;
    return sink;
}

}  // namespace

JournalLogger::JournalLogger(std::string subsystem, std::string category)
    : m_subsystem(std::move(subsystem)), m_category(std::move(category)) {}

void JournalLogger::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    sinkSlot() = std::move(sink);
}

void JournalLogger::error(const QString& message) const {
    {
        std::lock_guard lock(sinkMutex());
        if (sinkSlot()) {
            // Runs with the mutex held, so setSink waits for a call in progress. A sink must not
            // log or call setSink itself, because the mutex is not recursive.
            sinkSlot()(m_subsystem, m_category, LOG_ERR, message);
            return;
        }
    }
    // The bytes need a named owner, since the string_view passed below only points into them.
    const QByteArray text = message.toUtf8();
    Platform::journalError(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                           m_subsystem, m_category);
}

const JournalLogger& benchmarkHistoryLog() {
    static const JournalLogger logger("com.ostrival.zelkor", "history");
    return logger;
}

const JournalLogger& benchmarkRunLog() {
    static const JournalLogger logger("com.ostrival.zelkor", "benchmark");
    return logger;
}

}  // namespace ZelkorPro
