/*
 * Finds out which global interfaces a Wayland compositor offers, by speaking just enough of the
 * wire protocol itself. announcedInterfaces connects, sends registryRequest and gathers bytes
 * until the sync callback's event marks the end of the list or the time is up. readRegistryEvents
 * takes whole events off the front of those bytes and returns how many it used, so an event split
 * across two reads waits for its rest.
 */
#include "Platform/WaylandCompositor.hpp"

#include "Platform/LocalSocket.hpp"

#include <array>
#include <cstring>

namespace Platform::WaylandCompositor {

namespace {

// The objects this client makes: the display is always 1, the rest are its to number.
constexpr std::uint32_t displayId = 1;
constexpr std::uint32_t registryId = 2;
constexpr std::uint32_t callbackId = 3;
constexpr std::size_t headerBytes = 8;

// The wire format is in the host's byte order: both ends share one machine.
std::uint32_t word(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

void put(std::string& out, std::uint32_t value) {
    char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    out.append(raw, sizeof raw);
}

// wl_display.get_registry (opcode 1) then wl_display.sync (opcode 0): the callback's done
// event comes once every global has been announced.
std::string registryRequest() {
    std::string out;
    put(out, displayId);
    // The second header word holds the message size in its upper 16 bits and the opcode in its
    // lower 16. The 12 bytes are two header words and the new object's id.
    put(out, (12u << 16) | 1u);
    put(out, registryId);
    put(out, displayId);
    put(out, (12u << 16) | 0u);
    put(out, callbackId);
    return out;
}

}  // namespace

std::optional<std::filesystem::path> socketPath(const char* display, const char* runtimeDir) {
    const std::string name = display && *display ? display : "wayland-0";
    // An absolute display name is used as it stands and needs no runtimeDir.
    if (name.front() == '/') return std::filesystem::path(name);
    if (!runtimeDir || !*runtimeDir) return std::nullopt;
    return std::filesystem::path(runtimeDir) / name;
}

std::optional<std::size_t> readRegistryEvents(std::string_view bytes, std::uint32_t registry, std::uint32_t callback,
                                              RegistryReplies& replies) {
    std::size_t at = 0;
    while (bytes.size() - at >= headerBytes) {
        const std::uint32_t object = word(bytes, at);
        const std::uint32_t sizeAndOpcode = word(bytes, at + 4);
        const std::size_t size = sizeAndOpcode >> 16;
        const std::uint32_t opcode = sizeAndOpcode & 0xffffu;
        if (size < headerBytes || size % 4 != 0) return std::nullopt;
        // With 20 bytes of a 28-byte event at hand the loop stops here, and at still points to
        // that event's header.
        if (bytes.size() - at < size) break;
        const std::string_view event = bytes.substr(at, size);
        if (object == displayId && opcode == 0) return std::nullopt;  // wl_display.error
        if (object == registry && opcode == 0) {
            // global: name (uint), interface (string: length with its NUL, padded to 4), version (uint)
            if (size < headerBytes + 8) return std::nullopt;
            const std::size_t length = word(event, headerBytes + 4);
            const std::size_t padded = (length + 3) / 4 * 4;
            // For "wl_shm" length is 7 with its NUL and padded is 8, so the event needs at least 8
            // + 8 + 8 + 4 = 28 bytes.
            if (length == 0 || headerBytes + 8 + padded + 4 > size) return std::nullopt;
            std::string_view name = event.substr(headerBytes + 8, length);
            if (name.back() != '\0') return std::nullopt;
            name.remove_suffix(1);
            replies.interfaces.emplace_back(name);
        } else if (object == callback && opcode == 0) {
            replies.complete = true;
        }
        at += size;
    }
    return at;
}

std::optional<std::vector<std::string>> announcedInterfaces(const std::filesystem::path& socket,
                                                           std::chrono::milliseconds wait) {
    LocalSocket::Connection connection = LocalSocket::connect(socket);
    if (connection.outcome != LocalSocket::ConnectOutcome::connected) return std::nullopt;
    const int fd = connection.fd.get();
    if (!LocalSocket::sendAll(fd, registryRequest())) return std::nullopt;
    // One deadline covers the whole exchange, so replies that trickle in cannot stretch the wait.
    const auto end = std::chrono::steady_clock::now() + wait;
    RegistryReplies replies;
    std::string pending;
    std::array<char, 4096> buffer{};
    while (!replies.complete) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        const LocalSocket::Receipt receipt = LocalSocket::receive(fd, buffer, left);
        if (receipt.status == LocalSocket::Received::nothingYet) continue;
        if (receipt.status != LocalSocket::Received::data) return std::nullopt;
        pending.append(buffer.data(), receipt.bytes);
        const auto read = readRegistryEvents(pending, registryId, callbackId, replies);
        if (!read) return std::nullopt;
        // Keeps the start of an unfinished event, to which the next read is appended.
        pending.erase(0, *read);
    }
    return replies.interfaces;
}

}  // namespace Platform::WaylandCompositor
