/*
 * Hands the clipboard to a child process that offers given data. The constructor writes each entry
 * to a file in its own temporary folder, passes the child the types with their paths, and waits
 * until this application sees the new offer; the destructor closes the child's input to end it.
 */
#include "OtherClipboardOwner.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

OtherClipboardOwner::OtherClipboardOwner(const QList<std::pair<QString, QByteArray>>& offered) {
    QStringList arguments;
    for (qsizetype i = 0; i < offered.size(); ++i) {
        const QString path = m_folder.filePath(QString::number(i));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(offered[i].second) == offered[i].second.size());
        // The first entry, if its type is text/plain, becomes "text/plain=" and the path of file
        // 0.
        arguments << offered[i].first + u'=' + path;
    }
    m_process.start(QStringLiteral(CLIPBOARD_OWNER_PROGRAM), arguments);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_process.canReadLine(); }, TestSupport::stateDeadline))
        << "the owner did not start";
    // This application learns of the new owner through the event loop.
    const QClipboard& clipboard = *QGuiApplication::clipboard();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (clipboard.ownsClipboard()) return false;
            // Lost ownership alone is not enough: each offered type must be visible too.
            for (const auto& [type, data] : offered)
                if (!clipboard.mimeData()->hasFormat(type)) return false;
            return true;
        },
        TestSupport::stateDeadline));
}

OtherClipboardOwner::~OtherClipboardOwner() {
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(TestSupport::stateDeadline)) m_process.kill();
}
