/*
 * Holds the description of one speed test server and derives from it the addresses for pings,
 * downloads, uploads and metadata. A wanted number of bytes is turned into an address together
 * with the number of bytes to expect, which depends on whether the server takes a size parameter
 * or offers a fixed file. The same description can be written to JSON and read back, and reading
 * rejects incomplete or mistyped input as a whole. Both ways of creating a server end in the
 * constructor, which enforces the lower limit on the size unit.
 */
#include "NetworkTestKit/SpeedtestServer.hpp"

#include <Platform/HttpClient.hpp>

#include <algorithm>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

namespace NetworkTestKit {

namespace {

// Leaves the joining to the platform's parser and falls back to plain text work when that yields
// nothing.
std::string joinPaths(const std::string& base, const std::string& path) {
    if (auto joined = Platform::urlWithPath(base, path)) return *joined;
    // Not a parseable address: keep the text and still put exactly one slash between.
    std::string head = base;
    while (!head.empty() && head.back() == '/') head.pop_back();
    // Slashes are removed on both sides before one is put back: "a//" and "//b" give "a/b", and an
    // empty path leaves "a/".
    std::size_t skip = 0;
    while (skip < path.size() && path[skip] == '/') ++skip;
    return head + "/" + path.substr(skip);
}

}  // namespace

// The size unit is raised to at least 1, whatever the caller or a JSON document supplies.
// downloadTarget divides by it and relies on that.
SpeedtestServer::SpeedtestServer(Uuid id, std::string name, std::string city, std::string country,
                                 std::string sponsor, std::string region, std::string baseURL,
                                 std::string downloadPath, std::optional<std::string> uploadPath,
                                 std::optional<std::string> metaPath, std::optional<std::string> pingPath,
                                 std::optional<std::string> downloadSizeParam, std::int64_t downloadSizeUnit,
                                 std::optional<std::int64_t> fixedDownloadSize)
    : m_id(id),
      m_name(std::move(name)),
      m_city(std::move(city)),
      m_country(std::move(country)),
      m_sponsor(std::move(sponsor)),
      m_region(std::move(region)),
      m_baseURL(std::move(baseURL)),
      m_downloadPath(std::move(downloadPath)),
      m_uploadPath(std::move(uploadPath)),
      m_metaPath(std::move(metaPath)),
      m_pingPath(std::move(pingPath)),
      m_downloadSizeParam(std::move(downloadSizeParam)),
      m_downloadSizeUnit(std::max<std::int64_t>(downloadSizeUnit, 1)),
      m_fixedDownloadSize(fixedDownloadSize) {}

// Prefers a dedicated ping path, then the download address with a small size, and last the plain
// download address, which for a fixed file is the file itself.
std::string SpeedtestServer::pingURL() const {
    if (m_pingPath) return joinPaths(m_baseURL, *m_pingPath);
    const std::string plain = joinPaths(m_baseURL, m_downloadPath);
    if (!m_downloadSizeParam) return plain;
    // The value is in the server's own unit: 1000 when it counts bytes, otherwise a single unit,
    // since 1000 units of 1'048'576 bytes would be a large download.
    const std::string value = m_downloadSizeUnit == 1 ? "1000" : "1";
    return Platform::urlWithQueryItem(plain, *m_downloadSizeParam, value).value_or(plain);
}

// Returns the address and the bytes to expect from it, which can differ from the amount requested.
// With a unit of 1'048'576, a request for 10'000'000 bytes becomes 10 units and 10'485'760
// expected bytes.
DownloadTarget SpeedtestServer::downloadTarget(std::int64_t requestedBytes) const {
    const std::string plain = joinPaths(m_baseURL, m_downloadPath);
    if (m_downloadSizeParam) {
        constexpr std::int64_t maxValue = std::numeric_limits<std::int64_t>::max();
        const std::int64_t unit = m_downloadSizeUnit;
        // Ceiling division without forming T + U - 1, which can leave the range.
        std::int64_t units = requestedBytes <= 0 ? 0 : requestedBytes / unit + (requestedBytes % unit != 0 ? 1 : 0);
        // A request of zero or less still asks for one unit.
        units = std::max<std::int64_t>(units, 1);
        // The division tests whether the product would fit before multiplying; if not, the
        // expectation stays at the largest value instead of overflowing.
        const std::int64_t expected = units > maxValue / unit ? maxValue : units * unit;
        const std::string url = Platform::urlWithQueryItem(plain, *m_downloadSizeParam, std::to_string(units)).value_or(plain);
        return {url, expected};
    }
    // A fixed file cannot be asked for a part by size, so the address stays the same and only the
    // expectation changes: 500'000'000 requested from a file of 104'857'600 gives 104'857'600,
    // while a smaller request is kept.
    const std::int64_t expected =
        m_fixedDownloadSize ? std::min(requestedBytes, *m_fixedDownloadSize) : requestedBytes;
    return {plain, expected};
}

std::optional<std::string> SpeedtestServer::uploadURL() const {
    // An empty result tells the caller that this server takes no uploads.
    if (!m_uploadPath) return std::nullopt;
    return joinPaths(m_baseURL, *m_uploadPath);
}

std::optional<std::string> SpeedtestServer::metaURL() const {
    if (!m_metaPath) return std::nullopt;
    return joinPaths(m_baseURL, *m_metaPath);
}

std::string SpeedtestServer::displayString() const { return m_city + ", " + m_country; }

std::string SpeedtestServer::shortDisplay() const { return m_sponsor + " " + m_city; }

// Unset optional members are left out and not written as null; fromJson treats both forms alike.
// The size unit is always written because fromJson requires it.
nlohmann::json SpeedtestServer::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    object["id"] = m_id.toString();
    object["name"] = m_name;
    object["city"] = m_city;
    object["country"] = m_country;
    object["sponsor"] = m_sponsor;
    object["region"] = m_region;
    object["baseURL"] = m_baseURL;
    object["downloadPath"] = m_downloadPath;
    if (m_uploadPath) object["uploadPath"] = *m_uploadPath;
    if (m_metaPath) object["metaPath"] = *m_metaPath;
    if (m_pingPath) object["pingPath"] = *m_pingPath;
    if (m_downloadSizeParam) object["downloadSizeParam"] = *m_downloadSizeParam;
    object["downloadSizeUnit"] = m_downloadSizeUnit;
    if (m_fixedDownloadSize) object["fixedDownloadSize"] = *m_fixedDownloadSize;
    return object;
}

