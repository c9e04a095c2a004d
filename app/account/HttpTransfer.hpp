#pragma once

#include <Platform/Cancellation.hpp>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstddef>

namespace ZelkorPro {

/// One HTTP exchange of the application's own clients (update feed, account server).
struct HttpRequest {
    QString url;
    QByteArray method = "GET";
    /// Header name and value pairs, sent as given; nothing else is added.
    QList<QPair<QByteArray, QByteArray>> headers;
    /// Sent when not null, also for methods that normally carry none.
    QByteArray body;
    std::chrono::milliseconds timeout{20'000};
    /// A longer answer ends the transfer as a failure.
    std::size_t maximumBodyBytes = 1 << 20;
    /// Redirects are followed to https addresses only.
    bool followRedirects = false;
};

/// `received` is false after a transport failure (refused connection, time-out,
/// cancellation, oversized body); otherwise `status` and `body` hold the answer.
struct HttpResponse {
    bool received = false;
    long status = 0;
    QByteArray body;
    QString error;
};

/// Performs `request` through libcurl, blocking the calling thread; `cancel` stops the
/// transfer within about a second. Only http and https are spoken. Nothing is logged:
/// requests may carry session tokens.
HttpResponse performHttp(const HttpRequest& request, const Platform::CancellationToken& cancel);

/// Whether the application may send to `url`: https with a host, or plain http to the
/// loopback interface only (local test servers).
bool isAllowedServiceUrl(const QUrl& url);

}  // namespace ZelkorPro
