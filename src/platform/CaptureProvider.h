#pragma once

#include "platform/ContentFilter.h"
#include "platform/RunningApplication.h"
#include "platform/ShareableContent.h"

#include <QImage>
#include <QObject>
#include <QRectF>

#include <optional>

class QScreen;

// What the capture engine and the window targeting need of the window
// system. The capture and listing functions are synchronous and safe to call
// from any thread, so callers run them on a worker and await them; images are
// Format_ARGB32_Premultiplied, tagged sRGB, in the display's own pixels (as
// many per point as the display's scale). Failures throw LabError. Tests put
// a fake in its place.
class CaptureProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Readies, ahead of a capture, a free pixel buffer for a display capture
    // to read into; nothing when one is ready. A capture meanwhile makes no
    // other buffer beside it: it waits for the one short step under way at
    // most, then takes the buffer over as far as it is ready. Any thread;
    // throws LabError.
    virtual void prepare() const = 0;

    // The displays, the windows and the applications as they are now.
    virtual ShareableContent shareableContent(ContentQuery query) const = 0;
    // The display number of one of Qt's screens; nothing when it has none.
    // Main thread.
    virtual std::optional<quint32> displayNumber(const QScreen& screen) const = 0;
    // The application whose window is active; nothing when no window is.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;

    // Everything on screen within an area given in global screen points
    // (origin bottom left, y up), this process's windows included, read as
    // the screen shows it. The area lies on one display: the one that holds
    // its centre.
    virtual QImage captureArea(const QRectF& area) const = 0;
    // A display as it would look without the filter's excluded applications,
    // except the windows the filter keeps, composed from the windows' own
    // pictures; with nothing excluded, the display as it is. Opaque.
    virtual QImage captureDisplay(const ContentFilter& filter) const = 0;
    // One window's own pixels, without window-manager decorations or shadow,
    // whether or not other windows cover it.
    virtual QImage captureWindow(quint32 windowID) const = 0;
    // Whether a window's application has drawn it since it was last mapped,
    // as far as the window system has told: until then it may show what lay
    // beneath it. One mapped before the provider began to watch counts as
    // drawn. Asked about a window whose drawing the window system may have
    // hidden among its own reports, the provider has its application draw
    // it again. Any thread.
    virtual bool hasDrawn(quint32 windowID) const = 0;

signals:
    // Another application became the frontmost one.
    void applicationActivated(const RunningApplication& application);
};
