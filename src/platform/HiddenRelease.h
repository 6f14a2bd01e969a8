#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// Runs a release (of a drawing buffer, of renders) once the watched widget
// has stayed hidden for a while. A window hidden only for a capture, or
// shown again soon after, keeps what it drew into and paints at once: a new
// buffer the size of a 4K display costs the X server a few hundred
// milliseconds on a virtual machine.
class HiddenRelease : public QObject {
public:
    HiddenRelease(QObject* watched, std::function<void()> release);

    // How long a widget stays hidden before its release runs, for every
    // watcher from its next hiding on.
    static void setDelay(std::chrono::milliseconds delay);
    static std::chrono::milliseconds delay();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_release;
    QTimer m_timer;
};
