#pragma once

#include "diagnostics/DiagnosticLogFiles.h"

#include <QByteArray>
#include <QFuture>
#include <QStringList>

#include <chrono>
#include <memory>

class QThreadPool;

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

    // How long the writer's end waits for the work already queued: a file
    // system that does not answer must not hold the quit.
    static constexpr std::chrono::seconds lastWritesBound{2};

    // Touches no file.
    explicit DiagnosticLogWriter(const QString& url, Access access = Access::files);
    // Waits for the work already queued, lastWritesBound at most; work still
    // queued then is left to end on its own thread, which nobody waits for.
    ~DiagnosticLogWriter();

    DiagnosticLogWriter(const DiagnosticLogWriter&) = delete;
    DiagnosticLogWriter& operator=(const DiagnosticLogWriter&) = delete;

    const DiagnosticLogFiles& files() const { return m_state->files; }

    // Queues the append of one line (ending in its line feed) and returns at
    // once; a failure only marks the log incomplete for the rest of the run.
    void write(const QByteArray& line);

    // The rows read back once every write requested before it is done.
    QFuture<Snapshot> snapshot();

private:
    // What the queued work uses, which it holds: it may outlive the writer.
    struct State {
        const DiagnosticLogFiles files;
        // Touched only on the queue's thread.
        bool writeFailed = false;
    };

    const std::shared_ptr<State> m_state;
    const Access m_access;
    std::unique_ptr<QThreadPool> m_queue;
};
