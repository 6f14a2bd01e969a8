#include "platform/X11Compositor.h"

#include "document/LabError.h"

#include <QRegion>

#include <xcb/composite.h>
#include <xcb/render.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void unreadable() { throw LabError(QStringLiteral("Vantrel could not read the screen. Try again.")); }

[[noreturn]] void unsupportedFormat() {
    throw LabError(QStringLiteral("This display's pixel format is not supported."));
}

// The current pixmaps of some windows, named at once and freed with this
// object; a window that has gone since it was listed has none.
class NamedPixmaps {
public:
    NamedPixmaps(const XcbConnection& connection, const QList<xcb_window_t>& windows) : m_connection(connection.get()) {
        QList<xcb_void_cookie_t> named;
        for (const xcb_window_t window : windows) {
            m_pixmaps.append(xcb_generate_id(m_connection));
            named.append(xcb_composite_name_window_pixmap_checked(m_connection, window, m_pixmaps.last()));
        }
        // The first check waits for the server; it has then answered the others too.
        for (qsizetype i = 0; i < named.size(); ++i)
            if (XcbReply<xcb_generic_error_t>(xcb_request_check(m_connection, named[i])))
                m_pixmaps[i] = XCB_PIXMAP_NONE;
    }
    ~NamedPixmaps() {
        for (const xcb_pixmap_t pixmap : std::as_const(m_pixmaps))
            if (pixmap != XCB_PIXMAP_NONE) xcb_free_pixmap(m_connection, pixmap);
        xcb_flush(m_connection);
    }
    NamedPixmaps(const NamedPixmaps&) = delete;
    NamedPixmaps& operator=(const NamedPixmaps&) = delete;

    xcb_pixmap_t at(qsizetype index) const { return m_pixmaps.at(index); }

private:
    xcb_connection_t* m_connection;
    QList<xcb_pixmap_t> m_pixmaps;
};

// Render requests on one target picture whose origin lies at a point of the
// root. The requests are checked, once the drawing is done, through the
// cookies they leave.
class Drawing {
public:
    Drawing(xcb_connection_t* connection, xcb_render_picture_t target, QPoint origin, QList<xcb_void_cookie_t>& cookies)
        : m_connection(connection), m_target(target), m_origin(origin), m_cookies(cookies) {}

    // Copies a drawable's pixels, as they are, into a region given in root
    // pixels; the drawable's own origin lies at source in the root.
    void copy(xcb_drawable_t drawable, xcb_render_pictformat_t format, QPoint source, const QRegion& region,
              bool includeInferiors = false) {
        const xcb_render_picture_t picture = xcb_generate_id(m_connection);
        const quint32 mode =
            includeInferiors ? XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS : XCB_SUBWINDOW_MODE_CLIP_BY_CHILDREN;
        m_cookies.append(xcb_render_create_picture_checked(m_connection, picture, drawable, format,
                                                           XCB_RENDER_CP_SUBWINDOW_MODE, &mode));
        clipTo(region);
        const QRect bounds = region.boundingRect();
        m_cookies.append(xcb_render_composite_checked(
            m_connection, XCB_RENDER_PICT_OP_SRC, picture, XCB_NONE, m_target, qint16(bounds.x() - source.x()),
            qint16(bounds.y() - source.y()), 0, 0, qint16(bounds.x() - m_origin.x()), qint16(bounds.y() - m_origin.y()),
            quint16(bounds.width()), quint16(bounds.height())));
        m_cookies.append(xcb_render_free_picture_checked(m_connection, picture));
    }
    // Fills a region given in root pixels with one colour through an operator.
    void fill(quint8 op, xcb_render_color_t colour, const QRegion& region) {
        clipTo(region);
        const QRect bounds = region.boundingRect().translated(-m_origin);
        const xcb_rectangle_t rectangle{qint16(bounds.x()), qint16(bounds.y()), quint16(bounds.width()),
                                        quint16(bounds.height())};
        m_cookies.append(xcb_render_fill_rectangles_checked(m_connection, op, m_target, colour, 1, &rectangle));
    }

private:
    void clipTo(const QRegion& region) {
        std::vector<xcb_rectangle_t> rectangles;
        for (const QRect& rect : region.translated(-m_origin))
            rectangles.push_back({qint16(rect.x()), qint16(rect.y()), quint16(rect.width()), quint16(rect.height())});
        m_cookies.append(xcb_render_set_picture_clip_rectangles_checked(m_connection, m_target, 0, 0,
                                                                        quint32(rectangles.size()), rectangles.data()));
    }

