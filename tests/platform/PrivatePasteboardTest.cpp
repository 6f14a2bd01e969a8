/*
 * Checks pasteboards from makePrivate, which keep their content to themselves, apart from the
 * desktop clipboard. Content goes in as QMimeData through write, each write replaces what was
 * there, and changeCount follows along. A new one starts at zero, so fixed counts can be expected
 * here.
 */
#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QMimeData* textItem(const QString& text) {
    auto* item = new QMimeData;
    item->setText(text);
    return item;
}

QMimeData* pngItem(const QByteArray& png) {
    auto* item = new QMimeData;
    item->setData(QStringLiteral("image/png"), png);
    return item;
}

TEST(PrivatePasteboard, HasAUniqueNameAndStartsEmpty) {
    const std::unique_ptr<Pasteboard> first = Pasteboard::makePrivate();
    const std::unique_ptr<Pasteboard> second = Pasteboard::makePrivate();
    // A fixed prefix and then a UUID in groups of 8, 4, 4, 4 and 12 digits, in capitals and
    // without braces; small letters would not match.
    const QRegularExpression form(
        QStringLiteral("^local\\.vantrel\\.pasteboard\\.[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"));
    EXPECT_TRUE(form.match(first->name()).hasMatch()) << first->name().toStdString();
    EXPECT_NE(first->name(), second->name());
    EXPECT_EQ(first->changeCount(), 0);
    EXPECT_TRUE(first->pngData().isEmpty());
    EXPECT_FALSE(first->hasPlainText());
}

TEST(PrivatePasteboard, HoldsWhatWasWrittenLastAndCountsEachChange) {
    const std::unique_ptr<Pasteboard> pasteboard = Pasteboard::makePrivate();
    EXPECT_TRUE(pasteboard->write(textItem(QStringLiteral("Newer content"))));
    EXPECT_TRUE(pasteboard->hasPlainText());
    EXPECT_TRUE(pasteboard->pngData().isEmpty());

    EXPECT_TRUE(pasteboard->write(pngItem("\x89PNG bytes")));
    EXPECT_EQ(pasteboard->pngData(), QByteArray("\x89PNG bytes"));
    EXPECT_FALSE(pasteboard->hasPlainText());

    EXPECT_TRUE(pasteboard->clear());
    EXPECT_TRUE(pasteboard->pngData().isEmpty());
    EXPECT_FALSE(pasteboard->hasPlainText());
    // Two writes and one clear: emptying the pasteboard counts as a change as well.
    EXPECT_EQ(pasteboard->changeCount(), 3);
}

TEST(PrivatePasteboard, NeverTouchesTheDesktopClipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("the user's text"));
    const qint64 generalCount = Pasteboard::general().changeCount();
    {
        // The inner scope ends the private pasteboard before the checks, so its destruction must
        // leave the desktop clipboard alone too.
        const std::unique_ptr<Pasteboard> pasteboard = Pasteboard::makePrivate();
        pasteboard->write(pngItem("png"));
        pasteboard->clear();
    }
    EXPECT_EQ(clipboard->text(), QStringLiteral("the user's text"));
    EXPECT_EQ(Pasteboard::general().changeCount(), generalCount);
    EXPECT_EQ(Pasteboard::general().name(), QStringLiteral("CLIPBOARD"));
}

} // namespace
