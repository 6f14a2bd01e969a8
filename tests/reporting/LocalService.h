#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <utility>

// A certificate authority made with openssl for this test process, a server
// certificate for 127.0.0.1 that it signed, and a self-signed one nobody
// trusts.
class TestAuthority {
public:
    struct ServerFiles {
        QString certificate;
        QString key;
    };

    static const TestAuthority& shared();

    const ServerFiles& trusted() const { return m_trusted; }
    const ServerFiles& untrusted() const { return m_untrusted; }
    // The system's TLS settings with this authority added: the only way the
    // clients under test come to trust the local services.
    QSslConfiguration clientTls() const;

private:
    TestAuthority();

    QTemporaryDir m_folder;
    QString m_authority;
    ServerFiles m_trusted;
    ServerFiles m_untrusted;
};

// One of the Python HTTPS services of tests/reporting/servers on 127.0.0.1,
// following its script and logging every request it receives. It ends with
// this object.
class LocalService {
public:
    enum class Kind { relay, tracker };

    struct Request {
        QByteArray method;
        QByteArray path;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Issues the tracker holds after this request.
        int issues = 0;

        // How many headers are named name (in any case), and the first one's value.
        int headerCount(QByteArrayView name) const;
        QByteArray header(QByteArrayView name) const;
    };

    LocalService(Kind kind, const QJsonObject& script,
                 const TestAuthority::ServerFiles& certificate = TestAuthority::shared().trusted());
    ~LocalService();

    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    QUrl url(const QString& path) const;
    // Every request received so far, in order.
    QList<Request> requests() const;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    int m_port = 0;
};
