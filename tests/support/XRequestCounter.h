#pragma once

#include <QByteArray>
#include <QList>

#include <xcb/record.h>
#include <xcb/xcb.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

// Counts the requests of some X extensions that any client of the display
// sends while it lives, as the server receives them (the RECORD extension),
// so a test can tell which way a capture read the screen.
class XRequestCounter {
public:
    // Records every request of the extensions named, as the server names
    // them ("Composite", "MIT-SHM", "RENDER").
    explicit XRequestCounter(const QList<QByteArray>& extensions);
    ~XRequestCounter();
    XRequestCounter(const XRequestCounter&) = delete;
    XRequestCounter& operator=(const XRequestCounter&) = delete;

    // Whether the server records for us.
    bool recording() const { return m_recording; }
    // Waits until the server has passed on every request it received before
    // this call; false when it did not within the state deadline.
    bool sync();
    // The requests of one extension's minor opcode counted so far.
    int count(const QByteArray& extension, quint8 minor) const;

private:
    void read(xcb_record_enable_context_cookie_t cookie);

    xcb_connection_t* m_control = nullptr;
    xcb_connection_t* m_data = nullptr;
    quint32 m_context = 0;
    bool m_recording = false;
    std::map<QByteArray, quint8> m_majors;
    mutable std::mutex m_mutex;
    std::map<std::pair<quint8, quint8>, int> m_counts;
    std::atomic<int> m_marks = 0;
    std::thread m_reader;
};
