/*
 * Copies from the editor to the real X11 clipboard and reads it back through xclip, a separate
 * program, so the result is what another application would get. Both tests wait until the delegate
 * is no longer busy before they read.
 */
#include "CanvasTestDocuments.h"
#include "DelegateFixture.h"
#include "Xclip.h"

#include "TestSupport.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"

#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(EditorClipboard, CopyOffersOnlyPNGToOtherApplications) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    delegate.session().canvas()->setDocument(CanvasTestDocuments::blank(64, 48, Qt::red));
    delegate.commands.perform(Command::copyImage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.isBusy(); }, TestSupport::stateDeadline));
    EXPECT_TRUE(delegate.session().controls().status->text().endsWith(QStringLiteral(" · Copied")));
    // The whole set is compared, so one more target, such as text, would fail.
    EXPECT_EQ(Xclip::offeredTargets(), QSet<QString>{QStringLiteral("image/png")});
    const QImage pasted = QImage::fromData(Xclip::run({"-selection", "clipboard", "-t", "image/png", "-o"}), "PNG");
    // Stops here on a failed decode, before a pixel is read from an empty image.
    ASSERT_EQ(pasted.size(), QSize(64, 48));
    EXPECT_EQ(pasted.pixelColor(10, 10), QColor(Qt::red));
}

} // namespace

namespace {

TEST(EditorClipboard, ClickedColourIsCopiedAsText) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x1E, 0x90, 0xFF));
    delegate.session().canvas()->setDocument(std::make_shared<CaptureDocument>(image));
    delegate.session().canvas()->setTool(CanvasTool::sample);
    // The point is (12.7, 10.2); the status line names pixel 12, 10, so the fractions are dropped
    // and not rounded up.
    delegate.transfer().sampling().sampleColour({12.7, 40.2 - 30});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.isBusy(); }, TestSupport::stateDeadline));
    EXPECT_EQ(delegate.session().controls().status->text(),
              QStringLiteral("#1E90FF copied · sRGB · pixel 12, 10 · alpha 100%"));
    // Without `-t`, xclip asks for text, so this reads the colour's code.
    EXPECT_EQ(Xclip::run({"-selection", "clipboard", "-o"}), QByteArray("#1E90FF"));
    EXPECT_EQ(fixture.harness.withoutSessions().last().name, QStringLiteral("editor:colour_send"));
}

} // namespace
