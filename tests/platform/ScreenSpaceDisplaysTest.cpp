#include "platform/ScreenSpace.h"

#include "TestSupport.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// The fixture's two outputs: 1280 x 800 at the origin (primary) and
// 1024 x 768 to its right, both aligned at the top.
TEST(ScreenSpaceOnTwoDisplays, SecondDisplaySitsRightOfThePrimaryWithItsBottomRaised) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    const ScreenSpace space = ScreenSpace::current();
    EXPECT_EQ(space.toModel(QRectF(QGuiApplication::primaryScreen()->geometry())), QRectF(0, 0, 1280, 800));
    const QScreen* second = screens[0] == QGuiApplication::primaryScreen() ? screens[1] : screens[0];
    EXPECT_EQ(space.toModel(QRectF(second->geometry())), QRectF(1280, 32, 1024, 768));
}

} // namespace
