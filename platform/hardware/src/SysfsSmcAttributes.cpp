#include "SysfsSmcAttributes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "Platform/AtomicFile.hpp"

namespace Platform::SysfsSmcAttributes {

namespace fs = std::filesystem;

std::optional<std::string> readAttribute(const fs::path& file) {
    auto text = readFile(file);
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
    return text;
}

std::optional<long long> parseNumber(std::string_view text) {
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<long long> readNumber(const fs::path& file) {
    auto text = readAttribute(file);
    if (!text) return std::nullopt;
    return parseNumber(*text);
}

// sysfs takes one write() of the whole value; a short or failed write is a refusal.
bool writeAttribute(const fs::path& file, const std::string& value) {
    // O_TRUNC as a shell redirection does: sysfs ignores it, a fixture file needs it.
    int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return false;
    ssize_t written;
    do {
        written = ::write(fd, value.data(), value.size());
    } while (written < 0 && errno == EINTR);
    bool ok = written == static_cast<ssize_t>(value.size());
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace Platform::SysfsSmcAttributes
