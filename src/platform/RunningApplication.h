#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A running process that owns windows or a display connection. A process is
// known by its id together with its start time, so a later process that is
// given the same id is never taken for the one that ended.
struct RunningApplication {
    qint32 processID = 0;
    // When the process started, in clock ticks since boot.
    quint64 startTime = 0;
    // The process's command name, which the kernel cuts to 15 bytes.
    QString name;

    // The process with this id as it runs now; nothing when there is none.
    static std::optional<RunningApplication> forProcess(qint32 processID);
    // This process.
    static RunningApplication current();

    // The file name of the process's executable, whole; the command name
    // when that cannot be read.
    QString executableName() const;

    // Whether this process has ended (its id is gone or now names another process).
    bool isTerminated() const;

    // The same process: id and start time agree.
    friend bool operator==(const RunningApplication& a, const RunningApplication& b) {
        return a.processID == b.processID && a.startTime == b.startTime;
    }
};
