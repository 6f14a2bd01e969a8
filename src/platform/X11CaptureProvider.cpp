/*
 * Lists and captures what an X11 desktop shows, and signals when another application comes to the
 * front. Requests go over one connection, which the grabber and compositor share; a second one
 * receives root property events, and a socket notifier runs readEvents for them. Display and area
 * captures turn model points into root pixels through rootArea, which throws when nothing is left,
 * while window captures go to the compositor by id. Each picture is tagged sRGB on its way out.
 */
#include "platform/X11CaptureProvider.h"

#include "document/LabError.h"
#include "platform/ScreenChanges.h"
#include "platform/X11Compositor.h"
#include "platform/X11DrawWatch.h"
#include "platform/X11Grabber.h"
#include "platform/X11Monitors.h"
#include "platform/X11TopLevels.h"
#include "platform/X11WindowDescriptions.h"
#include "platform/XcbConnection.h"

#include <QColorSpace>
#include <QScreen>
#include <QSocketNotifier>

#include <xcb/randr.h>
#include <xcb/res.h>

namespace {

// RandR monitors and X-Resource process ids need these versions said aloud.
void announceVersions(xcb_connection_t* c) {
    // Waiting for the reply completes the negotiation before other requests; its content is
    // dropped, so a lower version goes unnoticed here.
    XcbReply<xcb_randr_query_version_reply_t>(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    XcbReply<xcb_res_query_version_reply_t>(xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
}

// The X server's pixels are the display's own colours, which we take as sRGB.
QImage inSrgb(QImage image) {
    // Only tags the image; no pixel value is converted.
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

} // namespace

// The grabber and compositor hold on to the connection, so m_connection has to stay declared
// before them: members are built in that order and destroyed in reverse.
X11CaptureProvider::X11CaptureProvider(QObject* parent)
    : CaptureProvider(parent), m_connection(std::make_unique<XcbConnection>()),
      m_grabber(std::make_unique<X11Grabber>(*m_connection)),
      m_compositor(std::make_unique<X11Compositor>(*m_connection, *m_grabber)),
      m_events(std::make_unique<XcbConnection>()), m_drawing(std::make_unique<X11DrawWatch>()),
      m_screens(ScreenChanges::shared()) {
    announceVersions(m_connection->get());
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_events->get(), m_events->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_events->get());
    // The value readEvents compares with, so a first notification about the same application emits
    // nothing.
    m_frontmost = frontmostApplication();
    m_eventNotifier = new QSocketNotifier(xcb_get_file_descriptor(m_events->get()), QSocketNotifier::Read, this);
    connect(m_eventNotifier, &QSocketNotifier::activated, this, &X11CaptureProvider::readEvents);
}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
X11CaptureProvider::~X11CaptureProvider() = default;

void X11CaptureProvider::readEvents() {
    const xcb_atom_t activeWindow = m_connection->atom("_NET_ACTIVE_WINDOW");
    bool activationChanged = false;
    // Empties the queue: events xcb has already read no longer make the socket readable, so one
    // left behind would wait for later traffic.
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_events->get())}) {
        // The top bit marks events sent by another client; masking it leaves the type.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
        activationChanged |= reinterpret_cast<xcb_property_notify_event_t*>(event.get())->atom == activeWindow;
    }
    if (!activationChanged) return;
    const std::optional<RunningApplication> frontmost = frontmostApplication();
    // Going from one application to none and back emits nothing, since the last known one is kept.
    if (!frontmost || frontmost == m_frontmost) return;
    m_frontmost = frontmost;
    emit applicationActivated(*frontmost);
}

void X11CaptureProvider::prepare() const {
    const QRect root(0, 0, m_connection->screen().width_in_pixels, m_connection->screen().height_in_pixels);
    QRect largest;
    for (const X11Monitor& monitor : listMonitors(*m_connection)) {
        const QRect area = monitor.rect & root;
        // Multiplied in 64 bits, as large sides could overflow int; of equal areas the first
        // stays.
        if (qint64(area.width()) * area.height() > qint64(largest.width()) * largest.height()) largest = area;
    }
    if (largest.isEmpty()) return;
    const std::unique_ptr<X11Grabber::Readying> readying =
        m_grabber->ready(m_connection->root(), m_connection->screen().root_depth, largest);
    // The work happens in next(), called until it reports no further step.
    while (readying && readying->next()) {
    }
}

ShareableContent X11CaptureProvider::shareableContent(ContentQuery query) const {
    // One layout snapshot serves displays and windows, so their frames agree.
    const ScreenSpace space(m_screens.layout());
    ShareableContent content;
    for (const LaidOutDisplay& display : space.displays())
        content.displays.append({display.id, space.frame(display)});
    content.windows = describeWindows(*m_connection, listTopLevels(*m_connection), space, query);
    if (query.listingApplications) content.applications = connectedApplications(*m_connection);
    return content;
}

std::optional<quint32> X11CaptureProvider::displayNumber(const QScreen& screen) const {
    const xcb_atom_t name = m_connection->existingAtom(screen.name().toUtf8());
    if (name == XCB_ATOM_NONE) return std::nullopt;
    // An atom may exist without naming a current monitor, so the list has to confirm it.
    for (const X11Monitor& monitor : listMonitors(*m_connection))
        if (monitor.name == name) return monitor.name;
    return std::nullopt;
}

std::optional<RunningApplication> X11CaptureProvider::frontmostApplication() const {
    return ::frontmostApplication(*m_connection);
}

QRect X11CaptureProvider::rootArea(const QRectF& area) const {
    const QRect root(0, 0, m_connection->screen().width_in_pixels, m_connection->screen().height_in_pixels);
    // Clipped to the root: 200 columns from x 1800 on a 1920-wide root leave 120.
    const QRect pixels = ScreenSpace(m_screens.layout()).toPixels(area) & root;
    if (pixels.isEmpty()) throw LabError(QStringLiteral("That display is no longer available. Try capturing again."));
    return pixels;
}

QImage X11CaptureProvider::captureArea(const QRectF& area) const {
    return inSrgb(m_grabber->grab(m_connection->root(), m_connection->screen().root_depth, rootArea(area)));
}

QImage X11CaptureProvider::captureDisplay(const ContentFilter& filter) const {
    return inSrgb(m_compositor->compose(rootArea(filter.display.frame), filter));
}

QImage X11CaptureProvider::captureWindow(quint32 windowID) const { return inSrgb(m_compositor->window(windowID)); }

bool X11CaptureProvider::hasDrawn(quint32 windowID) const { return m_drawing->hasDrawn(windowID); }
