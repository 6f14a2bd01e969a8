#include "base/Resumption.h"

#include <QTimerEvent>

#include <algorithm>

Resumption::Resumption(std::coroutine_handle<> awaiting) : m_awaiting(awaiting) {}

// Qt drops the queued resumption, the timer and every connection with it.
Resumption::~Resumption() = default;

bool Resumption::resume() {
    if (m_settled) return false;
    m_settled = true;
    stopTimer();
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The coroutine may destroy this object before the call returns,
            // which Qt allows a queued call's receiver.
            if (!m_cancelled) m_awaiting.resume();
        },
        Qt::QueuedConnection);
    return true;
}

void Resumption::resumeAfter(std::chrono::milliseconds duration) {
    if (m_settled) return;
    stopTimer();
    m_timer = startTimer(std::max(duration, std::chrono::milliseconds(0)));
}

void Resumption::cancel() {
    m_settled = true;
    m_cancelled = true;
    stopTimer();
}

void Resumption::cancelWith(const QObject* owner) {
    connect(owner, &QObject::destroyed, this, [this] { cancel(); });
}

void Resumption::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer) return;
    resume();
}

void Resumption::stopTimer() {
    if (m_timer == 0) return;
    killTimer(m_timer);
    m_timer = 0;
}
