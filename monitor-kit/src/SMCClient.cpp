/*
 * Reads keys of the SMC through a transport that the client owns. The outer methods take m_lock
 * and pass on to the Locked ones, which call each other without locking again. A read goes from
 * the key's text to its code, then to its size and type, then to its bytes, and SMCDecode makes
 * the number. Key info, names and both key tables are cached for the client's life, but failed
 * info lookups and empty tables are not, so those are tried again.
 */
#include "MonitorKit/SMCClient.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/SensorLabel.hpp"
#include "Platform/SensorSmcBridge.hpp"
#include "MonitorKit/SMCDecode.hpp"
#include "MonitorKit/SMCSensorRules.hpp"

namespace MonitorKit {

namespace {

constexpr std::uint8_t resultOk = 0;
constexpr std::uint8_t resultKeyNotFound = 0x84;
constexpr std::uint8_t resultFailed = 0x82;
constexpr std::uint8_t resultBadArgument = 0x89;
// Bounds the loop in allKeysLocked(), whose length the controller itself reports.
constexpr double maxKeyCount = 20000;

// Any status without a case of its own counts as a plain failure.
std::uint8_t resultOf(Platform::SmcStatus status) {
    switch (status) {
        case Platform::SmcStatus::ok: return resultOk;
        case Platform::SmcStatus::keyNotFound: return resultKeyNotFound;
        case Platform::SmcStatus::badArgument: return resultBadArgument;
        default: return resultFailed;
    }
}

struct SharedClient {
    std::unique_ptr<SMCClient> client;
    std::string error;
};

SharedClient& sharedClient() {
    // Runs once, at the first call from any thread. A failed open is kept along with its error
    // text and is not tried again.
    static SharedClient shared = [] {
        SharedClient result;
        result.client = SMCClient::open(Platform::SensorSmcBridge::forSystem(), &result.error);
        return result;
    }();
    return shared;
}

}  // namespace

// Null when the open failed, and sharedOpenError() then has the reason. The static keeps
// ownership, so callers must not delete it.
SMCClient* SMCClient::shared() { return sharedClient().client.get(); }

std::string SMCClient::sharedOpenError() { return sharedClient().error; }

// Opens the transport before a client exists, so each client made here starts with an open one,
// which its destructor closes. The error text is written only on failure, and error may be null.
std::unique_ptr<SMCClient> SMCClient::open(std::unique_ptr<Platform::SmcTransport> transport, std::string* error) {
    if (!transport) {
        if (error) *error = "no transport";
        return nullptr;
    }
    if (transport->open() != Platform::SmcStatus::ok || !transport->isOpen()) {
        if (error) {
            *error = transport->lastOpenError();
            if (error->empty()) *error = "the controller could not be opened";
        }
        return nullptr;
    }
    return std::unique_ptr<SMCClient>(new SMCClient(std::move(transport)));
}

SMCClient::SMCClient(std::unique_ptr<Platform::SmcTransport> transport) : m_transport(std::move(transport)) {}

SMCClient::~SMCClient() { m_transport->close(); }

std::optional<SMCParamBlock> SMCClient::call(const SMCParamBlock& input) {
    std::lock_guard lock(m_lock);
    return callLocked(input);
}

std::optional<SMCClient::Info> SMCClient::keyInfo(std::uint32_t key) {
    std::lock_guard lock(m_lock);
    return keyInfoLocked(key);
}

std::optional<std::vector<std::uint8_t>> SMCClient::readBytes(std::uint32_t key, Info info) {
    std::lock_guard lock(m_lock);
    return readBytesLocked(key, info);
}

std::optional<double> SMCClient::read(std::string_view key) {
    std::lock_guard lock(m_lock);
    return readLocked(key);
}

std::vector<std::uint32_t> SMCClient::allKeys() {
    std::lock_guard lock(m_lock);
    return allKeysLocked();
}

std::optional<Platform::SmcFanIdentity> SMCClient::fanIdentity(int index) {
    std::lock_guard lock(m_lock);
    return m_transport->fanIdentity(index);
}

// Empty when the text gives no code or the transport is closed; neither case enters the cache.
std::string SMCClient::name(std::string_view key) {
    auto code = fourCharCode(key);
    if (!code) return {};
    std::lock_guard lock(m_lock);
    if (!m_transport->isOpen()) return {};
    if (auto kept = m_nameCache.find(*code); kept != m_nameCache.end()) return kept->second;
    // Names come from drivers; whatever the transport, they leave here as one clean line.
    return m_nameCache.emplace(*code, Platform::sensorLabel(m_transport->keyName(*code))).first->second;
}

// Carries out one parameter block: the command picks the transport method, and the reply fills a
// fresh block. No value means a closed transport, while a failed command returns a block with a
// non-zero result, so callers have to check both.
std::optional<SMCParamBlock> SMCClient::callLocked(const SMCParamBlock& input) {
    if (!m_transport->isOpen()) return std::nullopt;
    SMCParamBlock output{};
    output.key = input.key;
    output.command = input.command;
    switch (static_cast<SMCCommand>(input.command)) {
        // Opening and closing belong to open() and the destructor, so these commands leave the
        // transport alone and report the zero result, which is resultOk.
        case SMCCommand::open:
        case SMCCommand::close:
            break;
        case SMCCommand::readKey: {
            auto reply = m_transport->readKey(input.key, input.dataSize);
            output.result = resultOf(reply.status);
            // Clipped to the block's fixed array; a shorter reply leaves zeros after it.
            if (reply.ok()) std::copy_n(reply.value.begin(), std::min(reply.value.size(), output.bytes.size()), output.bytes.begin());
            break;
        }
        case SMCCommand::writeKey: {
            // The span stays within the block's array even if dataSize claims more; the transport
            // receives the claimed size beside it.
            const std::size_t count = std::min<std::size_t>(input.dataSize, input.bytes.size());
            output.result = resultOf(m_transport->writeKey(input.key, input.dataSize,
                                                           std::span<const std::uint8_t>(input.bytes.data(), count)));
            break;
        }
        case SMCCommand::keyAtIndex: {
            auto reply = m_transport->keyAtIndex(input.index);
            output.result = resultOf(reply.status);
            if (reply.ok()) output.key = reply.value;
            break;
        }
        case SMCCommand::keyInfo: {
            auto reply = m_transport->keyInfo(input.key);
            output.result = resultOf(reply.status);
            if (reply.ok()) {
                output.dataSize = reply.value.dataSize;
                output.dataType = reply.value.dataType;
                output.dataAttributes = reply.value.attributes;
            }
            break;
        }
        default:
            output.result = resultBadArgument;
            break;
    }
    // The transport may have closed during the command, and its reply is then withheld.
    if (m_transport->isOpen()) return output;
    return std::nullopt;
}

std::optional<SMCClient::Info> SMCClient::keyInfoLocked(std::uint32_t key) {
    if (auto cached = m_infoCache.find(key); cached != m_infoCache.end()) return cached->second;
    SMCParamBlock request{};
    request.key = key;
    request.command = static_cast<std::uint8_t>(SMCCommand::keyInfo);
    auto reply = callLocked(request);
    // Sizes outside 1 to 32 count as a failure and are not cached, so the next call asks again.
    if (!reply || reply->result != resultOk || reply->dataSize < 1 || reply->dataSize > 32) return std::nullopt;
    Info info{reply->dataSize, reply->dataType};
    m_infoCache.emplace(key, info);
    return info;
}

std::optional<std::vector<std::uint8_t>> SMCClient::readBytesLocked(std::uint32_t key, Info info) {
    // Checked here too, because readBytes() takes the info from its caller and the copy below runs
    // for info.size bytes.
    if (info.size < 1 || info.size > 32) return std::nullopt;
    SMCParamBlock request{};
    request.key = key;
    request.dataSize = info.size;
    request.command = static_cast<std::uint8_t>(SMCCommand::readKey);
    auto reply = callLocked(request);
    if (!reply || reply->result != resultOk) return std::nullopt;
    return std::vector<std::uint8_t>(reply->bytes.begin(), reply->bytes.begin() + info.size);
}

std::optional<double> SMCClient::readLocked(std::string_view key) {
    auto code = fourCharCode(key);
    if (!code) return std::nullopt;
    auto info = keyInfoLocked(*code);
    if (!info) return std::nullopt;
    auto bytes = readBytesLocked(*code, *info);
    if (!bytes) return std::nullopt;
    return SMCDecode::numeric(fourCharText(info->type), static_cast<int>(info->size), *bytes);
}

std::vector<std::uint32_t> SMCClient::allKeysLocked() {
    if (m_keyTable) return *m_keyTable;
    std::vector<std::uint32_t> keys;
    auto count = readLocked("#KEY");
    // The count decides a loop bound: check it as a double before it becomes an integer.
    if (count && std::isfinite(*count) && *count > 0 && *count <= maxKeyCount) {
        const auto total = static_cast<std::uint32_t>(*count);
        keys.reserve(total);
        // An index that cannot be read is left out, so the list may be shorter than the reported
        // count.
        for (std::uint32_t i = 0; i < total; ++i) {
            SMCParamBlock request{};
            request.command = static_cast<std::uint8_t>(SMCCommand::keyAtIndex);
            request.index = i;
            auto reply = callLocked(request);
            if (reply && reply->result == resultOk) keys.push_back(reply->key);
        }
    }
    // An empty result is not kept, so a later call starts over.
    if (!keys.empty()) m_keyTable = keys;
    return keys;
}

// The cheap tests come first: the letter needs no call and the info is cached, so only keys of a
// fitting type are read. The values at this moment decide, and a non-empty result is kept for
// later calls.
std::vector<std::string> SMCClient::temperatureKeys() {
    std::lock_guard lock(m_lock);
    if (m_temperatureTable) return *m_temperatureTable;
    std::vector<std::string> found;
    for (std::uint32_t code : allKeysLocked()) {
        const std::string key = fourCharText(code);
        if (!key.starts_with("T")) continue;
        auto info = keyInfoLocked(code);
        if (!info) continue;
        if (!SMCSensorRules::isTemperatureCandidate(key, fourCharText(info->type))) continue;
        // Uses readLocked() rather than read(), since m_lock is already held.
        auto value = readLocked(key);
        if (value && SMCSensorRules::isAdoptable(*value)) found.push_back(key);
    }
    std::sort(found.begin(), found.end());
    if (!found.empty()) m_temperatureTable = found;
    return found;
}

}  // namespace MonitorKit
