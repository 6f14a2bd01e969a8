#include "base/Resumption.h"

#include "base/WaitAbandoned.h"

#include <QTimerEvent>

#include <algorithm>

Resumption::Resumption(std::coroutine_handle<> awaiting, const QObject* guard) : m_awaiting(awaiting) {
    if (guard) abandonWith(guard);
}

// Qt drops the queued resumption, the timer and every connection with it.
Resumption::~Resumption() = default;

bool Resumption::resume() {
    if (m_state != State::pending) return false;
    m_state = State::queued;
    stopTimer();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_state != State::queued) return;
            m_state = State::resumed;
            // The coroutine may destroy this object before the call returns,
            // which Qt allows a queued call's receiver.
            m_awaiting.resume();
        },
        Qt::QueuedConnection);
    return true;
}

void Resumption::resumeAfter(std::chrono::milliseconds duration) {
    if (m_state != State::pending) return;
    stopTimer();
    m_timer = startTimer(std::max(duration, std::chrono::milliseconds(0)));
}

void Resumption::abandon() {
    if (m_state == State::resumed || m_state == State::abandoned) return;
    m_state = State::abandoned;
    stopTimer();
    // The frame unwinds from here and destroys this object with its
    // awaiter: nothing after this line may touch it.
    m_awaiting.resume();
}

void Resumption::abandonLater() {
    if (m_state != State::pending) return;
    m_state = State::queued;
    stopTimer();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_state != State::queued) return;
            abandon();
        },
        Qt::QueuedConnection);
}

void Resumption::abandonWith(const QObject* owner) {
    connect(owner, &QObject::destroyed, this, [this] { abandon(); });
}

void Resumption::throwIfAbandoned() const {
    if (m_state == State::abandoned) throw WaitAbandoned();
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
