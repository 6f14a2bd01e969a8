/*
 * Runs the mute owner as a child process. The constructor waits for its first line of output, then
 * for this application to see that the clipboard has changed hands; the destructor ends the child
 * by closing its standard input.
 */
#include "MuteClipboardOwner.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

MuteClipboardOwner::MuteClipboardOwner(const QByteArray& offered) {
    m_process.start(QStringLiteral(XCB_CLIPBOARD_OWNER_PROGRAM),
                    offered.isEmpty() ? QStringList()
                                      : QStringList{QStringLiteral("offer"), QString::fromLatin1(offered)});
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_process.canReadLine(); }, TestSupport::stateDeadline))
        << "the owner did not start";
    // This application learns of the new owner through the event loop.
    EXPECT_TRUE(
        QTest::qWaitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }, TestSupport::stateDeadline));
}

MuteClipboardOwner::~MuteClipboardOwner() {
    m_process.closeWriteChannel();
    // Killed only if it outlasts the deadline after its input has closed.
    if (!m_process.waitForFinished(TestSupport::stateDeadline)) m_process.kill();
}
