/*
 * Turns the build's compile definitions into QString values, an empty literal standing in for each
 * definition left unset. The three base addresses pass through one helper that trims their end,
 * while the other values are returned as defined. Nothing is cached or shared, so the functions
 * can be called in any order.
 */
#include "AppBuildInfo.hpp"

// The values come from the build as compile definitions of this file alone, so that
// changing one rebuilds one file.
#ifndef ZELKOR_APP_VERSION
#define ZELKOR_APP_VERSION ""
#endif
#ifndef ZELKOR_APP_BUILD
#define ZELKOR_APP_BUILD ""
#endif
#ifndef ZELKOR_WEBSITE_URL
#define ZELKOR_WEBSITE_URL ""
#endif
#ifndef ZELKOR_GOOGLE_CLIENT_ID
#define ZELKOR_GOOGLE_CLIENT_ID ""
#endif
#ifndef ZELKOR_GOOGLE_CLIENT_ID_SUFFIX
#define ZELKOR_GOOGLE_CLIENT_ID_SUFFIX ""
#endif
#ifndef ZELKOR_GOOGLE_AUTH_ENDPOINT
#define ZELKOR_GOOGLE_AUTH_ENDPOINT ""
#endif
#ifndef ZELKOR_GOOGLE_TOKEN_ENDPOINT
#define ZELKOR_GOOGLE_TOKEN_ENDPOINT ""
#endif
#ifndef ZELKOR_ACCOUNT_API_URL
#define ZELKOR_ACCOUNT_API_URL ""
#endif
#ifndef ZELKOR_UPDATE_FEED_URL
#define ZELKOR_UPDATE_FEED_URL ""
#endif

namespace ZelkorPro::AppBuildInfo {

namespace {

// Removes every slash at the end, so "host//" becomes "host" and a caller can append "/path"
// without doubling it. An empty value stays empty, because the loop never starts.
QString withoutTrailingSlash(const char* value) {
    QString text = QString::fromUtf8(value);
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

}  // namespace

QString version() {
    // QStringLiteral needs a string literal, so the definition has to arrive with its quotes.
    return QStringLiteral(ZELKOR_APP_VERSION);
}

QString build() {
    return QStringLiteral(ZELKOR_APP_BUILD);
}

QString websiteBase() {
    return withoutTrailingSlash(ZELKOR_WEBSITE_URL);
}

QString updateFeedBase() {
    return withoutTrailingSlash(ZELKOR_UPDATE_FEED_URL);
}

QString accountApiBase() {
    return withoutTrailingSlash(ZELKOR_ACCOUNT_API_URL);
}

QString googleClientId() {
    return QStringLiteral(ZELKOR_GOOGLE_CLIENT_ID);
}

QString googleClientIdSuffix() {
    return QStringLiteral(ZELKOR_GOOGLE_CLIENT_ID_SUFFIX);
}

QString googleAuthorizationEndpoint() {
    return QStringLiteral(ZELKOR_GOOGLE_AUTH_ENDPOINT);
}

QString googleTokenEndpoint() {
    return QStringLiteral(ZELKOR_GOOGLE_TOKEN_ENDPOINT);
}

}  // namespace ZelkorPro::AppBuildInfo