namespace {

std::optional<std::string> requiredString(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Outer optional: decoding failed; inner: the key was absent or null.
std::optional<std::optional<std::string>> optionalString(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    // The inner type is spelled out on purpose: a bare std::nullopt here would empty the outer
    // optional and report a failure for a key that may be absent.
    if (it == object.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return std::nullopt;
    return std::optional<std::string>{it->get<std::string>()};
}

// Accepts only whole numbers that fit a signed 64-bit value. 9223372036854775808 is one too large
// and is refused, as the later conversion would change it; a number such as 1.0 is a float and is
// refused too.
bool isInteger(const nlohmann::json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return value.is_number_integer();
}

}  // namespace

// Checks the type of each value before converting it, so wrong JSON types give an empty result and
// not an exception from the JSON library.
std::optional<SpeedtestServer> SpeedtestServer::fromJson(const nlohmann::json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto idText = requiredString(object, "id");
    const auto id = idText ? Uuid::parse(*idText) : std::nullopt;
    const auto name = requiredString(object, "name");
    const auto city = requiredString(object, "city");
    const auto country = requiredString(object, "country");
    const auto sponsor = requiredString(object, "sponsor");
    const auto region = requiredString(object, "region");
    const auto baseURL = requiredString(object, "baseURL");
    const auto downloadPath = requiredString(object, "downloadPath");
    // The values are dereferenced only after this test, so a new required member has to be added
    // to it.
    if (!id || !name || !city || !country || !sponsor || !region || !baseURL || !downloadPath) return std::nullopt;
    // An address must at least parse as one.
    if (!Platform::urlHost(*baseURL)) return std::nullopt;

    const auto uploadPath = optionalString(object, "uploadPath");
    const auto metaPath = optionalString(object, "metaPath");
    const auto pingPath = optionalString(object, "pingPath");
    const auto sizeParam = optionalString(object, "downloadSizeParam");
    // Only the outer optionals are tested. An empty inner one is valid and means the server lacks
    // that feature.
    if (!uploadPath || !metaPath || !pingPath || !sizeParam) return std::nullopt;

    // The unit must be present, unlike the fixed size below. Zero or a negative number passes here
    // and is raised to 1 by the constructor.
    const auto unit = object.find("downloadSizeUnit");
    if (unit == object.end() || !isInteger(*unit)) return std::nullopt;
    std::optional<std::int64_t> fixedSize;
    if (const auto fixed = object.find("fixedDownloadSize"); fixed != object.end() && !fixed->is_null()) {
        if (!isInteger(*fixed)) return std::nullopt;
        fixedSize = fixed->get<std::int64_t>();
    }
    // For the four optional texts the star removes only the outer layer, so the constructor still
    // receives an optional.
    return SpeedtestServer(*id, *name, *city, *country, *sponsor, *region, *baseURL, *downloadPath, *uploadPath,
                           *metaPath, *pingPath, *sizeParam, unit->get<std::int64_t>(), fixedSize);
}

}  // namespace NetworkTestKit
