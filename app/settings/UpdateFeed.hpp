#pragma once

#include <BaseKit/Cancellation.hpp>
#include <Platform/HttpClient.hpp>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

namespace ZelkorPro {

/// One release as the update feed describes it.
struct UpdateManifest {
    QString version;
    std::optional<QString> build;
    /// The release's download or information page; always an https address.
    QString url;
    std::optional<QString> notes;
};

/// How two version texts order.
enum class VersionOrder { Older, Same, Newer };

/// The decimal reading of a version piece or build number: an optional single "+" or
/// "-", then one or more ASCII digits and nothing else, within 64 bits; anything else
/// (letters, spaces, a lone sign, an overflowing number, the empty text) reads as 0.
std::int64_t readVersionNumber(const QString& text);

/// Orders version `a` against `b`: both split at ".", empty pieces dropped, pieces read by
/// readVersionNumber, missing positions read as 0; the first differing position decides.
VersionOrder compareVersions(const QString& a, const QString& b);

/// Whether `manifest` describes a release newer than `currentVersion`/`currentBuild`: by
/// version, and for the same version by build number when the manifest has one.
bool isNewerRelease(const UpdateManifest& manifest, const QString& currentVersion, const QString& currentBuild);

/// The domain whose hosts may carry release links: the host of `websiteBase` without a
/// leading "www." ("https://www.ostrival.com" gives "ostrival.com"); empty when it has none.
QString releaseDomainOf(const QString& websiteBase);

/// Whether `host` is `domain` itself or one of its subdomains (never for an empty domain).
bool isOnReleaseDomain(const QString& host, const QString& domain);

/// Reads a feed document: a JSON object with string "version" and "url" and optional
/// (null or string) "build" and "notes"; other keys are ignored. A document with a missing
/// or mistyped field, or whose "url" is not an https address on `releaseDomain`, gives no
/// manifest: a feed that names another host never gets its link opened.
std::optional<UpdateManifest> parseUpdateManifest(const QByteArray& json, const QString& releaseDomain);

/// What a GET of the feed gave.
using FeedResponse = Platform::HttpResponse;

/// Fetches `url` with an HTTP GET through the platform client: no added headers, no cache,
/// redirects followed to https only (plain http on the loopback interface alone), at most
/// `timeout` in all, a body of at most 1 MiB. Blocks the
/// calling thread; `cancel` stops the transfer within about a second.
FeedResponse fetchFeed(const QString& url, std::chrono::milliseconds timeout,
                       const BaseKit::CancellationToken& cancel);

}  // namespace ZelkorPro
