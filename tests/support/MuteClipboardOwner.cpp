#include "MuteClipboardOwner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

MuteClipboardOwner::MuteClipboardOwner() {
    m_process.start(QStringLiteral(MUTE_CLIPBOARD_OWNER_PROGRAM));
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_process.canReadLine(); }, 10000)) << "the owner did not start";
    // This application learns of the new owner through the event loop.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QGuiApplication::clipboard()->ownsClipboard(); }, 10000));
}

MuteClipboardOwner::~MuteClipboardOwner() {
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) m_process.kill();
}
