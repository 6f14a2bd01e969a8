#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class XcbConnection;

// Serves a PNG as the X CLIPBOARD selection from a window on an X connection
// of its own, answering requests on a thread of its own, so that another
// program's paste never waits for the application's main thread.
//
// It offers "TARGETS", "TIMESTAMP" and "image/png". Data that fits in one
// request goes out in one property change; larger data goes out in chunks of
// that size (the INCR protocol), several requestors at once.
class ClipboardServer {
public:
    // How far the readers of the PNG have got since the server took the
    // selection: asked, and read to the end (a requestor deleted the
    // property, took the last chunk, or went away).
    struct Reads {
        int asked = 0;
        int done = 0;
    };

    // Connects to the application's display (DISPLAY). Throws LabError when
    // it cannot be reached. onReadsChanged, if given, is called on the
    // serving thread whenever the reads change.
    explicit ClipboardServer(std::function<void()> onReadsChanged = {});
    // Wakes the serving thread, waits for it and disconnects; transfers in
    // progress end unfinished.
    ~ClipboardServer();
    ClipboardServer(const ClipboardServer&) = delete;
    ClipboardServer& operator=(const ClipboardServer&) = delete;

    // The longest own() waits for the X server's answer: a server another
    // client has grabbed answers nothing until it lets go.
    static constexpr std::chrono::milliseconds ownershipWait{2000};

    // Takes the selection to serve png from now on. Blocks only for the
    // ownership round trip, at most ownershipWait; returns whether the
    // server owns the selection. When the answer is late it gives up and
    // the request is dropped unless the serving thread has already taken
    // it, in which case the data may still be served.
    bool own(const QByteArray& png);
    // What it serves while it holds the selection; nothing once another
    // program took it.
    std::optional<QByteArray> data() const;
    // The reads of png while the server serves exactly that data (the same
    // bytes, not a copy of them); nothing otherwise.
    std::optional<Reads> reads(const QByteArray& png) const;
    // The window that owns the selection while the server holds it.
    xcb_window_t window() const { return m_window; }
    // The most bytes one property change carries; more go out in chunks.
    std::size_t largestSingleTransfer() const { return m_largestSingleTransfer; }

private:
    struct Loop;

    void serve();

    std::unique_ptr<XcbConnection> m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    std::size_t m_largestSingleTransfer = 0;
    std::unique_ptr<Loop> m_loop;

    // Guards everything below, which the main thread and the serving thread share.
    mutable std::mutex m_mutex;
    std::condition_variable m_ownershipSettled;
    std::optional<QByteArray> m_data;
    Reads m_reads;
    // The data of an ownership the serving thread is about to take, and
    // which own() call asked for it.
    std::optional<QByteArray> m_pendingData;
    std::uint64_t m_pendingRequest = 0;
    // The last own() call, and the one whose ownership was last settled
    // with its result: a late answer never settles a later call.
    std::uint64_t m_requests = 0;
    std::uint64_t m_settledRequest = 0;
    bool m_ownershipResult = false;
    bool m_stopping = false;
    bool m_ended = false;
    // Serialises own() calls.
    std::mutex m_ownMutex;

    const std::function<void()> m_onReadsChanged;
    std::thread m_thread;
};
