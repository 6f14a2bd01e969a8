/*
 * Keeps one copy per user through a lock file and a local socket. claim takes the lock, tries to
 * hand "activate" to a listening copy, and only if that fails makes an instance that listens. From
 * then on the event loop drives acceptConnections, which checks each peer's user and runs
 * onActivate for a valid message. The destructor takes the same lock before it removes the socket
 * file.
 */
#include "app/SingleInstance.h"

#include "document/LabError.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Nine bytes with the newline; the receiver compares all of them.
const QByteArray activateMessage = QByteArrayLiteral("activate\n");
constexpr int replyTimeoutSeconds = 2;

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The kernel supplies these credentials, not the peer's own data. A failed query counts as another
// user.
bool peerIsThisUser(int descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == getuid();
}

// The address of a socket path. A path too long for a socket address (a
// deep runtime folder) is reached through an open descriptor of its folder
// instead, so the socket stays where it belongs, in the private folder.
class SocketAddress {
public:
    // On Linux sun_path holds 108 bytes, and one is kept for the closing zero: an encoded path of
    // 107 bytes is used directly, one of 108 goes through the folder's descriptor, as in
    // "/proc/self/fd/7/name".
    explicit SocketAddress(const QString& path) {
        QByteArray name = QFile::encodeName(path);
        if (size_t(name.size()) >= sizeof m_address.sun_path) {
            const QFileInfo file(path);
            // O_PATH is enough to resolve names below the folder and needs no read permission on
            // it.
            m_folder = ::open(QFile::encodeName(file.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (m_folder < 0) return;
            name = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(m_folder) + '/' +
                   QFile::encodeName(file.fileName());
            // Here the file name alone is too long, and the address stays unusable.
            if (size_t(name.size()) >= sizeof m_address.sun_path) return;
        }
        m_address.sun_family = AF_UNIX;
        std::memcpy(m_address.sun_path, name.constData(), size_t(name.size()));
        m_usable = true;
    }
    // The short address names this descriptor, so the object must outlive every call that uses the
    // address.
    ~SocketAddress() {
        if (m_folder >= 0) ::close(m_folder);
    }
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;

    bool usable() const { return m_usable; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&m_address); }
    socklen_t size() const { return sizeof m_address; }

private:
    sockaddr_un m_address{};
    int m_folder = -1;
    bool m_usable = false;
};

// The exclusive lock beside a socket path, held for as long as it lives.
class Turn {
public:
    // Waits without a time limit until the lock is free. Two Turns on one path conflict even
    // within one process, so a thread that holds one must not make another, nor destroy a
    // SingleInstance of that path meanwhile.
    explicit Turn(const QString& socketPath) {
        const QString path = socketPath + QStringLiteral(".lock");
        m_descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        int error = m_descriptor < 0 ? errno : 0;
        // A signal can interrupt the wait; EINTR leaves error at 0 and the loop tries again.
        while (error == 0 && ::flock(m_descriptor, LOCK_EX) != 0) {
            if (errno != EINTR) error = errno;
        }
        if (error != 0) {
            // A constructor that throws gets no destructor call, so the descriptor is closed here.
            if (m_descriptor >= 0) ::close(m_descriptor);
            throw LabError(QStringLiteral("Vantrel could not lock “%1”: %2").arg(shown(path), systemError(error)));
        }
    }
    // Closing releases the lock. The file stays, because removing it could let two starts lock
    // different files of the same name.
    ~Turn() { ::close(m_descriptor); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    int m_descriptor = -1;
};

} // namespace

QString SingleInstance::socketPath() {
    return AppPaths::temporaryDirectory() + QStringLiteral("/local.vantrel.mac.socket");
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString& path) {
    // Held across both the look and the listening. If A and B start together and A gets the lock,
    // B waits until A listens, then reaches A and gets nullptr.
    const Turn turn(path);
    if (activateRunningCopy(path)) return nullptr;
    // Made without onActivate. Messages are read only from the event loop, so an owner that sets
    // it before returning there misses none.
    return std::make_unique<SingleInstance>(path);
}

bool SingleInstance::activateRunningCopy(const QString& path) {
    const SocketAddress address(path);
    if (!address.usable()) return false;
    const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (peer < 0) return false;
    // A copy that stopped answering must not hold this one up for long.
    const timeval timeout{replyTimeoutSeconds, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // A crashed copy's file refuses the connection. The send time-out also limits a connect that
    // waits on a full queue, and the user check comes before anything is sent.
    bool taken = ::connect(peer, address.get(), address.size()) == 0 && peerIsThisUser(peer);
    // The message stays queued for the first copy after this end closes.
    if (taken)
        taken = ::send(peer, activateMessage.constData(), size_t(activateMessage.size()), MSG_NOSIGNAL) ==
                activateMessage.size();
    ::close(peer);
    return taken;
}

SingleInstance::SingleInstance(const QString& path, std::function<void()> onActivate, QObject* parent)
    : QObject(parent), onActivate(std::move(onActivate)), m_path(path) {
    const QByteArray name = QFile::encodeName(path);
    const auto failure = [&](int error) {
        return LabError(QStringLiteral("Vantrel could not make its single-instance socket “%1”: %2")
                            .arg(shown(path), systemError(error)));
    };
    const SocketAddress address(path);
    if (!address.usable()) throw failure(ENAMETOOLONG);
    // Non-blocking, so that acceptConnections can empty the queue and return instead of waiting.
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0) throw failure(errno);
    // Nobody of this user answered there: what is left is a crashed copy's
    // socket or someone else's, in our private folder.
    ::unlink(name.constData());
    struct stat made {};
    // bind creates the file, so chmod and lstat must follow it; the mode is set before listen lets
    // anyone connect. The chain stops at the first failure, which leaves that call's errno.
    if (::bind(m_listener, address.get(), address.size()) != 0 || ::chmod(name.constData(), 0600) != 0 ||
        ::listen(m_listener, 16) != 0 || ::lstat(name.constData(), &made) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(m_listener);
        throw failure(error);
    }
    // Device and inode together identify this file, even if another later takes its name.
    m_device = made.st_dev;
    m_inode = made.st_ino;
    m_notifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance() {
    // The notifier must go before the descriptor it watches is closed.
    delete m_notifier;
    ::close(m_listener);
    const QByteArray name = QFile::encodeName(m_path);
    try {
        const Turn turn(m_path);
        struct stat current {};
        // Between the close above and the lock, a new start may have put its own socket here; its
        // inode differs, so it is kept. The lock stops such a swap between this test and the
        // unlink.
        if (::lstat(name.constData(), &current) == 0 && current.st_dev == m_device && current.st_ino == m_inode)
            ::unlink(name.constData());
    } catch (const LabError&) {
        // Without the turn the socket stays: a later start replaces it.
    }
}

void SingleInstance::acceptConnections() {
    for (;;) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        // Usually EAGAIN, the queue being empty; any other failure also ends this round.
        if (descriptor < 0) return;
        if (!peerIsThisUser(descriptor)) {
            ::close(descriptor);
            continue;
        }
        auto* socket = new QLocalSocket(this);
        // From here the QLocalSocket owns the descriptor and closes it.
        socket->setSocketDescriptor(descriptor);
        // Deferred, because the handler below can itself set off the disconnect while it still
        // uses the socket.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A part of the message stays buffered until the rest arrives. Reading up to ten bytes
            // makes one extra byte spoil the comparison.
            if (socket->bytesAvailable() < activateMessage.size()) return;
            // Exactly one message is understood; anything else ends the talk.
            const bool activate = socket->read(activateMessage.size() + 1) == activateMessage;
            socket->disconnectFromServer();
            if (activate && onActivate) onActivate();
        });
    }
}
