#pragma once

#include "platform/ScreenSpace.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <memory>
#include <mutex>

class QScreen;
class XcbConnection;

// The application's one "screen parameters changed" signal: a display was
// added, removed, moved or resized (in pixels, or in points when Qt's scale
// of it changed). Every notice of the window system is checked against the
// displays last seen, so one that changes none of them (an output property,
// for instance) raises nothing.
class ScreenChanges : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // The application-wide instance, made on first use and owned by the
    // application object. Main thread.
    static ScreenChanges& shared();

    // The displays as last seen: the RandR monitors with Qt's scale of each
    // when Qt runs on X, else Qt's screens. Safe on any thread.
    DisplayLayout layout() const;

    // Announces a change to every observer, as a real one does.
    void post();

signals:
    void changed();

private:
    ScreenChanges();
    ~ScreenChanges() override;
    void watch(QScreen* screen);
    // Raises the signal when the displays differ from those last seen.
    void compare();
    DisplayLayout readLayout() const;
    // Qt 6.4 does not report a display that only moves, so the X server's
    // own RandR notices count as well.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Reads the monitors when Qt runs on an X server with RandR.
    std::unique_ptr<XcbConnection> m_connection;
    int m_randrEvents = -1;
    mutable std::mutex m_layoutMutex;
    DisplayLayout m_layout;
};
