#pragma once

#include "BenchAwait.h"
#include "BenchFailure.h"

#include <QProcess>

#include <chrono>

#include <csignal>

#include <sys/prctl.h>

// A program a benchmark starts, ended when its owner goes: asked to end
// (SIGTERM, which lets Xvfb take its lock file away), then killed, each time
// waited for within a bound. Should the benchmark die without its
// destructors (a signal, an abort), the kernel sends the SIGTERM.
class OwnedProcess : public QProcess {
public:
    OwnedProcess() {
        setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }
    OwnedProcess(const OwnedProcess&) = delete;
    OwnedProcess& operator=(const OwnedProcess&) = delete;
    ~OwnedProcess() override { end(); }

    // Starts program and gives the first line it writes, its ready line;
    // throws BenchFailure when it ends, or stays silent for bound, first.
    QString startUntilReady(const QString& program, const QStringList& arguments, std::chrono::milliseconds bound) {
        start(program, arguments);
        BenchAwait::waitUntil([this] { return canReadLine() || state() == NotRunning; }, bound,
                              QStringLiteral("the ready line of ") + program);
        if (!canReadLine()) throw BenchFailure(program + QStringLiteral(" ended before its ready line"));
        return QString::fromUtf8(readLine());
    }

    void end() {
        if (state() == NotRunning) return;
        terminate();
        if (waitForFinished(endBound)) return;
        kill();
        waitForFinished(endBound);
    }

private:
    static constexpr int endBound = 5000;
};
