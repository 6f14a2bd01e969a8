#pragma once

#include "platform/XcbConnection.h"

#include <QImage>
#include <QRect>

#include <memory>

// Reads pixels of windows and pixmaps into images, through shared-memory
// segments when the server offers MIT-SHM, else with plain GetImage. An image
// read through a segment keeps it as its pixel buffer and hands it back for
// the next read when it goes, so repeated captures copy nothing. Thread-safe.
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
    class SegmentPool;
    struct Lease;
    QImage grabPlain(xcb_drawable_t drawable, quint8 depth, const QRect& area) const;

    const XcbConnection& m_connection;
    std::shared_ptr<SegmentPool> m_pool;
};
