#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <thread>

// A go-between for connections to a D-Bus daemon that holds what passes
// through it, each way, for a while, as a busy bus does: a client that
// connects to address() instead of the daemon's own waits that much longer
// for every answer and event. It forwards bytes and nothing else, so no
// message may carry a file descriptor. Runs on a thread of its own until it
// goes.
class DelayedBus {
public:
    // target is the daemon's address ("unix:path=…" or "unix:abstract=…");
    // nothing gets through when it cannot be reached. Holds nothing back
    // until setDelay.
    explicit DelayedBus(const QByteArray& target);
    ~DelayedBus();
    DelayedBus(const DelayedBus&) = delete;
    DelayedBus& operator=(const DelayedBus&) = delete;

    // Where clients connect, in D-Bus's form.
    QByteArray address() const { return m_address; }
    // How long what arrives from now on is held.
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay.count(); }

private:
    void run();

    QByteArray m_target;
    std::atomic<std::chrono::milliseconds::rep> m_delay = 0;
    QByteArray m_address;
    int m_listening = -1;
    // Written to as the go-between stops, to wake its thread.
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};
