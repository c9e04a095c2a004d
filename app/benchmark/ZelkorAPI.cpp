/*
 * Talks to the leaderboard server: it submits a result as JSON and queries the medians for a
 * metric and a device. Both calls check the base address and build the full one, send it through
 * one shared request function and accept status 200 only; the query then decodes the body.
 * Failures travel as Error values, and the exception used while decoding is caught before it
 * leaves the decoder. The only shared state is the configuration, which a mutex guards and which
 * is handed out as a copy.
 */
#include "ZelkorAPI.hpp"

#include <cmath>

#include <Platform/HttpClient.hpp>

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <mutex>
#include <string>

#ifndef ZELKOR_BENCHMARK_SERVER_URL
#define ZELKOR_BENCHMARK_SERVER_URL "https://bench.ostrival.com"
#endif

namespace ZelkorPro::ZelkorAPI {

namespace {

using Json = nlohmann::ordered_json;

std::mutex& configMutex() {
    static std::mutex mutex;
    return mutex;
}

Config& configSlot() {
    static Config slot{ZELKOR_BENCHMARK_SERVER_URL};
    return slot;
}

/// The base checked (https, or plain http to the loopback interface, with nothing but a
/// path) and the path of `endpoint` appended to its own.
std::optional<std::string> endpointAddress(const std::string& base, const std::string& endpoint) {
    // Refusing the base here covers both calls, since each builds its address through this
    // function before sending anything.
    if (!Platform::isAllowedHttpUrl(base) || !Platform::isBareBaseUrl(base)) return std::nullopt;
    return Platform::urlWithPath(base, endpoint);
}

Error invalidAddress() {
    return {Error::Kind::invalidAddress, "The leaderboard address is not a secure web address"};
}

struct Response {
    long status = 0;
    std::string body;
};

// Any status that arrives counts as a Response, so callers must check it themselves; an Error
// means that no usable answer came. A null postBody leaves the request's method at its default and
// sends no body.
std::variant<Response, Error> perform(const std::string& address, const std::string* postBody,
                                      std::chrono::milliseconds timeout, std::size_t limit) {
    Platform::HttpRequest request;
    request.url = address;
    request.totalTimeout = timeout;
    request.maximumBodyBytes = limit;
    if (postBody) {
        request.method = "POST";
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = *postBody;
    }
    Platform::HttpResponse response = Platform::performHttp(request);
    if (response.end == Platform::HttpEnd::tooLarge) {
        // A status other than 200 is reported as such, whatever the size of its body.
        if (response.status > 0 && response.status != 200) return Response{response.status, {}};
        return Error{Error::Kind::tooLarge,
                     "The leaderboard's answer was larger than " + std::to_string(limit) + " bytes"};
    }
    // Tested before the general case below, so that a timeout gets its own kind instead of
    // counting as a transport failure.
    if (response.end == Platform::HttpEnd::timedOut)
        return Error{Error::Kind::timeout, "The leaderboard did not answer in time"};
    if (!response.received()) {
        const std::string& reason = response.failureName.empty() ? response.error : response.failureName;
        return Error{Error::Kind::transport, "Could not reach the leaderboard: " + reason};
    }
    return Response{response.status, std::move(response.body)};
}

Error badStatus(long status) {
    return {Error::Kind::badServerResponse, "The leaderboard answered with status " + std::to_string(status)};
}

// Thrown by the helpers below and caught in decodeLeaderboard, which puts the text into its Error.
struct DecodeError {
    std::string what;
};

// Treats a key holding null like a missing one, so callers have a single case for "no value". The
// pointer refers into the object and is valid only as long as that lives.
const Json* member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

std::int64_t integerOf(const Json& value, const char* key) {
    // This test has to come first: the library's is_number_integer is also true for unsigned
    // values, and reading one above the signed maximum there would wrap to a negative number.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw DecodeError{std::string(key) + " is out of range"};
        }
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    // Servers that keep numbers as doubles write whole values as "12.0"; those are the
    // integers they mean. 2^63 is exact in a double, so the bounds compare without rounding.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        constexpr double limit = 9223372036854775808.0;
        // 12.0 passes and becomes 12; 12.5 is refused rather than rounded.
        if (!std::isfinite(number) || std::trunc(number) != number)
            throw DecodeError{std::string(key) + " is not an integer"};
        // The bounds are uneven on purpose: -2^63 fits the signed type, but 2^63 is one more than
        // its maximum. Converting a value outside them would be undefined behaviour.
        if (number < -limit || number >= limit) throw DecodeError{std::string(key) + " is out of range"};
        return static_cast<std::int64_t>(number);
    }
    throw DecodeError{std::string(key) + " is not an integer"};
}

