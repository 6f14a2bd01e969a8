#pragma once

#include <QObject>

class QScreen;

// One application-wide notice that displays were added, removed or
// rearranged. Main thread.
class ScreenChanges : public QObject {
    Q_OBJECT
public:
    static ScreenChanges& instance();

signals:
    void changed();

private:
    ScreenChanges();
    void watch(QScreen* screen);
};
