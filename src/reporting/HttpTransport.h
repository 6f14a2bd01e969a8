#pragma once

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

// One HTTP exchange of the delivery clients.
struct HttpRequest {
    QUrl url;
    QByteArray method = "POST";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // A reply body longer than this is not read to its end: the transport
    // stops once it holds more and hands back what it holds.
    qint64 responseLimit = 0;

    // The value of the first header named name (in any case); empty when
    // there is none.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

struct HttpResponse {
    // Nothing for an answer that is not an HTTP response.
    std::optional<int> status;
    QByteArray body;
};

// Performs one request; throws when no response arrives (no network, a TLS
// failure, a time-out, a broken connection). A redirect is a response.
using HttpTransport = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;

struct HttpTimeouts {
    // Longest pause in the transfer.
    std::chrono::milliseconds transfer = std::chrono::seconds(25);
    // Longest whole exchange.
    std::chrono::milliseconds total = std::chrono::seconds(45);
};

// HTTPS through a new QNetworkAccessManager for each request: no cookies,
// cache or stored credentials, redirects handed back instead of followed, TLS
// peer and host verification always on with the given trusted certificates
// (the system's when none are given). Failures throw std::system_error in networkErrorCategory().
HttpTransport makeDefaultTransport(std::optional<QSslConfiguration> tls, HttpTimeouts timeouts = {});
