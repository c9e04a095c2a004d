#pragma once

#include <QCoreApplication>
#include <QString>

#include "MonitorKit/ProcessActions.hpp"

namespace ZelkorPro {

/// The words every screen uses to tell what a request to end a process did, so
/// the inspector, the tray and the detail panel report one outcome the same way.
class ProcessOutcomeText {
    Q_DECLARE_TR_FUNCTIONS(ProcessOutcomeText)

  public:
    /// One process named `name` (as the screen showed it) under `pid`.
    static QString single(MonitorKit::TerminationOutcome outcome, const QString& name, std::int32_t pid, bool force);
    /// The same with the program the process runs now (`result.nowRuns`), which an
    /// `otherProgram` refusal names.
    static QString single(const MonitorKit::Termination& result, const QString& name, std::int32_t pid, bool force);
    /// Every member of one group or of one request: one sentence when all ended,
    /// else the count of each outcome.
    static QString group(const QString& name, const MonitorKit::GroupTermination& result);
    /// Whether the outcome is what the user asked for (the message is not a warning).
    static bool positive(MonitorKit::TerminationOutcome outcome) {
        return outcome == MonitorKit::TerminationOutcome::exited;
    }
    static bool positive(const MonitorKit::GroupTermination& result) {
        return !result.outcomes.empty() && result.count(MonitorKit::TerminationOutcome::exited) == result.outcomes.size();
    }
};

}  // namespace ZelkorPro
