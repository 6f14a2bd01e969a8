#pragma once

#include "platform/XcbConnection.h"

#include <QImage>
#include <QList>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

#include <xcb/render.h>
#include <xcb/shm.h>

// Reads pixels of windows and pixmaps into images, through shared-memory
// segments when the server offers MIT-SHM, else with plain GetImage. A
// segment is made when a read needs one; an image read through it keeps it as
// its pixel buffer and hands it back for the next read when it goes, so
// repeated captures copy nothing and make nothing. Thread-safe.
class X11Grabber {
    struct Segment;
    class SegmentPool;

public:
    // One segment readied for the next read in short steps on the thread
    // that calls next, so that a read that needs a segment meanwhile takes
    // this one over as it is instead of making another beside it: on a
    // virtual machine each process's first touch of each page of a new
    // segment costs tens of microseconds, hundreds of milliseconds for a
    // 3840 × 2160 one, and a read that made its own paid that again while
    // the readying competed with it for the cores. The read is left the
    // pages the readying has not reached; the readying then stops. A
    // readying that ends early (it goes, or a step fails) leaves the segment
    // free as it is.
    class Readying {
    public:
        Readying(const XcbConnection& connection, std::shared_ptr<SegmentPool> pool, quint64 ticket,
                 xcb_drawable_t drawable, const QRect& area);
        ~Readying();
        Readying(const Readying&) = delete;
        Readying& operator=(const Readying&) = delete;

        // Takes the next step: a part of the pages made present, the
        // server's write of all of them (a read of the area, sent before a
        // read that takes the segment over sends its own), or a part of them
        // touched. False once the segment is free for the next read or a
        // read took it over. Throws LabError when the server refuses.
        bool next();

    private:
        enum class Stage { present, write, touch, done };

        bool write();

        const XcbConnection& m_connection;
        std::shared_ptr<SegmentPool> m_pool;
        quint64 m_ticket;
        xcb_drawable_t m_drawable;
        QRect m_area;
        Stage m_stage = Stage::present;
        qsizetype m_offset = 0;
    };

    explicit X11Grabber(const XcbConnection& connection);
    ~X11Grabber();
    X11Grabber(const X11Grabber&) = delete;
    X11Grabber& operator=(const X11Grabber&) = delete;

    // An area of a drawable, in its own coordinates and within it, of the
    // given depth: 24 gives an opaque image, 32 one with the drawable's alpha.
    // Throws LabError when the server refuses.
    QImage grab(xcb_drawable_t drawable, quint8 depth, const QRect& area) const;

    // Starts readying one segment for an area of a drawable of the given
    // depth, for the next read to find free: made and attached here, the
    // rest in Readying's steps. Nothing when a free one of that size is kept
    // or being readied already, or without MIT-SHM. Throws LabError when the
    // server refuses.
    std::unique_ptr<Readying> ready(xcb_drawable_t drawable, quint8 depth, const QRect& area) const;

    // The Render format of a drawable of the usual 24 (opaque) or 32 (with
    // alpha) bit depth; 0 for any other depth or without Render.
    xcb_render_pictformat_t format(quint8 depth) const;
    // An image of the given size that the server draws through Render: draw
    // makes its requests on a 32-bit ARGB picture of that size and leaves
    // every pixel of it opaque; it must not throw, and checks its own
    // requests once this returns. Throws LabError when the server has no
    // Render or refuses.
    QImage drawn(QSize size, const std::function<void(xcb_render_picture_t target)>& draw) const;

private:
    struct Lease;
    // Render picture formats of depth-24 and 32-bit ARGB pixels.
    struct Formats {
        xcb_render_pictformat_t depth24;
        xcb_render_pictformat_t argb32;
    };

    // The image whose pixel buffer is the segment, which goes back to the pool with it.
    QImage imageIn(std::unique_ptr<Segment> segment, QSize size) const;
    QImage grabPlain(xcb_drawable_t drawable, quint8 depth, const QRect& area) const;
    bool readOpaque(xcb_drawable_t drawable, const QRect& area, xcb_shm_seg_t segment) const;
    bool readAsIs(xcb_drawable_t drawable, quint8 depth, const QRect& area, xcb_shm_seg_t segment, uchar* memory) const;

    const XcbConnection& m_connection;
    std::shared_ptr<SegmentPool> m_pool;
    // Set when the server has Render with both formats.
    std::optional<Formats> m_formats;
    // Whether the server makes pixmaps over our segments, into which Render can draw.
    bool m_sharedPixmaps = false;
};
