#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// A file system that never answers, as a hung network share or a dying disk
// behaves: a FUSE mount whose server reads no request, so every call that
// reaches it (a stat, an open, a folder's creation) waits until it is
// released. Released, every such call fails at once ("Transport endpoint is
// not connected"). It releases itself after the shared deadline, so a
// product that waits on it fails its test instead of hanging it; and as it
// goes, when it also unmounts. Root mounts it itself, a plain user through
// fusermount3, as FUSE programs do; where that is not possible (no
// /dev/fuse, a container that lets no one mount) unavailable() says why, and
// a test that needs it skips with that reason (SKIP_WITHOUT_HUNG_MOUNT).
class HungFileSystem {
public:
    // Mounts it on a new folder under the private root.
    HungFileSystem();
    ~HungFileSystem();
    HungFileSystem(const HungFileSystem&) = delete;
    HungFileSystem& operator=(const HungFileSystem&) = delete;

    // The mounted folder; empty when the mount failed, which failure says.
    const QString& path() const { return m_path; }
    const std::string& failure() const { return m_failure; }
    // Why this system cannot mount it; empty where it can.
    const std::string& unavailable() const { return m_unavailable; }

    // Whether it has been released, by release() or at the deadline.
    bool released() const { return m_released; }
    // Lets every waiting call fail, and every later one.
    void release();

private:
    void mountAsRoot(const QString& folder);
    void mountAsUser(const QString& folder);

    QString m_path;
    std::string m_failure;
    std::string m_unavailable;
    int m_device = -1;
    std::atomic<bool> m_released = false;
    std::mutex m_mutex;
    std::condition_variable m_going;
    bool m_goingAway = false;
    std::thread m_deadline;
};

// Skips the test, with the reason, where no hung file system can be mounted;
// fails it when the mount failed otherwise.
#define SKIP_WITHOUT_HUNG_MOUNT(hung)                                                                                  \
    if (!(hung).unavailable().empty()) GTEST_SKIP() << "cannot mount a FUSE file system: " << (hung).unavailable();    \
    ASSERT_FALSE((hung).path().isEmpty()) << (hung).failure()
