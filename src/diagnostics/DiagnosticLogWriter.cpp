#include "diagnostics/DiagnosticLogWriter.h"

#include <QPromise>

#include <exception>
#include <memory>

DiagnosticLogWriter::DiagnosticLogWriter(const QString& url, Access access) : m_files{url}, m_access(access) {
    m_queue.setObjectName(QStringLiteral("local.vantrel.mac.diagnostics"));
    m_queue.setMaxThreadCount(1);
    m_queue.setThreadPriority(QThread::LowPriority);
}

DiagnosticLogWriter::~DiagnosticLogWriter() { m_queue.waitForDone(); }

void DiagnosticLogWriter::write(const QByteArray& line) {
    if (m_access == Access::none) return;
    m_queue.start([this, line] {
        try {
            m_files.append(line, QDateTime::currentDateTimeUtc());
        } catch (const std::exception&) {
            m_writeFailed = true;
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
    m_queue.start([this, promise] {
        try {
            promise->addResult(Snapshot{m_files.readEvents(QDateTime::currentDateTimeUtc()), !m_writeFailed});
        } catch (const std::exception&) {
            promise->addResult(Snapshot{{}, false});
        }
        promise->finish();
    });
    return future;
}
