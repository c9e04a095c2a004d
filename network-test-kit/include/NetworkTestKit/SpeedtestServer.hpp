#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "NetworkTestKit/Uuid.hpp"

namespace NetworkTestKit {

/// The address a download phase requests and the number of body bytes it counts on.
struct DownloadTarget {
    std::string url;
    std::int64_t expectedBytes = 0;
};

/// One public speed-test endpoint: where its download, upload, latency and
/// server-information paths live and how a download of a given size is asked for.
/// An immutable value, safe to read from any thread. Paths keep their leading slash.
class SpeedtestServer {
public:
    SpeedtestServer(Uuid id, std::string name, std::string city, std::string country, std::string sponsor,
                    std::string region, std::string baseURL, std::string downloadPath,
                    std::optional<std::string> uploadPath, std::optional<std::string> metaPath,
                    std::optional<std::string> pingPath, std::optional<std::string> downloadSizeParam,
                    std::int64_t downloadSizeUnit, std::optional<std::int64_t> fixedDownloadSize);

    const Uuid& id() const { return m_id; }
    const std::string& name() const { return m_name; }
    const std::string& city() const { return m_city; }
    const std::string& country() const { return m_country; }
    const std::string& sponsor() const { return m_sponsor; }
    const std::string& region() const { return m_region; }
    const std::string& baseURL() const { return m_baseURL; }
    const std::string& downloadPath() const { return m_downloadPath; }
    const std::optional<std::string>& uploadPath() const { return m_uploadPath; }
    const std::optional<std::string>& metaPath() const { return m_metaPath; }
    const std::optional<std::string>& pingPath() const { return m_pingPath; }
    const std::optional<std::string>& downloadSizeParam() const { return m_downloadSizeParam; }
    std::int64_t downloadSizeUnit() const { return m_downloadSizeUnit; }
    const std::optional<std::int64_t>& fixedDownloadSize() const { return m_fixedDownloadSize; }

    bool hasUpload() const { return m_uploadPath.has_value(); }
    /// The latency probe: the ping path, else the download path with the smallest
    /// size query (1000 bytes, or one unit), else the plain download address.
    std::string pingURL() const;
    /// Address and expected byte count for a request of `requestedBytes`. Sizes
    /// beyond the signed 64-bit range saturate instead of wrapping.
    DownloadTarget downloadTarget(std::int64_t requestedBytes) const;
    /// Only for servers with an upload path / a meta path.
    std::optional<std::string> uploadURL() const;
    std::optional<std::string> metaURL() const;

    /// "city, country"
    std::string displayString() const;
    /// "sponsor city"
    std::string shortDisplay() const;

    friend bool operator==(const SpeedtestServer&, const SpeedtestServer&) = default;

    /// Keys are the field names; optional fields are written only when present.
    nlohmann::json toJson() const;
    /// Fails (nullopt) when a required key is missing or has the wrong type, or when
    /// "id" is not a UUID; optional keys may be missing or null; unknown keys are ignored.
    static std::optional<SpeedtestServer> fromJson(const nlohmann::json& object);

    /// The built-in catalogue (made once, safe against concurrent first use).
    static const SpeedtestServer& cloudflare();
    static const SpeedtestServer& cachefly100();
    static const std::vector<SpeedtestServer>& bundled();
    static const std::vector<std::string>& regionOrder();

private:
    Uuid m_id;
    std::string m_name;
    std::string m_city;
    std::string m_country;
    std::string m_sponsor;
    std::string m_region;
    std::string m_baseURL;
    std::string m_downloadPath;
    std::optional<std::string> m_uploadPath;
    std::optional<std::string> m_metaPath;
    std::optional<std::string> m_pingPath;
    std::optional<std::string> m_downloadSizeParam;
    std::int64_t m_downloadSizeUnit;
    std::optional<std::int64_t> m_fixedDownloadSize;
};

/// The host of every catalogue row and the path of the provider test file that all
/// Vultr rows share. They are fixed when the application is built; tests build a
/// catalogue from their own hosts with `makeCatalogue`.
struct SpeedtestCatalogueHosts {
    static constexpr std::size_t rowCount = 38;
    std::array<std::string, rowCount> hosts;
    std::string vultrTestFilePath;

    static const SpeedtestCatalogueHosts& builtIn();
};

/// The catalogue rows in their fixed order for the given hosts, each with a new
/// random id. `bundled()` is this list for the built-in hosts, headed by the very
/// `cloudflare()` and `cachefly100()` values.
std::vector<SpeedtestServer> makeCatalogue(const SpeedtestCatalogueHosts& hosts);

}  // namespace NetworkTestKit
