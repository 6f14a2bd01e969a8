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
    // The process's command name.
    QString name;

    // The process with this id as it runs now; nothing when there is none.
    static std::optional<RunningApplication> forProcess(qint32 processID);
    // This process.
    static RunningApplication current();

    // Whether this process has ended (its id is gone or now names another process).
    bool isTerminated() const;

    // The same process: id and start time agree.
    friend bool operator==(const RunningApplication& a, const RunningApplication& b) {
        return a.processID == b.processID && a.startTime == b.startTime;
    }
};
