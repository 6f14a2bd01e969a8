#include "platform/X11Grabber.h"

#include "document/LabError.h"

#include <xcb/shm.h>

#include <cstring>
#include <mutex>
#include <vector>

#include <sys/ipc.h>
#include <sys/shm.h>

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

// Depth 24 leaves the top byte of each pixel undefined; it becomes opaque.
void makeOpaque(quint32* pixels, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i)
        pixels[i] |= 0xff000000u;
}

// One shared-memory segment attached on both sides.
struct Segment {
    Segment(xcb_connection_t* connection, qsizetype size) : connection(connection), size(size) {
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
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
        if (connection) {
            xcb_shm_detach(connection, seg);
            xcb_flush(connection);
        }
        shmdt(memory);
    }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    xcb_connection_t* connection;
    qsizetype size;
    uchar* memory = nullptr;
    xcb_shm_seg_t seg = 0;
};

} // namespace

class X11Grabber::SegmentPool {
public:
    explicit SegmentPool(xcb_connection_t* connection) : m_connection(connection) {}

    // A free segment of at least this size, or a new one; nothing when the
    // system refuses shared memory.
    std::unique_ptr<Segment> take(qsizetype bytes) {
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_free.begin(); it != m_free.end(); ++it) {
                if ((*it)->size < bytes) continue;
                std::unique_ptr<Segment> segment = std::move(*it);
                m_free.erase(it);
                return segment;
            }
        }
        auto segment = std::make_unique<Segment>(m_connection, bytes);
        return segment->memory ? std::move(segment) : nullptr;
    }
    // Keeps a few segments for the next reads; the largest ones win.
    void giveBack(std::unique_ptr<Segment> segment) {
        std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(segment));
        std::sort(m_free.begin(), m_free.end(), [](const auto& a, const auto& b) { return a->size > b->size; });
        constexpr size_t kept = 2;
        if (m_free.size() > kept) m_free.resize(kept);
    }

private:
    xcb_connection_t* m_connection;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Segment>> m_free;
};

// What an image read into a segment needs to hand it back when it goes.
struct X11Grabber::Lease {
    std::weak_ptr<SegmentPool> pool;
    std::unique_ptr<Segment> segment;
};

X11Grabber::X11Grabber(const XcbConnection& connection) : m_connection(connection) {
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection.get(), &xcb_shm_id);
    if (shm && shm->present) m_pool = std::make_shared<SegmentPool>(connection.get());
}

X11Grabber::~X11Grabber() = default;

QImage X11Grabber::grab(xcb_drawable_t drawable, quint8 depth, const QRect& area) const {
    if (area.isEmpty() || !usualPixelFormat(xcb_get_setup(m_connection.get()), depth))
        throw LabError(QStringLiteral("This display's pixel format is not supported."));
    const qsizetype bytes = qsizetype(area.width()) * area.height() * 4;
    std::unique_ptr<Segment> segment = m_pool ? m_pool->take(bytes) : nullptr;
    if (!segment) return grabPlain(drawable, depth, area);

    // Read in bands of rows, all asked for at once, so that the server
    // fills one band while the pixels of the one before are made opaque.
    xcb_connection_t* c = m_connection.get();
    constexpr int bandCount = 8;
    const int bandHeight = (area.height() + bandCount - 1) / bandCount;
    QList<std::pair<QRect, xcb_shm_get_image_cookie_t>> bands;
    for (int top = 0; top < area.height(); top += bandHeight) {
        const QRect band(area.x(), area.y() + top, area.width(), std::min(bandHeight, area.height() - top));
        bands.append({band, xcb_shm_get_image(c, drawable, band.x(), band.y(), band.width(), band.height(), ~0u,
                                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment->seg,
                                              quint32(top) * quint32(area.width()) * 4)});
    }
    bool complete = true;
    for (const auto& [band, cookie] : bands) {
        const XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c, cookie, nullptr));
        complete = complete && reply;
        if (complete && depth != 32)
            makeOpaque(reinterpret_cast<quint32*>(segment->memory) + qsizetype(band.y() - area.y()) * area.width(),
                       qsizetype(band.width()) * band.height());
    }
    if (!complete) {
        m_pool->giveBack(std::move(segment));
        unreadable();
    }
    uchar* pixels = segment->memory;
    auto* lease = new Lease{m_pool, std::move(segment)};
    return QImage(
        pixels, area.width(), area.height(), area.width() * 4, QImage::Format_ARGB32_Premultiplied,
        [](void* info) {
            std::unique_ptr<Lease> lease(static_cast<Lease*>(info));
            if (const std::shared_ptr<SegmentPool> pool = lease->pool.lock())
                pool->giveBack(std::move(lease->segment));
            else
                // The connection went with the grabber; the server let go of the segment then.
                lease->segment->connection = nullptr;
        },
        lease);
}

QImage X11Grabber::grabPlain(xcb_drawable_t drawable, quint8 depth, const QRect& area) const {
    xcb_connection_t* c = m_connection.get();
    const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, area.x(), area.y(), area.width(), area.height(), ~0u),
        nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < area.width() * area.height() * 4) unreadable();
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) unreadable();
    std::memcpy(image.bits(), xcb_get_image_data(reply.get()), image.sizeInBytes());
    if (depth != 32) makeOpaque(reinterpret_cast<quint32*>(image.bits()), image.sizeInBytes() / 4);
    return image;
}
