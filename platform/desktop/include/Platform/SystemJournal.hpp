#pragma once

#include <string>
#include <string_view>

namespace Platform {

/// Writes one error entry to the system journal as "zelkor-pro", with the subsystem and
/// category fields a reader filters by. The message is data, never a format.
void journalError(std::string_view message, const std::string& subsystem, const std::string& category);

}  // namespace Platform
