/*
 * Fetches the feed document, turns it into a release description and decides whether that release
 * is newer. Parsing yields a complete manifest or nothing, so callers need no checks for
 * half-filled fields. Version comparison works on numbers read piece by piece, and link checks
 * rest on a lower-case domain that the caller passes in.
 */
#include "UpdateFeed.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <charconv>

namespace ZelkorPro {

namespace {

// A JSON member that may be absent or null; a present value of another type is an error.
bool readOptionalString(const QJsonObject& object, const char* key, std::optional<QString>& out) {
    // An absent key gives an undefined value, which is treated like null: success with `out` left
    // untouched.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return true;
    if (!value.isString()) return false;
    out = value.toString();
    return true;
}

}  // namespace

std::int64_t readVersionNumber(const QString& text) {
    const QByteArray latin = text.toLatin1();
    std::string_view digits(latin.constData(), static_cast<std::size_t>(latin.size()));
    if (digits.empty()) return 0;
    // from_chars accepts a leading "-" but not a "+", so the plus is removed by hand: "+7" reads
    // as 7, while "+-7" and a lone "+" read as 0.
    if (digits.front() == '+') {
        digits.remove_prefix(1);
        // from_chars would take a second sign after the "+"; the reading does not.
        if (digits.empty() || digits.front() < '0' || digits.front() > '9') return 0;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole piece must be consumed: "12beta" stops at the "b" and so reads as 0, not 12.
    // Overflow is reported through `ec`.
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

VersionOrder compareVersions(const QString& a, const QString& b) {
    const QStringList left = a.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    const QStringList right = b.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // Running to the longer list makes "1.2" equal to "1.2.0", while "1.10" beats "1.9" because 10
    // and 9 are compared as numbers.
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
    // The same version without a build number is no update. With one, build "120" beats a current
    // "118", and an equal build does not.
    if (!manifest.build) return false;
    return readVersionNumber(*manifest.build) > readVersionNumber(currentBuild);
}

QString releaseDomainOf(const QString& websiteBase) {
    QString host = QUrl(websiteBase, QUrl::StrictMode).host().toLower();
    if (host.startsWith(QLatin1String("www."))) host.remove(0, 4);
    return host;
}

bool isOnReleaseDomain(const QString& host, const QString& domain) {
    if (domain.isEmpty()) return false;
    const QString lower = host.toLower();
    // The added dot keeps the match on a label boundary: "dl.example.com" belongs to
    // "example.com", "notexample.com" does not. `domain` must already be lower case, since only
    // the host is folded here.
    return lower == domain || lower.endsWith(QLatin1Char('.') + domain);
}

std::optional<UpdateManifest> parseUpdateManifest(const QByteArray& json, const QString& releaseDomain) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();

    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue url = object.value(QLatin1String("url"));
    if (!version.isString() || !url.isString()) return std::nullopt;
    UpdateManifest manifest;
    manifest.version = version.toString();
    manifest.url = url.toString();
    // A mistyped optional field rejects the whole document: "build": 120 fails, "build": "120"
    // passes.
    if (!readOptionalString(object, "build", manifest.build) || !readOptionalString(object, "notes", manifest.notes))
        return std::nullopt;

    // The link is opened in the browser; only a well-formed https address of the maker's
    // own hosts may be offered, so a tampered or mistaken feed cannot send users elsewhere.
    const QUrl link(manifest.url, QUrl::StrictMode);
    if (!link.isValid() || link.scheme() != QLatin1String("https") || link.host().isEmpty() ||
        !link.userInfo().isEmpty() || !isOnReleaseDomain(link.host(), releaseDomain))
        return std::nullopt;
    return manifest;
}

FeedResponse fetchFeed(const QString& url, std::chrono::milliseconds timeout,
                       const BaseKit::CancellationToken& cancel) {
    Platform::HttpRequest request;
    request.url = url.toStdString();
    request.totalTimeout = timeout;
    // 1 << 20 is 1,048,576 bytes.
    request.maximumBodyBytes = std::size_t{1} << 20;
    request.followRedirects = true;
    // The callback holds its own copy of the token and is asked during the transfer.
    return Platform::performHttp(request, [cancel] { return cancel.isCancelled(); });
}

}  // namespace ZelkorPro
