/*
 * Checks clipboard writes from the outside, with xclip as the other program that reads or takes
 * the selection. The pasteboard's change count ties the tests together: an image copy goes ahead
 * whatever happened before, while a colour copy needs the count it was sampled at to be current
 * still.
 */
#include "capture/ClipboardWriter.h"

#include "document/CategorizedOperationError.h"
#include "platform/Pasteboard.h"

#include "TestSupport.h"
#include "Xclip.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Encodes a small plain image in memory, which gives the tests a real PNG to compare byte for
// byte. A failed encode would leave the array empty.
QByteArray pngBytes() {
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 120, 220));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

TEST(ClipboardWriter, CopyImageOffersOnlyPngWithTheSameBytesAndCountsOnce) {
    Pasteboard& pasteboard = Pasteboard::general();
    const QByteArray png = pngBytes();
    ASSERT_FALSE(png.isEmpty());
    const qint64 before = pasteboard.changeCount();
    ClipboardWriter::copyImage(png, pasteboard);
    EXPECT_EQ(pasteboard.changeCount(), before + 1);

    EXPECT_EQ(Xclip::offeredTargets(), QSet<QString>{QStringLiteral("image/png")});
    EXPECT_EQ(Xclip::run({"-selection", "clipboard", "-t", "image/png", "-o"}), png);
    // The event loop has run since the write; its notifications did not count it again.
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
}

TEST(ClipboardWriter, CopyImageReplacesWhatAnotherProgramPutThere) {
    Pasteboard& pasteboard = Pasteboard::general();
    QProcess other;
    // With -quiet xclip stays in the foreground, so this process itself holds the selection and
    // its end can be watched.
    other.start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard", "-i"});
    other.write("newer text");
    // xclip reads its input to the end before it offers it, so the channel has to be closed.
    other.closeWriteChannel();
    const qint64 before = pasteboard.changeCount();
    // The other program takes the selection in its own time. Without this wait its text could
    // arrive after the image and replace it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, TestSupport::stateDeadline));

    const QByteArray png = pngBytes();
    ClipboardWriter::copyImage(png, pasteboard);
    EXPECT_EQ(Xclip::offeredTargets(), QSet<QString>{QStringLiteral("image/png")});
    EXPECT_EQ(Xclip::run({"-selection", "clipboard", "-t", "image/png", "-o"}), png);
    // Losing the selection ends that xclip.
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.state() == QProcess::NotRunning; }, TestSupport::stateDeadline));
}

TEST(ClipboardWriter, CopyColourWritesTextWhileTheClipboardIsUnchanged) {
    Pasteboard& pasteboard = Pasteboard::general();
    const qint64 sampled = pasteboard.changeCount();
    ClipboardWriter::copyColour(QStringLiteral("#12AB34"), pasteboard, sampled);
    EXPECT_EQ(pasteboard.changeCount(), sampled + 1);
    EXPECT_EQ(Xclip::run({"-selection", "clipboard", "-o"}), QByteArray("#12AB34"));
    EXPECT_FALSE(Xclip::offeredTargets().contains(QStringLiteral("image/png")));
    EXPECT_EQ(pasteboard.changeCount(), sampled + 1);
}

TEST(ClipboardWriter, CopyColourAfterAnotherProgramWroteKeepsItsTextAndSaysSo) {
    Pasteboard& pasteboard = Pasteboard::general();
    const qint64 sampled = pasteboard.changeCount();
    QProcess other;
    other.start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard", "-i"});
    other.write("their text");
    other.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() != sampled; }, TestSupport::stateDeadline));

    try {
        ClipboardWriter::copyColour(QStringLiteral("#FF0000"), pasteboard, sampled);
        // Reached only if copyColour returns without throwing.
        ADD_FAILURE() << "the changed clipboard was overwritten";
    } catch (const CategorizedOperationError& error) {
        EXPECT_EQ(error.category(), CategorizedOperationError::Category::clipboardChanged);
        EXPECT_EQ(error.message(), QStringLiteral("The clipboard changed while sampling. Your newer clipboard content "
                                                  "was kept; click the pixel again to copy its colour."));
    }
    EXPECT_EQ(Xclip::run({"-selection", "clipboard", "-o"}), QByteArray("their text"));
    // Nothing has taken the selection from this xclip, so it would go on serving it; it has to be
    // ended here.
    other.kill();
    other.waitForFinished();
}

} // namespace
