/*
 * Lays a selection view over each surface's snapshot and leads every ending into finish: a view's
 * own result, Escape seen by the event monitor, or a screen change that cancels. The first ending
 * wins, because m_isFinished turns later ones away. The constructor only builds the windows;
 * present shows them and sets up the screen observer and the monitor. From then on monitored
 * events other than key presses also drive the guides.
 */
#include "capture/AreaSelectionSession.h"

#include "capture/EventMonitor.h"
#include "capture/HalfOpenRect.h"
#include "capture/SelectionGuidesView.h"
#include "capture/SelectionOverlays.h"
#include "capture/SelectionView.h"
#include "capture/SelectionWindow.h"
#include "platform/ScreenChanges.h"
#include "platform/ScreenSpace.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>

AreaSelectionSession::AreaSelectionSession(const std::vector<Surface>& surfaces, std::function<void()> onDraw,
                                           FinishCallback onFinish, SelectionOverlays* overlays)
    : m_onFinish(std::move(onFinish)) {
    for (size_t i = 0; i < surfaces.size(); ++i) {
        const Surface& surface = surfaces[i];
        auto window = overlays ? overlays->take(surface.frame) : SelectionWindow::make(surface.frame);
        auto* view = new SelectionView(surface.image, surface.frame.size());
        view->onDraw = onDraw;
        // The index is stored with the callback, so a result names its surface by its place in the
        // list given to the constructor. A view that outlives the session finds the pointer null
        // and reports nothing.
        view->onFinish = [session = QPointer(this), index = qint64(i)](std::optional<QRectF> pixels) {
            if (!session) return;
            if (pixels) {
                session->finish(Selection{index, *pixels});
            } else {
                session->finish(std::nullopt);
            }
        };
        window->setContentView(view);
        m_windows.push_back(std::move(window));
    }
}

// After finish this has nothing left to do: the observer and the monitor are already reset and the
// window list is empty.
AreaSelectionSession::~AreaSelectionSession() {
    if (m_screenObserver) disconnect(*m_screenObserver);
    m_eventMonitor.reset();
    // Overlays of a pool go back to it closed and empty.
    closeWindows();
}

Qt::KeyboardModifiers AreaSelectionSession::currentModifierFlags() { return QGuiApplication::queryKeyboardModifiers(); }

QPointF AreaSelectionSession::currentMouseLocation() { return ScreenSpace::current().toModel(QPointF(QCursor::pos())); }

void AreaSelectionSession::present(Qt::KeyboardModifiers modifierFlags, QPointF mouseLocation) {
    // A set m_screenObserver doubles as the mark of having been presented, so a second call cannot
    // connect twice.
    if (m_isFinished || m_windows.empty() || m_screenObserver) return;
    m_waitingForInitialShiftRelease = modifierFlags.testFlag(Qt::ShiftModifier);
    m_screenObserver = connect(&ScreenChanges::shared(), &ScreenChanges::changed, this, [session = QPointer(this)] {
        if (session) session->cancel();
    });
    m_eventMonitor = std::make_unique<EventMonitor>([session = QPointer(this)](const MonitoredEvent& event) {
        return session ? session->handleMonitoredEvent(event) : std::optional(event);
    });
    for (const auto& window : m_windows)
        window->orderFrontRegardless();
    // The first overlay takes the keyboard when the pointer lies within none of the frames.
    SelectionWindow* key = m_windows.front().get();
    for (const auto& window : m_windows) {
        if (containsHalfOpen(window->frame(), mouseLocation)) {
            key = window.get();
            break;
        }
    }
    key->makeKey();
    updateGuides(modifierFlags, mouseLocation);
}

std::optional<MonitoredEvent> AreaSelectionSession::handleMonitoredEvent(const MonitoredEvent& event) {
    if (m_isFinished) return event;
    QPointF point;
    switch (event.type) {
    case MonitoredEvent::Type::keyDown:
        if (event.keyCode == Qt::Key_Escape) {
            finish(std::nullopt);
            return std::nullopt;
        }
        return event;
    case MonitoredEvent::Type::flagsChanged:
        // A modifier acts at once where the pointer rests.
        point = currentMouseLocation();
        break;
    default:
        point = event.window ? event.location : currentMouseLocation();
        break;
    }
    updateGuides(event.modifierFlags, point);
    return event;
}

void AreaSelectionSession::updateGuides(Qt::KeyboardModifiers modifierFlags, QPointF screenPoint) {
    if (m_isFinished) return;
    SelectionWindow* target = nullptr;
    // With Shift down at present, events that still carry Shift find no target. The first one
    // without it clears the flag, and the next press of Shift shows guides.
    if (!modifierFlags.testFlag(Qt::ShiftModifier)) {
        m_waitingForInitialShiftRelease = false;
    } else if (!m_waitingForInitialShiftRelease) {
        for (const auto& window : m_windows) {
            if (containsHalfOpen(window->frame(), screenPoint)) {
                target = window.get();
                break;
            }
        }
        if (target && !m_didUseGuides) {
            m_didUseGuides = true;
            if (onGuidesUsed) onGuidesUsed();
        }
    }
    // Each window is visited, not just the target, so guides vanish from the display the pointer
    // has left.
    for (const auto& window : m_windows) {
        SelectionView* view = window->contentView();
        if (!view) continue;
        if (window.get() == target) {
            view->guides().update(window->fromScreen(screenPoint));
        } else {
            view->guides().update(std::nullopt);
        }
    }
}

void AreaSelectionSession::cancel() { finish(std::nullopt); }

void AreaSelectionSession::finish(std::optional<Selection> selection) {
    if (m_isFinished) return;
    m_isFinished = true;
    // Taken out of the member and called last, so the callback may destroy the session: nothing
    // after it touches a member.
    const FinishCallback report = std::exchange(m_onFinish, nullptr);
    if (m_screenObserver) {
        disconnect(*m_screenObserver);
        m_screenObserver.reset();
    }
    m_eventMonitor.reset();
    closeWindows();
    if (report) report(selection);
}

void AreaSelectionSession::closeWindows() {
    for (const auto& window : m_windows) {
        if (SelectionView* view = window->contentView()) {
            // The destructor gets here with m_isFinished possibly still false, so a view reporting
            // while it closes would otherwise reach finish.
            view->onFinish = nullptr;
            view->guides().update(std::nullopt);
            // A keyboard grab held by another widget is left alone.
            if (QWidget::keyboardGrabber() == view) view->releaseKeyboard();
        }
        window->close();
        window->setContentView(nullptr);
    }
    m_windows.clear();
}
