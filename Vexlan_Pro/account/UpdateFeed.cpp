/*
 * Downloads an update feed, turns its JSON into a manifest and decides whether that manifest
 * describes a newer release. The three steps don't call one another: fetchFeed returns raw bytes
 * with the HTTP status, parseUpdateManifest accepts or rejects those bytes as a whole, and
 * isNewerRelease compares the result with the running version and build. During a download, one
 * Transfer on fetchFeed's stack links the libcurl callbacks to the body, the size flag and the
 * caller's cancellation token. fetchFeed blocks its thread until the transfer ends.
 */
#include "UpdateFeed.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <mutex>

namespace ZelkorPro {

namespace {

constexpr std::size_t maximumBodyBytes = 1 << 20;

struct Transfer {
    QByteArray body;
    bool tooLarge = false;
    const Platform::CancellationToken* cancel = nullptr;
};

size_t collectBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Checked before appending, so the body never grows past the limit; exactly 1,048,576 bytes
    // still pass. Returning 0 for a non-empty chunk makes libcurl abort with a write error, and
    // the flag lets fetchFeed name the real cause.
    if (transfer->body.size() + bytes > maximumBodyBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

int checkCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes libcurl abort the transfer, which fetchFeed then reports as an
    // error.
    return static_cast<Transfer*>(user)->cancel->isCancelled() ? 1 : 0;
}

// A JSON member that may be absent or null; a present value of another type is an error.
bool readOptionalString(const QJsonObject& object, const char* key, std::optional<QString>& out) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return true;
    if (!value.isString()) return false;
    out = value.toString();
    return true;
}

}  // namespace

// Reads the whole text as one decimal number and gives 0 for anything else: "12" and "+12" give
// 12, while "", "12b", "+-3" and a value beyond 64 bits give 0.
std::int64_t readVersionNumber(const QString& text) {
    const QByteArray latin = text.toLatin1();
    std::string_view digits(latin.constData(), static_cast<std::size_t>(latin.size()));
    if (digits.empty()) return 0;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        // from_chars would take a second sign after the "+"; the reading does not.
        if (digits.empty() || digits.front() < '0' || digits.front() > '9') return 0;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check rejects trailing characters, since from_chars alone would accept the "12" of
    // "12b".
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

// Compares part by part as numbers, with missing parts counting as 0: "1.10" is newer than "1.9"
// because 10 > 9, and "1.2" equals "1.2.0". Empty parts are dropped, so "1..2" reads like "1.2".
VersionOrder compareVersions(const QString& a, const QString& b) {
    const QStringList left = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList right = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const std::int64_t x = i < left.size() ? readVersionNumber(left[i]) : 0;
        const std::int64_t y = i < right.size() ? readVersionNumber(right[i]) : 0;
        if (x != y) return x > y ? VersionOrder::Newer : VersionOrder::Older;
    }
    return VersionOrder::Same;
}

bool isNewerRelease(const UpdateManifest& manifest, const QString& currentVersion, const QString& currentBuild) {
    switch (compareVersions(manifest.version, currentVersion)) {
    case VersionOrder::Newer: return true;
    case VersionOrder::Older: return false;
    case VersionOrder::Same: break;
    }
    // With equal versions only the build can decide, so a manifest without one is not newer. For
    // version 2.1 on both sides, build 40 against 38 gives true and 38 against 38 gives false.
    if (!manifest.build) return false;
    return readVersionNumber(*manifest.build) > readVersionNumber(currentBuild);
}

std::optional<UpdateManifest> parseUpdateManifest(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();

    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue url = object.value(QLatin1String("url"));
    // Both members are required; a missing one reads as undefined and fails the string test too.
    if (!version.isString() || !url.isString()) return std::nullopt;
    UpdateManifest manifest;
    manifest.version = version.toString();
    manifest.url = url.toString();
    // A build sent as a JSON number, such as 40 instead of "40", rejects the whole manifest.
    if (!readOptionalString(object, "build", manifest.build) || !readOptionalString(object, "notes", manifest.notes))
        return std::nullopt;

    // The link is opened in the browser; only a well-formed https address may be offered.
    const QUrl link(manifest.url, QUrl::StrictMode);
    if (!link.isValid() || link.scheme() != QLatin1String("https") || link.host().isEmpty()) return std::nullopt;
    return manifest;
}

FeedResponse fetchFeed(const QString& url, std::chrono::milliseconds timeout, const Platform::CancellationToken& cancel) {
    static std::once_flag globalInit;
    // libcurl's global set-up has to come before the first easy handle; call_once keeps concurrent
    // first calls from running it twice.
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    FeedResponse response;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        response.error = QStringLiteral("libcurl could not start a transfer");
        return response;
    }
    Transfer transfer;
    transfer.cancel = &cancel;
    const QByteArray address = url.toUtf8();
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    // The first address may be http or https, but a redirect is followed only to https.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    // Keeps libcurl from using signals for its timeouts, which matters when transfers run on
    // threads other than the main one.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // libcurl leaves the progress callback uncalled unless this is 0, and cancelling depends on
    // that callback.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &checkCancelled);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
        response.error = transfer.tooLarge ? QStringLiteral("the feed is larger than 1 MiB")
                                           : QString::fromUtf8(curl_easy_strerror(result));
        return response;
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // Means that an HTTP answer arrived, not that it was a success: a 404 ends up here too, with
    // its status and body, so callers have to look at the status.
    response.received = true;
    response.status = status;
    response.body = std::move(transfer.body);
    return response;
}

}  // namespace ZelkorPro
