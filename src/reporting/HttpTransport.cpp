#include "reporting/HttpTransport.h"

#include "base/OnWorker.h"
#include "reporting/NetworkError.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

// The request's body, which can be read from its start only once. Qt sends a
// request again, once, when its connection closes before any reply: for a
// report that arrived and whose reply was lost, that would be a second
// delivery. A body that cannot be read again makes it a failed exchange.
class OneShotBody : public QIODevice {
public:
    OneShotBody(QByteArray data, QObject* parent) : QIODevice(parent), m_data(std::move(data)) {
        open(QIODevice::ReadOnly);
    }

    qint64 size() const override { return m_data.size(); }
    bool reset() override { return !m_read && QIODevice::reset(); }
    bool seek(qint64 position) override { return (!m_read || position == pos()) && QIODevice::seek(position); }

protected:
    qint64 readData(char* data, qint64 maximum) override {
        const qint64 count = std::min(maximum, qint64(m_data.size()) - pos());
        if (count <= 0) return count < 0 ? -1 : 0;
        std::memcpy(data, m_data.constData() + pos(), size_t(count));
        m_read = true;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray m_data;
    bool m_read = false;
};

// One exchange, run to its end on the calling worker thread with a manager
// of its own: neither the exchange nor the manager's end (which waits for
// its own HTTP thread) ever holds the main thread.
HttpResponse exchange(const HttpRequest& request, QSslConfiguration tls, HttpTimeouts timeouts) {
    // Nothing of an earlier exchange (cookies, cached credentials, open
    // connections) reaches this one.
    QNetworkAccessManager network;
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    network.setCookieJar(nullptr);

    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QNetworkRequest outgoing(request.url);
    outgoing.setSslConfiguration(tls);
    outgoing.setTransferTimeout(int(timeouts.transfer.count()));
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    outgoing.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    outgoing.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    outgoing.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    outgoing.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    outgoing.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto& [name, value] : request.headers)
        outgoing.setRawHeader(name, value);

    QNetworkReply* reply = network.sendCustomRequest(outgoing, request.method, new OneShotBody(request.body, &network));
    QByteArray body;
    bool overLimit = false;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        body += reply->readAll();
        if (body.size() > request.responseLimit && !overLimit) {
            overLimit = true;
            reply->abort();
        }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline.start(timeouts.total);
    // Quitting does not wait for an exchange to end by itself.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, reply, &QNetworkReply::abort);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (overLimit) return {status.toInt(), body};
    body += reply->readAll();
    // Codes below 200 are failures of the connection itself; above, the
    // server answered with an error status, which is a response.
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError && (error < QNetworkReply::ContentAccessDenied || !status.isValid()))
        throw std::system_error(int(error), networkErrorCategory(), "HTTP exchange failed");
    if (!status.isValid()) return {std::nullopt, body};
    return {status.toInt(), body};
}

// Exchanges wait on threads of their own, so a slow service never holds the
// workers that encode images.
QThreadPool& exchangeThreads() {
    static QThreadPool pool;
    return pool;
}

// The exchange on one of those threads; it holds copies of everything, so it
// does not depend on the transport outliving it.
QCoro::Task<HttpResponse> exchangeOnWorker(HttpRequest request, QSslConfiguration tls, HttpTimeouts timeouts) {
    co_return co_await onWorker(nullptr, &exchangeThreads(), [request = std::move(request), tls, timeouts] {
        return exchange(request, tls, timeouts);
    });
}

} // namespace

QByteArray HttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

bool HttpRequest::hasHeader(QByteArrayView name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [name](const auto& entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
}

HttpTransport makeDefaultTransport(std::optional<QSslConfiguration> tls, HttpTimeouts timeouts) {
    return [tls = std::move(tls), timeouts](HttpRequest request) {
        return exchangeOnWorker(std::move(request), tls.value_or(QSslConfiguration::defaultConfiguration()), timeouts);
    };
}
