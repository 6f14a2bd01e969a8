/*
 * Checks image and colour copies on the general pasteboard through Qt's own clipboard object. The
 * steps share one running change count, so their order matters: each expected count builds on the
 * writes before it.
 */
#include "capture/ClipboardWriter.h"

#include "document/CategorizedOperationError.h"
#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// Without an X server the clipboard lives in this process.
TEST(ClipboardWriterInProcess, CopiesOnePngItemAndGuardsColoursByTheChangeCount) {
    Pasteboard& pasteboard = Pasteboard::general();
    const qint64 before = pasteboard.changeCount();
    ClipboardWriter::copyImage("png bytes", pasteboard);
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    const QMimeData* item = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->formats(), QStringList{QStringLiteral("image/png")});
    EXPECT_EQ(item->data(QStringLiteral("image/png")), QByteArray("png bytes"));

    // The image copy moved the count to before + 1, so a colour sampled at before is refused and
    // the PNG stays. The next call passes the current count, is accepted, and brings it to before
    // + 2.
    EXPECT_THROW(ClipboardWriter::copyColour(QStringLiteral("#000000"), pasteboard, before), CategorizedOperationError);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{QStringLiteral("image/png")});
    ClipboardWriter::copyColour(QStringLiteral("#0A0B0C"), pasteboard, before + 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("#0A0B0C"));
    EXPECT_EQ(pasteboard.changeCount(), before + 2);
}

} // namespace
