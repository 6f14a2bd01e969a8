#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>

class QScreen;

// One application-wide notice that displays were added, removed or
// rearranged; the several reports of one change come as one notice.
// Main thread.
class ScreenChanges : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static ScreenChanges& instance();

signals:
    void changed();

private:
    ScreenChanges();
    void watch(QScreen* screen);
    // Qt 6.4 moves a screen without telling, so the X server's own RandR
    // notices count as well.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    QTimer m_notice;
    int m_randrEvents = -1;
};
