/*
 * Runs the clipboard owner as a child process and counts its transfers and chunks from the lines
 * it prints, which are read only when a count is asked for.
 */
#include "SlowClipboardOwner.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

SlowClipboardOwner::SlowClipboardOwner(const QByteArray& target, int chunk, std::chrono::milliseconds interval) {
    m_process.start(QStringLiteral(XCB_CLIPBOARD_OWNER_PROGRAM),
                    {QStringLiteral("slow"), QString::fromLatin1(target), QString::number(chunk),
                     QString::number(interval.count())});
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_process.canReadLine(); }, TestSupport::stateDeadline))
        << "the owner did not start";
    EXPECT_EQ(m_process.readLine(), QByteArray("ready\n"));
    // This application learns of the new owner through the event loop.
    EXPECT_TRUE(
        QTest::qWaitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }, TestSupport::stateDeadline));
}

SlowClipboardOwner::~SlowClipboardOwner() {
    // The owner sees the end of its standard input; if it still runs at the deadline, it is
    // killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(TestSupport::stateDeadline)) m_process.kill();
}

int SlowClipboardOwner::transfersStarted() {
    readReports();
    return m_started;
}

int SlowClipboardOwner::chunksSent() {
    readReports();
    return m_sent;
}

void SlowClipboardOwner::readReports() {
    // QProcess takes in output as events are handled, so a caller polling the counts must keep the
    // event loop running. A half-arrived line stays buffered for the next call.
    while (m_process.canReadLine()) {
        const QByteArray line = m_process.readLine();
        // readLine keeps the newline, hence its place in the comparison: "sending", "sent", "sent"
        // add one transfer and two chunks.
        if (line == "sending\n") ++m_started;
        if (line == "sent\n") ++m_sent;
    }
}
