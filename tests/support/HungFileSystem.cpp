#include "HungFileSystem.h"

#include "Programs.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The descriptor fusermount3 sends over its socket once it has mounted.
int receiveDevice(int socket) {
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) <= 0) return -1;
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) return -1;
    int device = -1;
    std::memcpy(&device, CMSG_DATA(header), sizeof device);
    return device;
}

} // namespace

HungFileSystem::HungFileSystem() {
    const QString folder = TestSupport::newFolder(QStringLiteral("hung-"));
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        m_unavailable = std::string("/dev/fuse: ") + std::strerror(errno);
        QDir().rmdir(folder);
        return;
    }
    if (TestSupport::runsAsRoot())
        mountAsRoot(folder);
    else
        mountAsUser(folder);
    if (m_device < 0) {
        QDir().rmdir(folder);
        return;
    }
    m_path = folder;
    m_deadline = std::thread([this] {
        std::unique_lock lock(m_mutex);
        m_going.wait_for(lock, std::chrono::milliseconds(TestSupport::stateDeadline), [this] { return m_goingAway; });
        lock.unlock();
        release();
    });
}

// The kernel sends its first request and waits for the answer, which never
// comes: every later call waits behind it.
void HungFileSystem::mountAsRoot(const QString& folder) {
    m_device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (m_device < 0) {
        m_failure = std::string("/dev/fuse: ") + std::strerror(errno);
        return;
    }
    const std::string options = "fd=" + std::to_string(m_device) +
                                ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                                ",group_id=" + std::to_string(::getgid());
    if (::mount("vantrel-hung", QFile::encodeName(folder).constData(), "fuse.vantrel-hung", MS_NOSUID | MS_NODEV,
                options.c_str()) != 0) {
        const int error = errno;
        // Refused, as in a container that lets no one mount.
        std::string& reason = error == EPERM ? m_unavailable : m_failure;
        reason = std::string("mount: ") + std::strerror(error);
        ::close(m_device);
        m_device = -1;
    }
}

// fusermount3, which may mount for the user who runs it, opens the device,
// mounts and hands the device back over a socket named by _FUSE_COMMFD.
void HungFileSystem::mountAsUser(const QString& folder) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        m_failure = std::string("socketpair: ") + std::strerror(errno);
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("_FUSE_COMMFD"), QString::number(sockets[1]));
    QProcess fusermount;
    fusermount.setProcessEnvironment(environment);
    fusermount.setChildProcessModifier([end = sockets[1]] { ::fcntl(end, F_SETFD, 0); });
    fusermount.start(QStringLiteral("fusermount3"),
                     {QStringLiteral("-o"), QStringLiteral("fsname=vantrel-hung"), QStringLiteral("--"), folder});
    const bool started = fusermount.waitForStarted(TestSupport::stateDeadline);
    const bool ended = started && fusermount.waitForFinished(TestSupport::stateDeadline);
    ::close(sockets[1]);
    if (!started) {
        m_failure = "fusermount3 (fuse3) did not start: " + fusermount.errorString().toStdString();
    } else if (!ended) {
        fusermount.kill();
        fusermount.waitForFinished(TestSupport::stateDeadline);
        m_failure = "fusermount3 did not end";
    } else if (fusermount.exitStatus() != QProcess::NormalExit || fusermount.exitCode() != 0) {
        // Its refusals are this system's: no fuse3, a mount the user may not
        // make.
        m_unavailable = fusermount.readAllStandardError().trimmed().toStdString();
    } else if ((m_device = receiveDevice(sockets[0])) < 0) {
        m_failure = "fusermount3 mounted but sent no device";
    }
    ::close(sockets[0]);
}

HungFileSystem::~HungFileSystem() {
    if (m_deadline.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_goingAway = true;
        }
        m_going.notify_all();
        m_deadline.join();
    }
    release();
    if (m_path.isEmpty()) return;
    // Released first, so nothing the unmount does waits on the mount.
    if (TestSupport::runsAsRoot())
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    else
        EXPECT_TRUE(TestSupport::runProgram(QStringLiteral("fusermount3"),
                                            {QStringLiteral("-u"), QStringLiteral("-z"), m_path}));
    QDir().rmdir(m_path);
}

void HungFileSystem::release() {
    const std::lock_guard lock(m_mutex);
    if (m_device < 0) return;
    // The server's end closing aborts the connection.
    ::close(m_device);
    m_device = -1;
    m_released = true;
}
