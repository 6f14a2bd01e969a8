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
// goes. Needs the root user's right to mount: a test that uses it starts
// with SKIP_UNLESS_ROOT.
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

    // Whether it has been released, by release() or at the deadline.
    bool released() const { return m_released; }
    // Lets every waiting call fail, and every later one.
    void release();

private:
    QString m_path;
    std::string m_failure;
    int m_device = -1;
    std::atomic<bool> m_released = false;
    std::mutex m_mutex;
    std::condition_variable m_going;
    bool m_goingAway = false;
    std::thread m_deadline;
};
