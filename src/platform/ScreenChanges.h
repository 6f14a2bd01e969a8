#pragma once

#include <QObject>

class QScreen;

// The application's one "screen parameters changed" signal: a display was
// added, removed, moved or resized.
class ScreenChanges : public QObject {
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
    void watch(QScreen* screen);
};
