/*
 * Translates a Qt event addressed to a window into the one form the area selection reads. fromQt
 * turns away other receivers first, then fills in type, place and modifiers by kind of event, with
 * mouseType sorting out the mouse events. Positions pass through ScreenSpace, and what an event
 * does not carry reliably is asked of the cursor or the keyboard.
 */
#include "capture/MonitoredEvent.h"

#include "platform/ModifierKeys.h"
#include "platform/ScreenSpace.h"

#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Presses and releases count for the left button alone.
std::optional<MonitoredEvent::Type> mouseType(const QMouseEvent& mouse) {
    switch (mouse.type()) {
    case QEvent::MouseButtonPress:
        if (mouse.button() == Qt::LeftButton) return MonitoredEvent::Type::leftMouseDown;
        return std::nullopt;
    case QEvent::MouseButtonRelease:
        if (mouse.button() == Qt::LeftButton) return MonitoredEvent::Type::leftMouseUp;
        return std::nullopt;
    case QEvent::MouseMove:
        // A move has no button of its own, so the held buttons decide: with left and right both
        // down it is still a drag.
        return mouse.buttons() & Qt::LeftButton ? MonitoredEvent::Type::leftMouseDragged
                                                : MonitoredEvent::Type::mouseMoved;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<MonitoredEvent> MonitoredEvent::fromQt(QObject* receiver, const QEvent* event) {
    if (!receiver || !receiver->isWindowType()) return std::nullopt;
    MonitoredEvent monitored;
    monitored.window = receiver;
    const ScreenSpace space = ScreenSpace::current();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        const std::optional<Type> type = mouseType(mouse);
        if (!type) return std::nullopt;
        monitored.type = *type;
        monitored.location = space.toModel(mouse.globalPosition());
        monitored.modifierFlags = mouse.modifiers();
        return monitored;
    }
    case QEvent::Enter:
        monitored.type = Type::mouseEntered;
        monitored.location = space.toModel(static_cast<const QEnterEvent&>(*event).globalPosition());
        monitored.modifierFlags = QGuiApplication::queryKeyboardModifiers();
        return monitored;
    // A leave event is a plain QEvent without position or modifiers, so both are read from the
    // current state.
    case QEvent::Leave:
        monitored.type = Type::mouseExited;
        monitored.location = space.toModel(QPointF(QCursor::pos()));
        monitored.modifierFlags = QGuiApplication::queryKeyboardModifiers();
        return monitored;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        const bool modifier = isModifierKey(key.key());
        // Releasing an ordinary key is dropped, while a modifier's release counts as a change just
        // as its press does. Shift down, A down, A up, Shift up gives flagsChanged, keyDown,
        // flagsChanged.
        if (event->type() == QEvent::KeyRelease && !modifier) return std::nullopt;
        monitored.type = modifier ? Type::flagsChanged : Type::keyDown;
        monitored.location = space.toModel(QPointF(QCursor::pos()));
        // A modifier key's own event may carry the modifiers from before
        // it, so the current state is asked for.
        monitored.modifierFlags = modifier ? QGuiApplication::queryKeyboardModifiers() : key.modifiers();
        monitored.keyCode = key.key();
        // Modifier changes leave characters empty.
        if (!modifier) monitored.characters = key.text();
        return monitored;
    }
    default:
        return std::nullopt;
    }
}
