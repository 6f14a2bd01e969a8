#include "app/TerminationSignals.h"

#include "document/LabError.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> handledSignals{SIGTERM, SIGINT, SIGHUP};
// How often the watch looks for a signal no thread took.
constexpr std::chrono::milliseconds watchInterval{200};
// Written only by the constructor and destructor, read by the handler.
volatile sig_atomic_t writeEnd = -1;
// The watch's pipe, with Ending::withinBound; -1 without.
volatile sig_atomic_t watchEnd = -1;
int readEnd = -1;

void handleSignal(int signal) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing else may be done here.
    [[maybe_unused]] ssize_t written = write(writeEnd, &byte, 1);
    const char which = static_cast<char>(signal);
    if (watchEnd >= 0) written = write(watchEnd, &which, 1);
    errno = saved;
}

// One of the signals pending for the process: sent, but not taken by the
// thread the kernel chose for it, which is held in a call that does not
// return (a file system that does not answer) and so never runs the
// handler. 0 when none is. The calling thread must block them.
int pendingSignal() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0) return 0;
    for (const int signal : handledSignals)
        if (sigismember(&pending, signal) == 1) return signal;
    return 0;
}

// The watch's thread, which takes none of the signals itself. Its pipe
// brings a signal's number from the handler, or 0 to end the watch; without
// a byte, a signal still pending after watchInterval sets it off too. Set
// off, it ends the process bound later unless the process has ended by
// then; its reading end then stays open, so a later write finds a reader.
void watchForEnd(int pipe, std::chrono::milliseconds bound) {
    sigset_t taken;
    sigemptyset(&taken);
    for (const int signal : handledSignals)
        sigaddset(&taken, signal);
    pthread_sigmask(SIG_BLOCK, &taken, nullptr);
    int which = 0;
    while (which == 0) {
        pollfd readable{pipe, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(watchInterval.count()));
        if (ready == 0) {
            which = pendingSignal();
            continue;
        }
        if (ready < 0 && errno == EINTR) continue;
        char byte = 0;
        // Anything but a signal's number ends the watch: 0, the writing
        // end's close, a failure.
        if (ready < 0 || read(pipe, &byte, 1) != 1 || byte == 0) {
            close(pipe);
            return;
        }
        which = byte;
    }
    std::this_thread::sleep_for(bound);
    _exit(128 + which);
}

std::array<int, 2> newPipe(int flags) {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), flags) != 0)
        throw LabError(QStringLiteral("Vantrel could not watch for termination signals: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return ends;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent, Ending ending)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    const std::array<int, 2> ends = newPipe(O_CLOEXEC | O_NONBLOCK);
    readEnd = ends[0];
    writeEnd = ends[1];
    if (ending == Ending::withinBound) {
        // Blocking on its reading side, where the watch's thread waits.
        const std::array<int, 2> watch = newPipe(O_CLOEXEC);
        fcntl(watch[1], F_SETFL, O_NONBLOCK);
        watchEnd = watch[1];
        // Never joined: once set off it outlives this object, and ends with
        // the process.
        std::thread(watchForEnd, watch[0], endBound).detach();
    }
    m_notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : handledSignals)
        sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    for (const int signal : handledSignals)
        std::signal(signal, SIG_DFL);
    delete m_notifier;
    close(readEnd);
    close(writeEnd);
    readEnd = -1;
    writeEnd = -1;
    if (watchEnd >= 0) {
        // After any signal's number: a watch set off stays so.
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = write(watchEnd, &stop, 1);
        close(watchEnd);
        watchEnd = -1;
    }
}

void TerminationSignals::readSignal() {
    std::array<char, 64> bytes{};
    while (read(readEnd, bytes.data(), bytes.size()) > 0) {
    }
    if (m_onSignal) m_onSignal();
}
