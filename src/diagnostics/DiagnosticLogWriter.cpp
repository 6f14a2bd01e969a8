#include "diagnostics/DiagnosticLogWriter.h"

#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <thread>

DiagnosticLogWriter::DiagnosticLogWriter(const QString& url, Access access)
    : m_state(std::make_shared<State>(State{{url}})), m_access(access), m_queue(std::make_unique<QThreadPool>()) {
    m_queue->setObjectName(QStringLiteral("local.vantrel.mac.diagnostics"));
    m_queue->setMaxThreadCount(1);
    m_queue->setThreadPriority(QThread::LowPriority);
}

DiagnosticLogWriter::~DiagnosticLogWriter() {
    if (m_queue->waitForDone(int(std::chrono::milliseconds(lastWritesBound).count()))) return;
    // The work holds only the shared state; its thread ends it, and its pool
    // goes after it, without holding the quit (or the static destruction
    // the shared log's writer goes in).
    std::thread([queue = std::shared_ptr<QThreadPool>(m_queue.release())] { queue->waitForDone(); }).detach();
}

void DiagnosticLogWriter::write(const QByteArray& line) {
    if (m_access == Access::none) return;
    m_queue->start([state = m_state, line] {
        try {
            state->files.append(line, QDateTime::currentDateTimeUtc());
        } catch (const std::exception&) {
            state->writeFailed = true;
        }
    });
}

QFuture<DiagnosticLogWriter::Snapshot> DiagnosticLogWriter::snapshot() {
    // A promise rather than QtConcurrent::run, whose future may run the read
    // early on a thread that blocks on it, ahead of the queued writes.
    auto promise = std::make_shared<QPromise<Snapshot>>();
    QFuture<Snapshot> future = promise->future();
    promise->start();
    if (m_access == Access::none) {
        promise->addResult(Snapshot{{}, false});
        promise->finish();
        return future;
    }
    m_queue->start([state = m_state, promise] {
        try {
            promise->addResult(Snapshot{state->files.readEvents(QDateTime::currentDateTimeUtc()), !state->writeFailed});
        } catch (const std::exception&) {
            promise->addResult(Snapshot{{}, false});
        }
        promise->finish();
    });
    return future;
}
