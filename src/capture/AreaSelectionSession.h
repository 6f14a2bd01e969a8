#pragma once

#include "capture/MonitoredEvent.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EventMonitor;
class SelectionOverlays;
class SelectionWindow;

// Lets the user drag out one rectangle on any one display, over frozen
// snapshots of all displays, and reports exactly once which display and which
// rectangle of its snapshot were chosen, or that the user cancelled. While
// Shift is held, guides follow the pointer on the display under it, except
// for the Shift still held from the shortcut that started the capture.
class AreaSelectionSession : public QObject {
public:
    // One display offered for selection.
    struct Surface {
        // Global screen points, bottom-left origin, y up.
        QRectF frame;
        // The display's snapshot; its pixel size is the frame's size times the
        // display's scale.
        QImage image;
    };

    // A completed selection.
    struct Selection {
        qint64 surfaceIndex = 0;
        // In that surface's image pixels, top-left origin, inside the image,
        // not rounded.
        QRectF pixels;
    };

    using FinishCallback = std::function<void(std::optional<Selection>)>;

    // Builds one hidden overlay per surface, in surface order, taking the
    // ready ones from overlays when given.
    AreaSelectionSession(const std::vector<Surface>& surfaces, std::function<void()> onDraw, FinishCallback onFinish,
                         SelectionOverlays* overlays = nullptr);
    // Stops watching screens and events, lets go of the keyboard and closes
    // the overlays, even when the owner never ended the session; calls
    // nothing.
    ~AreaSelectionSession() override;

    // The overlays, in surface order; empty once finished. Former overlays
    // stay alive while someone holds them.
    const std::vector<std::shared_ptr<SelectionWindow>>& windows() const { return m_windows; }
    bool isFinished() const { return m_isFinished; }
    bool didUseGuides() const { return m_didUseGuides; }
    bool waitingForInitialShiftRelease() const { return m_waitingForInitialShiftRelease; }

    // Called the first time guides are shown.
    std::function<void()> onGuidesUsed;

    // Shows every overlay and starts watching screen changes and input;
    // does nothing once finished, without overlays, or when already presented.
    void present(Qt::KeyboardModifiers modifierFlags = currentModifierFlags(),
                 QPointF mouseLocation = currentMouseLocation());

    static Qt::KeyboardModifiers currentModifierFlags();
    // In global screen points.
    static QPointF currentMouseLocation();

    // Shows the guides through screenPoint on the display under it while
    // Shift is held, and hides them everywhere else.
    void updateGuides(Qt::KeyboardModifiers modifierFlags, QPointF screenPoint);
    // The event monitor's handler: the event to let it go on, or nothing when
    // it is consumed (Escape).
    std::optional<MonitoredEvent> handleMonitoredEvent(const MonitoredEvent& event);

    void cancel();
    // Ends the session once: closes every overlay, then reports.
    void finish(std::optional<Selection> selection);

private:
    // Closes every overlay, empty, and lets go of them.
    void closeWindows();

    std::vector<std::shared_ptr<SelectionWindow>> m_windows;
    bool m_isFinished = false;
    bool m_didUseGuides = false;
    bool m_waitingForInitialShiftRelease = false;
    FinishCallback m_onFinish;
    std::optional<QMetaObject::Connection> m_screenObserver;
    std::unique_ptr<EventMonitor> m_eventMonitor;
};
