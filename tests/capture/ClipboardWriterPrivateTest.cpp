/*
 * Checks on a private pasteboard that an image copy replaces text written after an earlier image.
 */
#include "capture/ClipboardWriter.h"

#include "platform/Pasteboard.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace {

TEST(ClipboardWriterPrivate, ImageReplacesTextPutThereInTheMeantime) {
    const std::unique_ptr<Pasteboard> pasteboard = Pasteboard::makePrivate();
    ClipboardWriter::copyImage("first png", *pasteboard);
    auto* text = new QMimeData;
    text->setText(QStringLiteral("Newer content"));
    pasteboard->write(text);

    ClipboardWriter::copyImage("second png", *pasteboard);
    EXPECT_EQ(pasteboard->pngData(), QByteArray("second png"));
    EXPECT_FALSE(pasteboard->hasPlainText());
    // The two image copies and the text write between them count once each.
    EXPECT_EQ(pasteboard->changeCount(), 3);
}

} // namespace
