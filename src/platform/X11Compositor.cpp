#include "platform/X11Compositor.h"

#include "document/LabError.h"

#include <QPainter>
#include <QRegion>

#include <xcb/composite.h>

namespace {

// A window's current pixmap, named for as long as this object lives.
class NamedPixmap {
public:
    NamedPixmap(const XcbConnection& connection, xcb_window_t window) : m_connection(connection.get()) {
        m_pixmap = xcb_generate_id(m_connection);
        const XcbReply<xcb_generic_error_t> error(
            xcb_request_check(m_connection, xcb_composite_name_window_pixmap_checked(m_connection, window, m_pixmap)));
        if (error) m_pixmap = XCB_PIXMAP_NONE;
    }
    ~NamedPixmap() {
        if (m_pixmap == XCB_PIXMAP_NONE) return;
        xcb_free_pixmap(m_connection, m_pixmap);
        xcb_flush(m_connection);
    }
    NamedPixmap(const NamedPixmap&) = delete;
    NamedPixmap& operator=(const NamedPixmap&) = delete;

    xcb_pixmap_t get() const { return m_pixmap; }

private:
    xcb_connection_t* m_connection;
    xcb_pixmap_t m_pixmap;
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

// The root's own picture is hidden under its redirected children, so the
// background comes from the pixmap that desktop setters publish, else black.
void X11Compositor::paintBackground(QImage& image, const QRect& area, const QRegion& region) const {
    QPainter painter(&image);
    painter.setClipRegion(region.translated(-area.topLeft()));
    painter.fillRect(image.rect(), Qt::black);
    const QList<quint32> wallpaper =
        m_connection.property32(m_connection.root(), m_connection.atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP);
    if (wallpaper.isEmpty()) return;
    xcb_connection_t* c = m_connection.get();
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, wallpaper.first()), nullptr));
    if (!geometry) return;
    const QRect part = region.boundingRect() & QRect(0, 0, geometry->width, geometry->height);
    if (part.isEmpty()) return;
    painter.drawImage(part.topLeft() - area.topLeft(), m_grabber.grab(wallpaper.first(), geometry->depth, part));
}

QImage X11Compositor::withoutExcluded(const QRect& area, const ContentFilter& filter) const {
    requireRedirection();
    const QList<X11TopLevel> topLevels = listTopLevels(m_connection);
    QImage image = m_grabber.grab(m_connection.root(), m_connection.screen().root_depth, area);
    QRegion hidden;
    for (const X11TopLevel& topLevel : topLevels)
        if (isExcluded(topLevel, filter)) hidden += topLevel.topLevelRect & area;
    if (hidden.isEmpty()) return image;

    // From the top down, each remaining window takes what is still open of
    // the hidden area; an opaque one closes its part for those below.
    struct Piece {
        const X11TopLevel* topLevel;
        QRegion region;
    };
    QList<Piece> pieces;
    QRegion open = hidden;
    for (auto it = topLevels.crbegin(); it != topLevels.crend() && !open.isEmpty(); ++it) {
        if (!it->viewable || isExcluded(*it, filter)) continue;
        const QRegion part = open & it->topLevelRect;
        if (part.isEmpty()) continue;
        pieces.prepend({&*it, part});
        if (it->depth != 32) open -= it->topLevelRect;
    }
    if (!open.isEmpty()) paintBackground(image, area, open);

    QPainter painter(&image);
    painter.translate(-area.topLeft());
    for (const Piece& piece : pieces) {
        const NamedPixmap pixmap(m_connection, piece.topLevel->topLevel);
        // A window that vanished since the listing simply is not there any more.
        if (pixmap.get() == XCB_PIXMAP_NONE) continue;
        const QRect bounds = piece.region.boundingRect();
        painter.setClipRegion(piece.region);
        painter.setCompositionMode(piece.topLevel->depth == 32 ? QPainter::CompositionMode_SourceOver
                                                               : QPainter::CompositionMode_Source);
        painter.drawImage(bounds.topLeft(), m_grabber.grab(pixmap.get(), piece.topLevel->depth,
                                                           bounds.translated(-piece.topLevel->topLevelRect.topLeft())));
    }
    return image;
}

QImage X11Compositor::window(xcb_window_t windowID) const {
    requireRedirection();
    for (const X11TopLevel& topLevel : listTopLevels(m_connection)) {
        if (topLevel.client != windowID && topLevel.topLevel != windowID) continue;
        if (!topLevel.viewable) windowGone();
        const NamedPixmap pixmap(m_connection, topLevel.topLevel);
        if (pixmap.get() == XCB_PIXMAP_NONE) windowGone();
        const QRect part = topLevel.clientRect.translated(-topLevel.topLevelRect.topLeft()) &
                           QRect(QPoint(0, 0), topLevel.topLevelRect.size());
        return m_grabber.grab(pixmap.get(), topLevel.depth, part);
    }
    windowGone();
}
