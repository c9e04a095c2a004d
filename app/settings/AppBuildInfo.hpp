#pragma once

#include <QString>

namespace ZelkorPro::AppBuildInfo {

// Facts fixed when the application is built (CMake cache variables ZELKOR_APP_BUILD,
// ZELKOR_WEBSITE_URL, ZELKOR_UPDATE_FEED_URL, ZELKOR_ACCOUNT_API_URL and the ZELKOR_GOOGLE_* sign-in settings, and the project version). Each is empty
// when the build did not set it.

/// The marketing version, such as "0.1.0".
QString version();
/// The build number, such as "1".
QString build();
/// The maker's web site, scheme and host without a trailing slash.
QString websiteBase();
/// The update feed host, scheme and host without a trailing slash.
QString updateFeedBase();

/// The account server, scheme and host without a trailing slash.
QString accountApiBase();

/// Google sign-in: the installed-application client identifier (empty: not configured),
/// the suffix Google gives such identifiers, and Google's authorization and token endpoints.
QString googleClientId();
QString googleClientIdSuffix();
QString googleAuthorizationEndpoint();
QString googleTokenEndpoint();

}  // namespace ZelkorPro::AppBuildInfo
