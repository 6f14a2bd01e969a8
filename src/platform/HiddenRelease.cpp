/*
 * Hide starts a single-shot timer and Show stops it, so the release runs only after an unbroken
 * time hidden. The filter just observes and passes events on.
 */
#include "platform/HiddenRelease.h"

#include <QEvent>

namespace {
std::chrono::milliseconds hiddenFor = std::chrono::seconds(30);
}

HiddenRelease::HiddenRelease(QObject* watched, std::function<void()> release)
    : QObject(watched), m_release(std::move(release)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_release(); });
    watched->installEventFilter(this);
}

void HiddenRelease::setDelay(std::chrono::milliseconds delay) { hiddenFor = delay; }

std::chrono::milliseconds HiddenRelease::delay() { return hiddenFor; }

bool HiddenRelease::eventFilter(QObject* watched, QEvent* event) {
    // A second Hide without a Show between restarts the wait from zero.
    if (event->type() == QEvent::Hide)
        m_timer.start(hiddenFor);
    else if (event->type() == QEvent::Show)
        m_timer.stop();
    return QObject::eventFilter(watched, event);
}
