#include "app/SingleInstance.h"

#include "document/LabError.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray activateMessage = QByteArrayLiteral("activate\n");
constexpr int replyTimeoutMs = 2000;

bool peerIsThisUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == getuid();
}

} // namespace

QString SingleInstance::socketPath() {
    return AppPaths::temporaryDirectory() + QStringLiteral("/local.vantrel.mac.socket");
}

bool SingleInstance::activateRunningCopy(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(replyTimeoutMs)) return false;
    if (!peerIsThisUser(socket.socketDescriptor())) return false;
    socket.write(activateMessage);
    // The message stays queued for the first copy after this end closes.
    return socket.waitForBytesWritten(replyTimeoutMs);
}

SingleInstance::SingleInstance(const QString& path, std::function<void()> onActivate, QObject* parent)
    : QObject(parent), m_server(new QLocalServer(this)), m_onActivate(std::move(onActivate)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // The caller found nobody of this user listening: what is left there is
    // a crashed copy's socket or someone else's, in our private folder.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path))
        throw LabError(QStringLiteral("Vantrel could not make its single-instance socket “%1”: %2")
                           .arg(QDir::toNativeSeparators(path), m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance() { m_server->close(); }

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < activateMessage.size()) return;
            // Exactly one message is understood; anything else ends the talk.
            const bool activate = socket->read(activateMessage.size() + 1) == activateMessage;
            socket->disconnectFromServer();
            if (activate && m_onActivate) m_onActivate();
        });
    }
}