    xcb_connection_t* m_connection;
    xcb_render_picture_t m_target;
    QPoint m_origin;
    QList<xcb_void_cookie_t>& m_cookies;
};

bool anyFailed(xcb_connection_t* connection, const QList<xcb_void_cookie_t>& cookies) {
    return std::any_of(cookies.begin(), cookies.end(), [connection](xcb_void_cookie_t cookie) {
        return XcbReply<xcb_generic_error_t>(xcb_request_check(connection, cookie)) != nullptr;
    });
}

const xcb_render_color_t opaqueBlack{0, 0, 0, 0xffff};

// The part of a kept top level that shows, and the pixmap it shows from.
struct Piece {
    xcb_pixmap_t pixmap;
    const X11TopLevel* topLevel;
    QRegion region;
};

// From the top down, each kept window (bottom to top, with its pixmap) takes
// what is still open of the area and covers it for those below, as the
// server draws the screen; open keeps what none covers.
QList<Piece> visibleParts(const QList<const X11TopLevel*>& kept, const NamedPixmaps& pixmaps, const X11Grabber& grabber,
                          QRegion& open) {
    QList<Piece> pieces;
    for (qsizetype i = kept.size() - 1; i >= 0 && !open.isEmpty(); --i) {
        // A window that has gone since the listing is not there any more.
        if (pixmaps.at(i) == XCB_PIXMAP_NONE) continue;
        const QRegion part = open & kept[i]->topLevelRect;
        if (part.isEmpty()) continue;
        if (!grabber.format(kept[i]->depth)) unsupportedFormat();
        pieces.append({pixmaps.at(i), kept[i], part});
        open -= kept[i]->topLevelRect;
    }
    return pieces;
}

