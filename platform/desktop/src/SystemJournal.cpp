/*
 * Sends one error-level entry to the systemd journal, with subsystem and category as separate
 * fields.
 */
#include "Platform/SystemJournal.hpp"

#include <syslog.h>
#include <systemd/sd-journal.h>

namespace Platform {

void journalError(std::string_view message, const std::string& subsystem, const std::string& category) {
    // %s needs a terminating NUL, which a string_view does not promise.
    const std::string text(message);
    sd_journal_send("MESSAGE=%s", text.c_str(), "PRIORITY=%i", LOG_ERR, "ZELKOR_SUBSYSTEM=%s",
                    subsystem.c_str(), "ZELKOR_CATEGORY=%s", category.c_str(), "SYSLOG_IDENTIFIER=zelkor-pro",
                    nullptr);
}

}  // namespace Platform
