#pragma once

#include <QString>

#include <functional>
#include <string>

namespace ZelkorPro {

/// A logger that writes to the systemd journal under a subsystem and a category (the
/// fields ZELKOR_SUBSYSTEM and ZELKOR_CATEGORY), so `journalctl ZELKOR_CATEGORY=history`
/// finds its lines. Thread-safe.
class JournalLogger {
public:
    /// Where tests collect lines instead of the journal.
    using Sink = std::function<void(const std::string& subsystem, const std::string& category, int priority,
                                    const QString& message)>;

    JournalLogger(std::string subsystem, std::string category);

    /// One line at error level.
    void error(const QString& message) const;

    const std::string& subsystem() const { return m_subsystem; }
    const std::string& category() const { return m_category; }

    /// Replaces the journal for every logger while a test runs; an empty sink restores it.
    static void setSink(Sink sink);

private:
    std::string m_subsystem;
    std::string m_category;
};

/// The benchmark history's logger: subsystem "com.ostrival.zelkor", category "history".
const JournalLogger& benchmarkHistoryLog();
/// The benchmark runs' logger: subsystem "com.ostrival.zelkor", category "benchmark"; a kind
/// that ended without a result is written here with its reason.
const JournalLogger& benchmarkRunLog();

}  // namespace ZelkorPro
