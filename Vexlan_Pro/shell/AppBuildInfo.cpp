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
#ifndef ZELKOR_UPDATE_FEED_URL
#define ZELKOR_UPDATE_FEED_URL ""
#endif

namespace ZelkorPro::AppBuildInfo {

namespace {

QString withoutTrailingSlash(const char* value) {
    QString text = QString::fromUtf8(value);
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

}  // namespace

QString version() {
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

}  // namespace ZelkorPro::AppBuildInfo
