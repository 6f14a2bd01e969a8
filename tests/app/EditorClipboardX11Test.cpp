#include "CanvasTestDocuments.h"
#include "DelegateFixture.h"
#include "Xclip.h"

#include "canvas/CanvasView.h"
#include "settings/ElidedLabel.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(EditorClipboard, CopyOffersOnlyPNGToOtherApplications) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.buildMenus();
    delegate.buildEditorWindow();
    delegate.canvas()->setDocument(CanvasTestDocuments::blank(64, 48, Qt::red));
    delegate.perform(QStringLiteral("copyImage"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.isBusy(); }, 10000));
    EXPECT_TRUE(delegate.controls().status->text().endsWith(QStringLiteral(" · Copied")));
    EXPECT_EQ(Xclip::offeredTargets(), QSet<QString>{QStringLiteral("image/png")});
    const QImage pasted = QImage::fromData(Xclip::run({"-selection", "clipboard", "-t", "image/png", "-o"}), "PNG");
    ASSERT_EQ(pasted.size(), QSize(64, 48));
    EXPECT_EQ(pasted.pixelColor(10, 10), QColor(Qt::red));
}

} // namespace