std::string textOf(const Json& value, const char* key) {
    if (!value.is_string()) throw DecodeError{std::string(key) + " is not a string"};
    return value.get<std::string>();
}

// Only the model and the median are required. The other fields keep their defaults of 0 or empty
// text when missing, but a value of the wrong type fails the entry in either case. Unknown keys
// are ignored.
LeaderboardEntry entryOf(const Json& json) {
    if (!json.is_object()) throw DecodeError{"an entry is not an object"};
    LeaderboardEntry entry;
    const Json* model = member(json, "model");
    if (!model) throw DecodeError{"an entry has no model"};
    entry.model = textOf(*model, "model");
    if (const Json* v = member(json, "chip")) entry.chip = textOf(*v, "chip");
    if (const Json* v = member(json, "cpu_cores")) entry.cpu_cores = integerOf(*v, "cpu_cores");
    if (const Json* v = member(json, "gpu_cores")) entry.gpu_cores = integerOf(*v, "gpu_cores");
    if (const Json* v = member(json, "device_name")) entry.device_name = textOf(*v, "device_name");
    const Json* median = member(json, "median");
    if (!median) throw DecodeError{"an entry has no median"};
    entry.median = integerOf(*median, "median");
    if (const Json* v = member(json, "count")) entry.count = integerOf(*v, "count");
    return entry;
}

}  // namespace

Config config() {
    // The copy is made under the lock, so a request works with one consistent configuration even
    // if setConfig runs meanwhile.
    std::lock_guard lock(configMutex());
    return configSlot();
}

void setConfig(Config config) {
    std::lock_guard lock(configMutex());
    configSlot() = std::move(config);
}

std::string_view wireValue(SortMetric metric) {
    switch (metric) {
    case SortMetric::multiCore: return "multi_core";
    case SortMetric::singleCore: return "single_core";
    case SortMetric::gpuScore: return "gpu_score";
    case SortMetric::diskScore: return "disk_score";
    case SortMetric::aiScore: return "ai_score";
    }
    // Reached only for a value outside the enumeration.
    return {};
}

std::optional<SortMetric> sortMetricFrom(std::string_view text) {
    // A new metric must be added to this list as well as to wireValue, or its text is not
    // recognised. An unknown or empty text gives none.
    for (auto metric : {SortMetric::multiCore, SortMetric::singleCore, SortMetric::gpuScore, SortMetric::diskScore,
                        SortMetric::aiScore}) {
        if (wireValue(metric) == text) return metric;
    }
    return std::nullopt;
}

std::string LeaderboardEntry::identity() const {
    // The chip and the device name take no part, so entries differing only in those share an
    // identity, such as "X|10|8" for a model X with 10 and 8 cores.
    return model + "|" + std::to_string(cpu_cores) + "|" + std::to_string(gpu_cores);
}

