#include "HungFileSystem.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

HungFileSystem::HungFileSystem() {
    const QString folder = TestSupport::newFolder(QStringLiteral("hung-"));
    m_device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (m_device < 0) {
        m_failure = std::string("/dev/fuse: ") + std::strerror(errno);
        return;
    }
    // The kernel sends its first request and waits for the answer, which
    // never comes: every later call waits behind it.
    const std::string options = "fd=" + std::to_string(m_device) +
                                ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                                ",group_id=" + std::to_string(::getgid());
    if (::mount("vantrel-hung", QFile::encodeName(folder).constData(), "fuse.vantrel-hung", MS_NOSUID | MS_NODEV,
                options.c_str()) != 0) {
        m_failure = std::string("mount: ") + std::strerror(errno);
        ::close(m_device);
        m_device = -1;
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
    if (!m_path.isEmpty()) {
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
        QDir().rmdir(m_path);
    }
}

void HungFileSystem::release() {
    const std::lock_guard lock(m_mutex);
    if (m_device < 0) return;
    // The server's end closing aborts the connection.
    ::close(m_device);
    m_device = -1;
    m_released = true;
}
