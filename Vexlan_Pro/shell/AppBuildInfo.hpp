#pragma once

#include <QString>

namespace ZelkorPro::AppBuildInfo {

// Facts fixed when the application is built (CMake cache variables ZELKOR_APP_BUILD,
// ZELKOR_WEBSITE_URL and ZELKOR_UPDATE_FEED_URL, and the project version). Each is empty
// when the build did not set it.

/// The marketing version, such as "0.1.0".
QString version();
/// The build number, such as "1".
QString build();
/// The maker's web site, scheme and host without a trailing slash.
QString websiteBase();
/// The update feed host, scheme and host without a trailing slash.
QString updateFeedBase();

}  // namespace ZelkorPro::AppBuildInfo
