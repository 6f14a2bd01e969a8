#include "platform/X11Grabber.h"

#include "document/LabError.h"

#include <xcb/shm.h>

#include <cstring>

#include <sys/ipc.h>
#include <sys/shm.h>

struct X11Grabber::Segment {
    Segment(xcb_connection_t* connection, qsizetype size) : connection(connection), size(size) {
        id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) return;
        void* attached = shmat(id, nullptr, 0);
        // Marked for removal now: it goes once both sides have detached, even after a crash.
        shmctl(id, IPC_RMID, nullptr);
        if (attached == reinterpret_cast<void*>(-1)) return;
        memory = static_cast<uchar*>(attached);
        seg = xcb_generate_id(connection);
        const XcbReply<xcb_generic_error_t> error(
            xcb_request_check(connection, xcb_shm_attach_checked(connection, seg, id, false)));
        if (error) {
            shmdt(memory);
            memory = nullptr;
        }
    }
    ~Segment() {
        if (!memory) return;
        xcb_shm_detach(connection, seg);
        xcb_flush(connection);
        shmdt(memory);
    }

    xcb_connection_t* connection;
    qsizetype size;
    int id = -1;
    uchar* memory = nullptr;
    xcb_shm_seg_t seg = 0;
};

namespace {

[[noreturn]] void unreadable() { throw LabError(QStringLiteral("Vantrel could not read the screen. Try again.")); }

// The server sends 32 bits per pixel, least significant byte first, for the
// usual 24- and 32-bit TrueColor visuals; that is QImage's ARGB32 in memory.
bool usualPixelFormat(const xcb_setup_t* setup, quint8 depth) {
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
        if (it.data->depth == depth) return it.data->bits_per_pixel == 32;
    return false;
}

// Copies rows of server pixels into an image; depth 24 leaves the top byte
// undefined, so it is made opaque on the way.
QImage toImage(const uchar* pixels, quint8 depth, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) unreadable();
    const qsizetype rowBytes = qsizetype(size.width()) * 4;
    if (depth == 32) {
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(image.scanLine(y), pixels + y * rowBytes, rowBytes);
        return image;
    }
    for (int y = 0; y < size.height(); ++y) {
        const quint32* from = reinterpret_cast<const quint32*>(pixels + y * rowBytes);
        quint32* to = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            to[x] = from[x] | 0xff000000u;
    }
    return image;
}

} // namespace

X11Grabber::X11Grabber(const XcbConnection& connection) : m_connection(connection) {
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection.get(), &xcb_shm_id);
    m_sharedMemory = shm && shm->present;
}

X11Grabber::~X11Grabber() = default;

QImage X11Grabber::grab(xcb_drawable_t drawable, quint8 depth, const QRect& area) const {
    if (area.isEmpty() || !usualPixelFormat(xcb_get_setup(m_connection.get()), depth))
        throw LabError(QStringLiteral("This display's pixel format is not supported."));
    if (m_sharedMemory) {
        std::lock_guard lock(m_segmentMutex);
        if (segmentOf(qsizetype(area.width()) * area.height() * 4)) return grabShared(drawable, depth, area);
    }
    return grabPlain(drawable, depth, area);
}

X11Grabber::Segment* X11Grabber::segmentOf(qsizetype bytes) const {
    if (m_segment && m_segment->memory && m_segment->size >= bytes) return m_segment.get();
    m_segment.reset();
    m_segment = std::make_unique<Segment>(m_connection.get(), bytes);
    return m_segment->memory ? m_segment.get() : nullptr;
}

QImage X11Grabber::grabShared(xcb_drawable_t drawable, quint8 depth, const QRect& area) const {
    xcb_connection_t* c = m_connection.get();
    const XcbReply<xcb_shm_get_image_reply_t> reply(
        xcb_shm_get_image_reply(c,
                                xcb_shm_get_image(c, drawable, area.x(), area.y(), area.width(), area.height(), ~0u,
                                                  XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment->seg, 0),
                                nullptr));
    if (!reply) unreadable();
    return toImage(m_segment->memory, depth, area.size());
}

QImage X11Grabber::grabPlain(xcb_drawable_t drawable, quint8 depth, const QRect& area) const {
    xcb_connection_t* c = m_connection.get();
    const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, area.x(), area.y(), area.width(), area.height(), ~0u),
        nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < area.width() * area.height() * 4) unreadable();
    return toImage(xcb_get_image_data(reply.get()), depth, area.size());
}
