#include "BenchmarkJournal.hpp"

#include <systemd/sd-journal.h>
#include <syslog.h>

#include <mutex>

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
            sinkSlot()(m_subsystem, m_category, LOG_ERR, message);
            return;
        }
    }
    const QByteArray text = message.toUtf8();
    // The message goes in as an argument of "%s", never as the format itself.
    sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%i", LOG_ERR, "ZELKOR_SUBSYSTEM=%s",
                    m_subsystem.c_str(), "ZELKOR_CATEGORY=%s", m_category.c_str(), "SYSLOG_IDENTIFIER=zelkor-pro",
                    nullptr);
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
