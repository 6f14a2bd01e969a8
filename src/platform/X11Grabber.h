#pragma once

#include "platform/XcbConnection.h"

#include <QImage>
#include <QRect>

#include <mutex>

// Reads pixels of windows and pixmaps into images, through a shared-memory
// segment when the server offers MIT-SHM, else with plain GetImage.
// Thread-safe; grabs through the segment take turns.
class X11Grabber {
public:
    explicit X11Grabber(const XcbConnection& connection);
    ~X11Grabber();
    X11Grabber(const X11Grabber&) = delete;
    X11Grabber& operator=(const X11Grabber&) = delete;

    // An area of a drawable, in its own coordinates and within it, of the
    // given depth: 24 gives an opaque image, 32 one with the drawable's alpha.
    // Throws LabError when the server refuses.
    QImage grab(xcb_drawable_t drawable, quint8 depth, const QRect& area) const;

private:
    struct Segment;
    QImage grabShared(xcb_drawable_t drawable, quint8 depth, const QRect& area) const;
    QImage grabPlain(xcb_drawable_t drawable, quint8 depth, const QRect& area) const;
    // A segment of at least this many bytes; the lock must be held.
    Segment* segmentOf(qsizetype bytes) const;

    const XcbConnection& m_connection;
    bool m_sharedMemory = false;
    mutable std::mutex m_segmentMutex;
    mutable std::unique_ptr<Segment> m_segment;
};
