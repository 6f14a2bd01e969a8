#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <optional>

class QEvent;

// One input event as the area selection sees it, whatever window it was
// addressed to.
struct MonitoredEvent {
    enum class Type {
        leftMouseDown,
        leftMouseUp,
        mouseMoved,
        leftMouseDragged,
        mouseEntered,
        mouseExited,
        keyDown,
        flagsChanged,
    };

    Type type = Type::mouseMoved;
    // Global screen points (bottom-left origin, y up).
    QPointF location;
    Qt::KeyboardModifiers modifierFlags;
    // The window the event was addressed to; none for events without one.
    QPointer<QObject> window;
    // The Qt::Key of a key event, 0 otherwise.
    int keyCode = 0;
    QString characters;

    // The monitored form of an event that Qt delivers to one of the
    // application's windows; nothing for every other event and receiver, so
    // each input event is seen once and not again on its way to a widget.
    static std::optional<MonitoredEvent> fromQt(QObject* receiver, const QEvent* event);
};
