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
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> handledSignals{SIGTERM, SIGINT, SIGHUP};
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

sigset_t handledSet() {
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal : handledSignals)
        sigaddset(&handled, signal);
    return handled;
}

QString unwatched() {
    return QStringLiteral("Vantrel could not watch for termination signals: %1")
        .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

// What the watch's thread waits on, all of it its own to close: its pipe,
// which brings a signal's number from the handler or 0 to end the watch; a
// signalfd of the handled signals; and the main thread's pipe, to hand it a
// signal the watch took.
struct Watch {
    int pipe = -1;
    // Readable once a handled signal is sent to the process.
    int sent = -1;
    int wake = -1;

    void close() const {
        for (const int end : {pipe, sent, wake})
            ::close(end);
    }
};

// The number of a signal sent to the process that no thread has taken,
// read from the signalfd; 0 when the handler took it first (its number
// then follows in the pipe).
int takeSignal(const Watch& watch) {
    signalfd_siginfo taken{};
    if (read(watch.sent, &taken, sizeof taken) != sizeof taken) return 0;
    // The main thread's termination runs as if its handler had run.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(watch.wake, &byte, 1);
    return static_cast<int>(taken.ssi_signo);
}

// The watch's thread: it sleeps in one poll without a time-out until a
// signal comes. The kernel wakes every reader of a signalfd as a signal is
// sent to the process, before it picks the thread that is to run the
// handler; that may be a thread held in a call into a file system that does
// not answer, which never runs it, and the signal stays pending: the watch
// takes it then. Set off either way, it ends the process bound later unless
// the process has ended by then; its descriptors then stay open, so a later
// write finds a reader.
void watchForEnd(Watch watch, std::chrono::milliseconds bound) {
    pthread_setname_np(pthread_self(), "quit watch");
    // Taken here only through the signalfd; a write to the main thread's
    // pipe once its reader has gone fails instead of raising SIGPIPE.
    sigset_t blocked = handledSet();
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    int which = 0;
    while (which == 0) {
        std::array<pollfd, 2> ready{{{watch.pipe, POLLIN, 0}, {watch.sent, POLLIN, 0}}};
        const int woken = poll(ready.data(), ready.size(), -1);
        if (woken < 0 && errno == EINTR) continue;
        if (woken > 0 && (ready[1].revents & POLLIN) != 0) {
            which = takeSignal(watch);
            continue;
        }
        char byte = 0;
        // Anything but a signal's number ends the watch: 0, the writing
        // end's close, a failure.
        if (woken < 0 || read(watch.pipe, &byte, 1) != 1 || byte == 0) {
            watch.close();
            return;
        }
        which = byte;
    }
    std::this_thread::sleep_for(bound);
    _exit(128 + which);
}

std::array<int, 2> newPipe(int flags) {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), flags) != 0) throw LabError(unwatched());
    return ends;
}

// The watch for Ending::withinBound over the main thread's pipe, on a
// thread of its own that nobody joins: once set off it outlives its
// TerminationSignals, and ends with the process.
void startWatch(int mainPipe) {
    // Blocking on its reading side, where the watch's thread waits.
    const std::array<int, 2> ends = newPipe(O_CLOEXEC);
    const sigset_t handled = handledSet();
    const Watch watch{.pipe = ends[0],
                      .sent = signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC),
                      .wake = fcntl(mainPipe, F_DUPFD_CLOEXEC, 0)};
    if (watch.sent < 0 || watch.wake < 0) {
        const LabError failure(unwatched());
        watch.close();
        close(ends[1]);
        throw failure;
    }
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    watchEnd = ends[1];
    std::thread(watchForEnd, watch, TerminationSignals::endBound).detach();
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent, Ending ending)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    const std::array<int, 2> ends = newPipe(O_CLOEXEC | O_NONBLOCK);
    if (ending == Ending::withinBound) {
        try {
            startWatch(ends[1]);
        } catch (const LabError&) {
            close(ends[0]);
            close(ends[1]);
            throw;
        }
    }
    readEnd = ends[0];
    writeEnd = ends[1];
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
