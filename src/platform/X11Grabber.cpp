#include "platform/X11Grabber.h"

#include "document/LabError.h"
#include "platform/MemoryPages.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

// Free segments kept for the next reads: one for the next capture while the
// document holds the last one's, one for what a clean capture reads meanwhile.
constexpr size_t keptSegments = 2;

// What one step of a readying makes present or touches: a read that takes
// its segment over waits for one step at most.
constexpr qsizetype readyingStepBytes = 256 * 1024;

[[noreturn]] void unsupportedFormat() {
    throw LabError(QStringLiteral("This display's pixel format is not supported."));
}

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

// The direct Render format of a depth with 8-bit red, green and blue at bits
// 16, 8 and 0, and 8-bit alpha at bit 24 or none.
xcb_render_pictformat_t rgbFormat(const xcb_render_query_pict_formats_reply_t* formats, quint8 depth, bool alpha) {
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats); it.rem > 0;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& format = *it.data;
        const xcb_render_directformat_t& direct = format.direct;
        if (format.depth == depth && format.type == XCB_RENDER_PICT_TYPE_DIRECT && direct.red_shift == 16 &&
            direct.red_mask == 0xff && direct.green_shift == 8 && direct.green_mask == 0xff && direct.blue_shift == 0 &&
            direct.blue_mask == 0xff &&
            (alpha ? direct.alpha_shift == 24 && direct.alpha_mask == 0xff : direct.alpha_mask == 0))
            return format.id;
    }
    return 0;
}

bool failed(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
    return XcbReply<xcb_generic_error_t>(xcb_request_check(connection, cookie)) != nullptr;
}

// Reads a byte of each page, so that this process has met every one.
void touch(const uchar* start, qsizetype bytes) {
    const auto* pages = reinterpret_cast<const volatile uchar*>(start);
    const long page = sysconf(_SC_PAGESIZE);
    for (qsizetype offset = 0; offset < bytes; offset += page)
        (void)pages[offset];
}

} // namespace

// One shared-memory segment attached on both sides.
struct X11Grabber::Segment {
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

class X11Grabber::SegmentPool {
public:
    explicit SegmentPool(xcb_connection_t* connection) : m_connection(connection) {}

    // The smallest free segment of at least this size, else the one being
    // readied when it is large enough, taken over as it is, else a new one;
    // nothing when the system refuses shared memory.
    std::unique_ptr<Segment> take(qsizetype bytes) {
        std::unique_ptr<Segment> segment;
        {
            std::lock_guard lock(m_mutex);
            const auto fits =
                std::find_if(m_free.rbegin(), m_free.rend(), [&](const auto& s) { return s->size >= bytes; });
            if (fits != m_free.rend()) {
                segment = std::move(*fits);
                m_free.erase(std::next(fits).base());
                return segment;
            }
            if (m_readying && m_readying->size >= bytes) segment = std::move(m_readying);
        }
        if (!segment) segment = std::make_unique<Segment>(m_connection, bytes);
        if (!segment->memory) return nullptr;
        // Both sides then meet pages that exist: the server's writes map
        // them instead of making them. A readying taken over has made some
        // present already.
        MemoryPages::makePresent(segment->memory, std::size_t(segment->size));
        return segment;
    }
    // Whether a segment of at least this size is free or being readied.
    bool holdsFree(qsizetype bytes) {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_free.begin(), m_free.end(), [&](const auto& s) { return s->size >= bytes; }) ||
               (m_readying && m_readying->size >= bytes);
    }
    void giveBack(std::unique_ptr<Segment> segment) {
        std::lock_guard lock(m_mutex);
        keep(std::move(segment));
    }

    // Makes a segment the one being readied, unless another one is; the
    // ticket its readying goes by, else 0.
    quint64 startReadying(std::unique_ptr<Segment> segment) {
        std::lock_guard lock(m_mutex);
        if (m_readying) return 0;
        m_readying = std::move(segment);
        return ++m_lastTicket;
    }
    // Runs a step on the segment of the ticket under the pool's lock, unless
    // a read has taken it over; whether it ran.
    bool whileReadying(quint64 ticket, const std::function<void(Segment&)>& step) {
        std::lock_guard lock(m_mutex);
        if (!m_readying || ticket != m_lastTicket) return false;
        step(*m_readying);
        return true;
    }
    // The segment of the ticket, unless a read has taken it over, is free.
    void readied(quint64 ticket) {
        std::lock_guard lock(m_mutex);
        if (m_readying && ticket == m_lastTicket) keep(std::move(m_readying));
    }

private:
    // Keeps some segments for the next reads; the largest ones win.
    void keep(std::unique_ptr<Segment> segment) {
        m_free.push_back(std::move(segment));
        std::sort(m_free.begin(), m_free.end(), [](const auto& a, const auto& b) { return a->size > b->size; });
        if (m_free.size() > keptSegments) m_free.resize(keptSegments);
    }

    xcb_connection_t* m_connection;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Segment>> m_free;
    std::unique_ptr<Segment> m_readying;
    quint64 m_lastTicket = 0;
};