std::string encode(const SubmitPayload& p) {
    // The ordered JSON type keeps the keys as inserted; the plain one would sort them by name.
    Json json;
    json["model"] = p.model;
    json["chip"] = p.chip;
    json["single_core"] = p.single_core;
    json["multi_core"] = p.multi_core;
    json["gpu_score"] = p.gpu_score;
    json["disk_score"] = p.disk_score;
    json["ai_score"] = p.ai_score;
    json["os_version"] = p.os_version;
    if (p.benchmark_version) json["benchmark_version"] = *p.benchmark_version;
    if (p.low_power_mode) json["low_power_mode"] = *p.low_power_mode;
    if (p.thermal_state) json["thermal_state"] = *p.thermal_state;
    json["cpu_cores"] = p.cpu_cores;
    json["gpu_cores"] = p.gpu_cores;
    json["device_name"] = p.device_name;
    // Texts from the machine are not trusted to be UTF-8: invalid bytes are replaced.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::variant<Leaderboard, Error> decodeLeaderboard(std::string_view body) {
    // With exceptions switched off, a syntax error yields a discarded value instead, which the
    // next line turns into an Error.
    const Json json = Json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded()) return Error{Error::Kind::decoding, "The leaderboard's answer could not be read: not JSON"};
    try {
        if (!json.is_object()) throw DecodeError{"not an object"};
        Leaderboard board;
        if (const Json* mine = member(json, "mine")) board.mine = entryOf(*mine);
        const auto results = json.find("results");
        // Unlike "mine", the list must be there: null or a missing key is refused, while an empty
        // array is a valid answer without rows.
        if (results == json.end() || !results->is_array()) throw DecodeError{"no list of results"};
        // One faulty row fails the whole answer; no partial list is returned.
        for (const Json& row : *results) board.others.push_back(entryOf(row));
        return board;
    } catch (const DecodeError& failure) {
        return Error{Error::Kind::decoding, "The leaderboard's answer could not be read: " + failure.what};
    }
}

std::optional<std::string> leaderboardAddress(const std::string& base, const std::string& benchmarkVersion,
                                              SortMetric metric, int limit, const DeviceIdentity& device) {
    auto address = endpointAddress(base, "/api/benchmarks/leaderboard");
    // All values go through urlWithQueryItem, so a model text with spaces or "&" cannot break the
    // query apart.
    const std::pair<std::string, std::string> items[] = {
        {"benchmark_version", benchmarkVersion},       {"metric", std::string(wireValue(metric))},
        {"limit", std::to_string(limit)},              {"model", device.model},
        {"cpu_cores", std::to_string(device.cpuCores)}, {"gpu_cores", std::to_string(device.gpuCores)}};
    for (const auto& [key, value] : items) {
        // A base that was refused leaves the address empty, and it is passed on as none.
        if (!address) break;
        address = Platform::urlWithQueryItem(*address, key, value);
    }
    return address;
}

std::optional<Error> submit(const SubmitPayload& payload, const Config& config) {
    const auto address = endpointAddress(config.baseAddress, "/api/benchmarks");
    if (!address) return invalidAddress();
    const std::string body = encode(payload);
    // The answer's body is not used; it is only read up to the cap.
    auto outcome = perform(*address, &body, config.submitTimeout, config.maxResponseBytes);
    // The variant must be checked for an Error first; std::get for the Response would throw
    // otherwise.
    if (auto* error = std::get_if<Error>(&outcome)) return *error;
    const auto& response = std::get<Response>(outcome);
    if (response.status != 200) return badStatus(response.status);
    // An empty optional means success here, the reverse of what a plain truth test on the result
    // suggests.
    return std::nullopt;
}

std::variant<Leaderboard, Error> leaderboard(const std::string& benchmarkVersion, SortMetric metric, int limit,
                                             const DeviceIdentity& device, const Config& config) {
    const auto address = leaderboardAddress(config.baseAddress, benchmarkVersion, metric, limit, device);
    if (!address) return invalidAddress();
    auto outcome = perform(*address, nullptr, config.queryTimeout, config.maxResponseBytes);
    if (auto* error = std::get_if<Error>(&outcome)) return *error;
    const auto& response = std::get<Response>(outcome);
    // Checked before decoding, so an error page is reported by its status and not as unreadable
    // JSON.
    if (response.status != 200) return badStatus(response.status);
    return decodeLeaderboard(response.body);
}

}  // namespace ZelkorPro::ZelkorAPI
