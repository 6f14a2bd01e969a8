#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QScreen;

// The application's one "screen parameters changed" signal: a display was
// added, removed, moved or resized. One change may be announced more than
// once; observers treat a repeat as a no-op.
class ScreenChanges : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // The application-wide instance, made on first use and owned by the
    // application object.
    static ScreenChanges& shared();

    // Announces a change to every observer, as a real one does.
    void post();

signals:
    void changed();

private:
    ScreenChanges();
    ~ScreenChanges() override;
    void watch(QScreen* screen);
    // Qt 6.4 does not report a display that only moves, so the X server's
    // own RandR notices count as well.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    int m_randrEvents = -1;
};