// The root's own background over an area of it, as the server paints it
// where no window lies: a window of ours whose background is its parent's,
// mapped below every other child of the root, so that on the screen it
// shows exactly what the root would; the redirection keeps its pixels in a
// pixmap of its own. A desktop setter's wallpaper is the root's background,
// and so is a plain colour (xsetroot's), which no property publishes. Gone
// with this object; pixmap() is none when the server refused any of it.
class RootBackground {
public:
    RootBackground(const XcbConnection& connection, const QRect& area)
        : m_connection(connection.get()), m_origin(area.topLeft()) {
        m_window = xcb_generate_id(m_connection);
        const quint32 values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
        const xcb_void_cookie_t made = xcb_create_window_checked(
            m_connection, XCB_COPY_FROM_PARENT, m_window, connection.root(), qint16(area.x()), qint16(area.y()),
            quint16(area.width()), quint16(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        const quint32 below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        // The server paints its background as it maps it, before it answers.
        xcb_map_window(m_connection, m_window);
        const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
        const xcb_void_cookie_t named = xcb_composite_name_window_pixmap_checked(m_connection, m_window, pixmap);
        const bool refused = XcbReply<xcb_generic_error_t>(xcb_request_check(m_connection, made)) != nullptr;
        if (!XcbReply<xcb_generic_error_t>(xcb_request_check(m_connection, named)) && !refused) m_pixmap = pixmap;
    }
    ~RootBackground() {
        if (m_pixmap != XCB_PIXMAP_NONE) xcb_free_pixmap(m_connection, m_pixmap);
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    RootBackground(const RootBackground&) = delete;
    RootBackground& operator=(const RootBackground&) = delete;

    xcb_pixmap_t pixmap() const { return m_pixmap; }
    QPoint origin() const { return m_origin; }

private:
    xcb_connection_t* m_connection;
    QPoint m_origin;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_pixmap_t m_pixmap = XCB_PIXMAP_NONE;
};

[[noreturn]] void windowGone() {
    throw LabError(QStringLiteral("That window is no longer available. Bring it to the front and try again."));
}

} // namespace

X11Compositor::X11Compositor(const XcbConnection& connection, const X11Grabber& grabber)
    : m_connection(connection), m_grabber(grabber) {
    xcb_connection_t* c = connection.get();
    const XcbReply<xcb_composite_query_version_reply_t> version(
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    if (!version) return;
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_composite_redirect_subwindows_checked(c, connection.root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    m_redirected = !error;
}

void X11Compositor::requireRedirection() const {
    if (!m_redirected)
        throw LabError(QStringLiteral("This capture needs the Composite extension of the X server, which is missing."));
}

bool X11Compositor::isExcluded(const X11TopLevel& topLevel, const ContentFilter& filter) const {
    if (!topLevel.viewable || filter.exceptingWindows.contains(topLevel.client)) return false;
    for (const RunningApplication& application : filter.excludedApplications) {
        if (application.processID == topLevel.processID &&
            RunningApplication::forProcess(topLevel.processID) == application)
            return true;
    }
    return false;
}

QImage X11Compositor::compose(const QRect& area, const ContentFilter& filter) const {
    requireRedirection();
    const xcb_render_pictformat_t rootFormat = m_grabber.format(m_connection.screen().root_depth);
    if (!rootFormat) unsupportedFormat();
    const QList<X11TopLevel> topLevels = listTopLevels(m_connection);
    QList<const X11TopLevel*> kept;
    QList<xcb_window_t> keptWindows;
    QRegion excluded;
    for (const X11TopLevel& topLevel : topLevels) {
        if (!topLevel.viewable || !topLevel.topLevelRect.intersects(area)) continue;
        if (isExcluded(topLevel, filter)) {
            excluded += topLevel.topLevelRect;
        } else {
            kept.append(&topLevel);
            keptWindows.append(topLevel.topLevel);
        }
    }
    const NamedPixmaps pixmaps(m_connection, keptWindows);
    QRegion open(area);
    const QList<Piece> pieces = visibleParts(kept, pixmaps, m_grabber, open);
    // Where no window lies the screen shows the root's own pixels; under the
    // excluded windows the screen shows those windows, so the root's
    // background is painted there afresh.
    const QRegion bare = open - excluded;
    const QRegion underExcluded = open & excluded;
    std::optional<RootBackground> background;
    if (!underExcluded.isEmpty()) {
        background.emplace(m_connection, underExcluded.boundingRect());
        if (background->pixmap() == XCB_PIXMAP_NONE) unreadable();
    }

    QList<xcb_void_cookie_t> cookies;
    QImage image = m_grabber.drawn(area.size(), [&](xcb_render_picture_t target) {
        Drawing drawing(m_connection.get(), target, area.topLeft(), cookies);
        QRegion translucent;
        if (!bare.isEmpty()) drawing.copy(m_connection.root(), rootFormat, QPoint(0, 0), bare, true);
        if (background) drawing.copy(background->pixmap(), rootFormat, background->origin(), underExcluded);
        for (const Piece& piece : pieces) {
            drawing.copy(piece.pixmap, m_grabber.format(piece.topLevel->depth), piece.topLevel->topLevelRect.topLeft(),
                         piece.region);
            if (piece.topLevel->depth == 32) translucent += piece.region;
        }
        // A depth-24 screen keeps a translucent window's colour and drops its
        // alpha: over opaque black, which adds nothing, the pixel is the same.
        if (!translucent.isEmpty()) drawing.fill(XCB_RENDER_PICT_OP_OVER_REVERSE, opaqueBlack, translucent);
    });
    if (anyFailed(m_connection.get(), cookies)) unreadable();
    return image;
}

QImage X11Compositor::window(xcb_window_t windowID) const {
    requireRedirection();
    for (const X11TopLevel& topLevel : listTopLevels(m_connection)) {
        if (topLevel.client != windowID && topLevel.topLevel != windowID) continue;
        if (!topLevel.viewable) windowGone();
        const NamedPixmaps pixmap(m_connection, {topLevel.topLevel});
        if (pixmap.at(0) == XCB_PIXMAP_NONE) windowGone();
        const QRect part = topLevel.clientRect.translated(-topLevel.topLevelRect.topLeft()) &
                           QRect(QPoint(0, 0), topLevel.topLevelRect.size());
        return m_grabber.grab(pixmap.at(0), topLevel.depth, part);
    }
    windowGone();
}
