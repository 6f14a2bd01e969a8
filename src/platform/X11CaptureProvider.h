#pragma once

#include "platform/CaptureProvider.h"

#include <memory>
#include <optional>

class QSocketNotifier;
class ScreenChanges;
class XcbConnection;
class X11Compositor;
class X11DrawWatch;
class X11Grabber;

// The capture provider of an X11 desktop, over XCB: RandR monitors as
// displays, the extended window-manager hints for windows and activation,
// X-Resource for the processes behind windows, MIT-SHM for reading the
// screen, and Composite with Render for pictures composed from the windows'
// own pixmaps (displays, clean or not, and single windows). Points are Qt's
// on each display: Qt must run on the xcb platform of the same display.
class X11CaptureProvider : public CaptureProvider {
    Q_OBJECT
public:
    // Throws LabError when the display cannot be reached. Main thread.
    explicit X11CaptureProvider(QObject* parent = nullptr);
    ~X11CaptureProvider() override;

    // One free segment of the largest display's size, written by the server
    // and touched by us once, in short steps that a capture meanwhile
    // interrupts by taking the segment over (X11Grabber::Readying); nothing
    // when one is free or being readied already. The root's children are
    // redirected from construction on.
    void prepare() const override;
    ShareableContent shareableContent(ContentQuery query) const override;
    std::optional<quint32> displayNumber(const QScreen& screen) const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    QImage captureArea(const QRectF& area) const override;
    QImage captureDisplay(const ContentFilter& filter) const override;
    QImage captureWindow(quint32 windowID) const override;
    bool hasDrawn(quint32 windowID) const override;

private:
    void readEvents();
    // The root-window pixels of an area in global screen points, on one
    // display and within the root.
    QRect rootArea(const QRectF& area) const;

    // Serves every thread; holds the redirection of the root's children.
    std::unique_ptr<XcbConnection> m_connection;
    std::unique_ptr<X11Grabber> m_grabber;
    std::unique_ptr<X11Compositor> m_compositor;
    // Main thread only: receives the root's property changes and makes no requests after setup.
    std::unique_ptr<XcbConnection> m_events;
    QSocketNotifier* m_eventNotifier = nullptr;
    std::unique_ptr<X11DrawWatch> m_drawing;
    // Its layout decides how points map to pixels on each display.
    const ScreenChanges& m_screens;
    std::optional<RunningApplication> m_frontmost;
};
