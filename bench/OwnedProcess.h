#pragma once

#include <QProcess>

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
