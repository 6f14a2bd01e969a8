#include "app/TerminationSignals.h"

#include "document/LabError.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> handledSignals{SIGTERM, SIGINT, SIGHUP};
// Written only by the constructor and destructor, read by the handler.
volatile sig_atomic_t writeEnd = -1;
int readEnd = -1;

void handleSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing else may be done here.
    [[maybe_unused]] const ssize_t written = write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    std::array<int, 2> ends{};
    if (pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        throw LabError(QStringLiteral("Vantrel could not watch for termination signals: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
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
}

void TerminationSignals::readSignal() {
    std::array<char, 64> bytes{};
    while (read(readEnd, bytes.data(), bytes.size()) > 0) {
    }
    if (m_onSignal) m_onSignal();
}
