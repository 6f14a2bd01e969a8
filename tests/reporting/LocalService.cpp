#include "LocalService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>

#include <gtest/gtest.h>

namespace {

// Returns void because ASSERT_TRUE requires it. A failed assertion ends this function alone; the
// caller carries on with its next step.
void runOpenssl(const QString& folder, const QStringList& arguments) {
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(QStringLiteral("openssl"), arguments);
    // The order matters: waitForFinished is false when the program could not start or took over 60
    // seconds, and an exit code has a meaning just after a normal exit.
    const bool done =
        openssl.waitForFinished(60'000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
    ASSERT_TRUE(done) << openssl.readAllStandardError().toStdString();
}

// Arguments for a new P-256 key. With -nodes the key file is not encrypted, so neither openssl nor
// the server has to ask for a passphrase.
QStringList newKey(const QString& file) {
    return {QStringLiteral("-newkey"),
            QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes"),
            QStringLiteral("-keyout"),
            file};
}

} // namespace

const TestAuthority& TestAuthority::shared() {
    // Built on first use and kept until the process ends, so the slow openssl runs happen once and
    // the returned reference stays valid for every test.
    static const TestAuthority authority;
    return authority;
}

TestAuthority::TestAuthority() {
    const QString folder = m_folder.path();
    m_authority = m_folder.filePath(QStringLiteral("authority.pem"));
    // The authority signs itself. It must be marked as a CA with the right to sign certificates,
    // or clients would reject the server certificate issued below.
    runOpenssl(folder,
               QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey(QStringLiteral("authority.key")) +
                   QStringList{QStringLiteral("-out"), m_authority, QStringLiteral("-days"), QStringLiteral("2"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=Vantrel Test Authority"),
                               QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                               QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign")});
    // This makes a key and a signing request; the certificate itself comes from the x509 step,
    // which needs the authority's files and the extensions file to exist already.
    runOpenssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-new")} +
                           newKey(QStringLiteral("server.key")) +
                           QStringList{QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                                       QStringLiteral("/CN=127.0.0.1")});
    QFile extensions(m_folder.filePath(QStringLiteral("server.ext")));
    EXPECT_TRUE(extensions.open(QIODevice::WriteOnly));
    extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    // Closing writes the buffered text out before openssl reads the file.
    extensions.close();
    runOpenssl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        QStringLiteral("server.csr"), QStringLiteral("-CA"), m_authority, QStringLiteral("-CAkey"),
                        QStringLiteral("authority.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                        QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext"),
                        QStringLiteral("-out"), QStringLiteral("server.pem")});
    m_trusted = {m_folder.filePath(QStringLiteral("server.pem")), m_folder.filePath(QStringLiteral("server.key"))};
    // The stranger names the same address but is signed by itself, so a client that refuses it
    // does so for lack of trust and not for a wrong host.
    runOpenssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} +
                           newKey(QStringLiteral("stranger.key")) +
                           QStringList{QStringLiteral("-out"), QStringLiteral("stranger.pem"), QStringLiteral("-days"),
                                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    m_untrusted = {m_folder.filePath(QStringLiteral("stranger.pem")),
                   m_folder.filePath(QStringLiteral("stranger.key"))};
}

// Adds the test authority to the default certificates instead of replacing them. The stranger's
// certificate is left out, so connections to a server using it fail verification.
QSslConfiguration TestAuthority::clientTls() const {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(m_authority));
    return tls;
}

// Counts every occurrence, whatever its case, so a header sent twice gives 2.
int LocalService::Request::headerCount(QByteArrayView name) const {
    return int(std::count_if(headers.begin(), headers.end(), [name](const auto& header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    }));
}

// Returns the first match. An absent header and an empty one both give an empty array; headerCount
// tells them apart.
QByteArray LocalService::Request::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

LocalService::LocalService(Kind kind, const QJsonObject& script, const TestAuthority::ServerFiles& certificate) {
    const QString scriptPath = m_folder.filePath(QStringLiteral("script.json"));
    QFile file(scriptPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(script).toJson());
    // The script has to be on disk before the server starts and reads it.
    file.close();
    const QString program =
        QStringLiteral(REPORTING_SERVERS) +
        (kind == Kind::relay ? QStringLiteral("/relay_server.py") : QStringLiteral("/tracker_server.py"));
    // The server's errors appear in the test's output, while its standard output stays readable
    // here for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -B: the servers' shared module is not compiled into the source tree.
    m_process.start(QStringLiteral("python3"),
                    {QStringLiteral("-B"), program, QStringLiteral("--cert"), certificate.certificate,
                     QStringLiteral("--key"), certificate.key, QStringLiteral("--script"), scriptPath,
                     QStringLiteral("--log"), m_folder.filePath(QStringLiteral("requests.jsonl"))});
    // The service prints its port once it listens.
    while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(60'000);
    // For "port 43121" the part after the first five characters is 43121. If the server exited
    // without printing, the line is empty, the expectation fails and the port becomes 0.
    const QByteArray line = m_process.readLine().trimmed();
    EXPECT_TRUE(line.startsWith("port ")) << line.toStdString();
    m_port = line.mid(5).toInt();
}

LocalService::~LocalService() {
    // Closing its input ends the service.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(30'000)) m_process.kill();
}

QUrl LocalService::url(const QString& path) const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path));
}

// Reads the whole log anew on each call, so a list taken earlier does not grow with later
// requests. A log that cannot be opened counts as no requests.
QList<LocalService::Request> LocalService::requests() const {
    QFile log(m_folder.filePath(QStringLiteral("requests.jsonl")));
    QList<Request> requests;
    if (!log.open(QIODevice::ReadOnly)) return requests;
    for (const QByteArray& line : log.readAll().split('\n')) {
        // The log holds one JSON object per line, so splitting after the last line break leaves an
        // empty piece.
        if (line.isEmpty()) continue;
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        Request request;
        request.method = entry.value(QLatin1StringView("method")).toString().toUtf8();
        request.path = entry.value(QLatin1StringView("path")).toString().toUtf8();
        // Headers are logged as pairs in an array, not as an object, which preserves their order
        // and any repeated names for headerCount.
        for (const QJsonValue header : entry.value(QLatin1StringView("headers")).toArray()) {
            const QJsonArray pair = header.toArray();
            request.headers.append({pair.at(0).toString().toUtf8(), pair.at(1).toString().toUtf8()});
        }
        request.body = entry.value(QLatin1StringView("body")).toString().toUtf8();
        // Reads as 0 when an entry has no such number.
        request.issues = entry.value(QLatin1StringView("issues")).toInt();
        requests.append(request);
    }
    return requests;
}
