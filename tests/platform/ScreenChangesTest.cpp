#include "platform/ScreenChanges.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

TEST(ScreenChanges, OneApplicationWideInstance) { EXPECT_EQ(&ScreenChanges::shared(), &ScreenChanges::shared()); }

TEST(ScreenChanges, ADisplayChangingItsGeometryIsAnnounced) {
    int changes = 0;
    const auto connection = QObject::connect(&ScreenChanges::shared(), &ScreenChanges::changed, [&] { ++changes; });
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    emit screen->geometryChanged(QRect(0, 0, 800, 600));
    EXPECT_EQ(changes, 1);
    ScreenChanges::shared().post();
    EXPECT_EQ(changes, 2);
    QObject::disconnect(connection);
}

} // namespace
