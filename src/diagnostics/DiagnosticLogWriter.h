#pragma once

#include "diagnostics/DiagnosticLogFiles.h"

#include <QByteArray>
#include <QFuture>
#include <QStringList>
#include <QThreadPool>

// The one serial writer and reader of the timing log's files: every file
// operation runs, in call order, on its own low-priority thread, so the main
// thread never waits for the disk when it logs.
class DiagnosticLogWriter {
public:
    struct Snapshot {
        QStringList events;
        // False when this read failed or any earlier write of the run failed.
        bool complete;
    };

    // Whether the writer may use its files: not when something that is not
    // a timing log is where they go. One that may not touches nothing, and
    // every snapshot it gives is empty and incomplete.
    enum class Access { files, none };

    // Touches no file.
    explicit DiagnosticLogWriter(const QString& url, Access access = Access::files);
    // Waits for the work already queued.
    ~DiagnosticLogWriter();

    const DiagnosticLogFiles& files() const { return m_files; }

    // Queues the append of one line (ending in its line feed) and returns at
    // once; a failure only marks the log incomplete for the rest of the run.
    void write(const QByteArray& line);

    // The rows read back once every write requested before it is done.
    QFuture<Snapshot> snapshot();

private:
    const DiagnosticLogFiles m_files;
    const Access m_access;
    // Touched only on m_queue.
    bool m_writeFailed = false;
    // Last, so it is destroyed, and so drained, before what its work uses.
    QThreadPool m_queue;
};
