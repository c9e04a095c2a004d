/*
 * Performs one blocking HTTP exchange on a fresh libcurl easy handle and decides which addresses
 * count as allowed. The request is translated into handle options, and two callbacks share a
 * Transfer on the caller's stack while the exchange runs. The outcome is either an error text, or
 * a status with the collected body. The address check stands apart: performHttp does not call it,
 * so applying it first is up to the caller.
 */
#include "HttpTransfer.hpp"

#include <QHostAddress>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace ZelkorPro {

namespace {

struct Transfer {
    QByteArray body;
    std::size_t limit = 0;
    bool tooLarge = false;
    const Platform::CancellationToken* cancel = nullptr;
};

// Returning fewer bytes than were offered makes libcurl abort the transfer, and tooLarge lets
// performHttp tell this from other write errors. With a limit of 10 and 8 bytes held, a chunk of 3
// is refused while a chunk of 2 still fits.
size_t collectBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (static_cast<std::size_t>(transfer->body.size()) + bytes > transfer->limit) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

int checkCancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancel->isCancelled() ? 1 : 0;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
};

}  // namespace

HttpResponse performHttp(const HttpRequest& request, const Platform::CancellationToken& cancel) {
    static std::once_flag globalInit;
    // Several threads may arrive here at once, and the global set-up must be finished before the
    // first handle is created.
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    HttpResponse response;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        response.error = QStringLiteral("libcurl could not start a transfer");
        return response;
    }
    Transfer transfer;
    transfer.cancel = &cancel;
    transfer.limit = request.maximumBodyBytes;
    const QByteArray address = request.url.toUtf8();
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.constData());
    if (request.method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }
    // A POST enters even with a null body, since libcurl would otherwise ask its read callback for
    // the data. The bytes are not copied, so request.body must stay unchanged until the transfer
    // ends; the explicit size lets it contain zero bytes.
    if (!request.body.isNull() || request.method == "POST") {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.constData());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    HeaderList headers;
    for (const auto& [name, value] : request.headers)
        headers.list = curl_slist_append(headers.list, (name + ": " + value).constData());
    // libcurl would add "Expect: 100-continue" to larger bodies, and a form content type to
    // every POST; only the headers the request names are sent.
    headers.list = curl_slist_append(headers.list, "Expect:");
    // Header names ignore case, so "content-type" counts too. A name with nothing after the colon
    // tells libcurl to leave out its own header.
    const bool namesContentType = std::any_of(request.headers.cbegin(), request.headers.cend(), [](const auto& header) {
        return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0;
    });
    if (!namesContentType) headers.list = curl_slist_append(headers.list, "Content-Type:");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without this a 3xx answer is returned as it is. With it, a sixth redirect or one to plain
    // http ends as an error.
    if (request.followRedirects) {
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    }
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // The progress callback, and with it cancellation, stays silent unless this is switched off.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &checkCancelled);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode result = curl_easy_perform(handle);
    // An HTTP error status such as 404 is still CURLE_OK and is reported as received; only
    // transport failures and aborted transfers end here, and a partial body is dropped.
    if (result != CURLE_OK) {
        response.error = transfer.tooLarge
                             ? QStringLiteral("the answer is larger than %1 bytes").arg(request.maximumBodyBytes)
                             : QString::fromUtf8(curl_easy_strerror(result));
        return response;
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response.received = true;
    response.status = status;
    response.body = std::move(transfer.body);
    return response;
}

bool isAllowedServiceUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    if (url.scheme() != QLatin1String("http")) return false;
    if (url.host() == QLatin1String("localhost")) return true;
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback();
}

}  // namespace ZelkorPro