// What an image read into a segment needs to hand it back when it goes.
struct X11Grabber::Lease {
    std::weak_ptr<SegmentPool> pool;
    std::unique_ptr<Segment> segment;
};

X11Grabber::X11Grabber(const XcbConnection& connection) : m_connection(connection) {
    xcb_connection_t* c = connection.get();
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(c, &xcb_render_id);
    if (render && render->present) {
        const XcbReply<xcb_render_query_version_reply_t> renderVersion(
            xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
        const XcbReply<xcb_render_query_pict_formats_reply_t> formats(
            xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
        if (renderVersion && formats) {
            const Formats found{rgbFormat(formats.get(), 24, false), rgbFormat(formats.get(), 32, true)};
            if (found.depth24 && found.argb32) m_formats = found;
        }
    }

    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (!shm || !shm->present) return;
    m_pool = std::make_shared<SegmentPool>(c);
    const XcbReply<xcb_shm_query_version_reply_t> shmVersion(
        xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    m_sharedPixmaps =
        shmVersion && shmVersion->shared_pixmaps && shmVersion->pixmap_format == XCB_IMAGE_FORMAT_Z_PIXMAP;
}

X11Grabber::~X11Grabber() = default;

QImage X11Grabber::grab(xcb_drawable_t drawable, quint8 depth, const QRect& area) const {
    if (area.isEmpty() || !usualPixelFormat(xcb_get_setup(m_connection.get()), depth)) unsupportedFormat();
    const qsizetype bytes = qsizetype(area.width()) * area.height() * 4;
    std::unique_ptr<Segment> segment = m_pool ? m_pool->take(bytes) : nullptr;
    if (!segment) return grabPlain(drawable, depth, area);

    const bool read = depth == 24 && m_sharedPixmaps && m_formats
                          ? readOpaque(drawable, area, segment->seg)
                          : readAsIs(drawable, depth, area, segment->seg, segment->memory);
    if (!read) {
        m_pool->giveBack(std::move(segment));
        unreadable();
    }
    return imageIn(std::move(segment), area.size());
}

QImage X11Grabber::imageIn(std::unique_ptr<Segment> segment, QSize size) const {
    uchar* pixels = segment->memory;
    auto* lease = new Lease{m_pool, std::move(segment)};
    return QImage(
        pixels, size.width(), size.height(), size.width() * 4, QImage::Format_ARGB32_Premultiplied,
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

xcb_render_pictformat_t X11Grabber::format(quint8 depth) const {
    if (!m_formats) return 0;
    return depth == 24 ? m_formats->depth24 : depth == 32 ? m_formats->argb32 : 0;
}

QImage X11Grabber::drawn(QSize size, const std::function<void(xcb_render_picture_t target)>& draw) const {
    if (!m_formats)
        throw LabError(QStringLiteral("This capture needs the Render extension of the X server, which is missing."));
    xcb_connection_t* c = m_connection.get();
    // Into a segment when the server can draw there, so the server's one
    // pass over the pixels is all; else into a pixmap of its own, read after.
    std::unique_ptr<Segment> segment =
        m_pool && m_sharedPixmaps ? m_pool->take(qsizetype(size.width()) * size.height() * 4) : nullptr;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const xcb_render_picture_t target = xcb_generate_id(c);
    const xcb_void_cookie_t madePixmap =
        segment ? xcb_shm_create_pixmap_checked(c, pixmap, m_connection.root(), size.width(), size.height(), 32,
                                                segment->seg, 0)
                : xcb_create_pixmap_checked(c, 32, pixmap, m_connection.root(), size.width(), size.height());
    const xcb_void_cookie_t madeTarget =
        xcb_render_create_picture_checked(c, target, pixmap, m_formats->argb32, 0, nullptr);
    draw(target);
    const xcb_void_cookie_t freedTarget = xcb_render_free_picture_checked(c, target);
    // The last check waits for the server, which has then drawn everything.
    const bool pixmapFailed = failed(c, madePixmap);
    const bool targetFailed = failed(c, madeTarget);
    const bool drawFailed = failed(c, freedTarget) || pixmapFailed || targetFailed;
    const auto freePixmap = qScopeGuard([&] {
        xcb_free_pixmap(c, pixmap);
        xcb_flush(c);
    });
    if (drawFailed) {
        if (segment) m_pool->giveBack(std::move(segment));
        unreadable();
    }
    if (segment) return imageIn(std::move(segment), size);
    return grab(pixmap, 32, QRect(QPoint(0, 0), size));
}

// The server copies the pixels into a pixmap over the segment and sets their
// alpha on the way, so no pass over them is left to do here.
bool X11Grabber::readOpaque(xcb_drawable_t drawable, const QRect& area, xcb_shm_seg_t segment) const {
    xcb_connection_t* c = m_connection.get();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const xcb_render_picture_t source = xcb_generate_id(c);
    const xcb_render_picture_t target = xcb_generate_id(c);
    // A window's picture shows what its children draw too, as GetImage does.
    const quint32 includeInferiors = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    const xcb_void_cookie_t madePixmap =
        xcb_shm_create_pixmap_checked(c, pixmap, drawable, area.width(), area.height(), 32, segment, 0);
    const xcb_void_cookie_t madeSource = xcb_render_create_picture_checked(
        c, source, drawable, m_formats->depth24, XCB_RENDER_CP_SUBWINDOW_MODE, &includeInferiors);
    const xcb_void_cookie_t madeTarget =
        xcb_render_create_picture_checked(c, target, pixmap, m_formats->argb32, 0, nullptr);
    const xcb_void_cookie_t copied =
        xcb_render_composite_checked(c, XCB_RENDER_PICT_OP_SRC, source, XCB_NONE, target, area.x(), area.y(), 0, 0, 0,
                                     0, area.width(), area.height());
    xcb_render_free_picture(c, target);
    xcb_render_free_picture(c, source);
    xcb_free_pixmap(c, pixmap);
    // The last check waits for the server, which has then written the segment.
    const bool pixmapFailed = failed(c, madePixmap);
    const bool sourceFailed = failed(c, madeSource);
    const bool targetFailed = failed(c, madeTarget);
    return !failed(c, copied) && !pixmapFailed && !sourceFailed && !targetFailed;
}

bool X11Grabber::readAsIs(xcb_drawable_t drawable, quint8 depth, const QRect& area, xcb_shm_seg_t segment,
                          uchar* memory) const {
    xcb_connection_t* c = m_connection.get();
    const XcbReply<xcb_shm_get_image_reply_t> reply(
        xcb_shm_get_image_reply(c,
                                xcb_shm_get_image(c, drawable, area.x(), area.y(), area.width(), area.height(), ~0u,
                                                  XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                                nullptr));
    if (!reply) return false;
    if (depth != 32) makeOpaque(reinterpret_cast<quint32*>(memory), qsizetype(area.width()) * area.height());
    return true;
}

std::unique_ptr<X11Grabber::Readying> X11Grabber::ready(xcb_drawable_t drawable, quint8 depth,
                                                        const QRect& area) const {
    const qsizetype bytes = qsizetype(area.width()) * area.height() * 4;
    if (!m_pool || m_pool->holdsFree(bytes)) return nullptr;
    if (area.isEmpty() || !usualPixelFormat(xcb_get_setup(m_connection.get()), depth)) unsupportedFormat();
    auto segment = std::make_unique<Segment>(m_connection.get(), bytes);
    if (!segment->memory) return nullptr;
    const quint64 ticket = m_pool->startReadying(std::move(segment));
    if (ticket == 0) return nullptr;
    return std::make_unique<Readying>(m_connection, m_pool, ticket, drawable, area);
}

X11Grabber::Readying::Readying(const XcbConnection& connection, std::shared_ptr<SegmentPool> pool, quint64 ticket,
                               xcb_drawable_t drawable, const QRect& area)
    : m_connection(connection), m_pool(std::move(pool)), m_ticket(ticket), m_drawable(drawable), m_area(area) {}

X11Grabber::Readying::~Readying() {
    if (m_stage != Stage::done) m_pool->readied(m_ticket);
}

bool X11Grabber::Readying::next() {
    const auto overPages = [this](const std::function<void(uchar*, qsizetype)>& work, Stage after) {
        const bool stepped = m_pool->whileReadying(m_ticket, [&](Segment& segment) {
            const qsizetype bytes = std::min(readyingStepBytes, segment.size - m_offset);
            work(segment.memory + m_offset, bytes);
            m_offset += bytes;
            if (m_offset < segment.size) return;
            m_offset = 0;
            m_stage = after;
        });
        if (!stepped) m_stage = Stage::done;
        return stepped;
    };
    switch (m_stage) {
    case Stage::present:
        return overPages([](uchar* part, qsizetype bytes) { MemoryPages::makePresent(part, std::size_t(bytes)); },
                         Stage::write);
    case Stage::write:
        return write();
    case Stage::touch:
        if (!overPages(touch, Stage::done)) return false;
        if (m_stage != Stage::done) return true;
        m_pool->readied(m_ticket);
        return false;
    case Stage::done:
        break;
    }
    return false;
}

bool X11Grabber::Readying::write() {
    xcb_connection_t* c = m_connection.get();
    xcb_shm_get_image_cookie_t cookie{};
    // Sent under the pool's lock: a read that takes the segment over sends
    // its requests after this one, and the server answers them in order.
    const bool sent = m_pool->whileReadying(m_ticket, [&](Segment& segment) {
        cookie = xcb_shm_get_image(c, m_drawable, qint16(m_area.x()), qint16(m_area.y()), quint16(m_area.width()),
                                   quint16(m_area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment.seg, 0);
    });
    if (!sent) {
        m_stage = Stage::done;
        return false;
    }
    if (!XcbReply<xcb_shm_get_image_reply_t>(xcb_shm_get_image_reply(c, cookie, nullptr))) unreadable();
    m_stage = Stage::touch;
    return true;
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
