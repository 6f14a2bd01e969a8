#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP, moved from the signal handler through a pipe to
// the main thread, where onSignal runs the normal termination. One per
// process; destroying it restores the default handling.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    enum class Ending {
        // The process ends when onSignal's termination ends it.
        normally,
        // A thread of its own ends the process (status 128 plus the
        // signal's number) endBound after the first signal, whatever holds
        // the main thread: a thread held in a call into a file system that
        // does not answer never runs the handler, and the kernel may hand
        // the signal to that very thread, so the watch takes such a signal
        // itself. It sleeps until a signal comes. No destructor runs then;
        // what the run writes goes through a temporary file moved into
        // place (AtomicFile, ImageFiles), whole or not at all. Once set
        // off, destroying this object does not stop it.
        withinBound,
    };
    // How long the normal termination has once a signal came. A build with
    // AddressSanitizer takes about three times as long for it, and then
    // checks the heap for leaks, which the watch must not cut short.
#if __has_feature(address_sanitizer)
    static constexpr std::chrono::milliseconds endBound{1800};
#else
    static constexpr std::chrono::milliseconds endBound{600};
#endif

    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr,
                                Ending ending = Ending::normally);
    ~TerminationSignals() override;

private:
    void readSignal();

    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};
