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
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(TestSupport::stateDeadline)) m_process.kill();
}

int SlowClipboardOwner::transfersStarted() {
    while (m_process.canReadLine())
        if (m_process.readLine() == "sending\n") ++m_started;
    return m_started;
}
