/*
 * Checks the shared display layout against Qt's own screens where no X server is involved, and
 * when the changed signal is raised. A notice from Qt that leaves the layout as it was stays
 * silent, while post() raises the signal regardless.
 */
#include "platform/ScreenChanges.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

TEST(ScreenChanges, OneApplicationWideInstance) { EXPECT_EQ(&ScreenChanges::shared(), &ScreenChanges::shared()); }

TEST(ScreenChanges, TheLayoutIsQtsScreensInPixelsWithoutX) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const DisplayLayout layout = ScreenChanges::shared().layout();
    ASSERT_EQ(layout.size(), QGuiApplication::screens().size());
    EXPECT_EQ(layout.first().points(), screen->geometry());
    EXPECT_EQ(layout.first().scale, screen->devicePixelRatio());
}

TEST(ScreenChanges, ANoticeThatChangesNoDisplayRaisesNothingAndPostAlwaysRaises) {
    int changes = 0;
    const auto connection = QObject::connect(&ScreenChanges::shared(), &ScreenChanges::changed, [&] { ++changes; });
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Emitted by hand with the values the screen already has, so listeners are notified though
    // nothing differs.
    emit screen->geometryChanged(screen->geometry());
    emit screen->logicalDotsPerInchChanged(screen->logicalDotsPerInch());
    EXPECT_EQ(changes, 0);
    ScreenChanges::shared().post();
    EXPECT_EQ(changes, 1);
    // The lambda refers to a local counter and the shared instance outlives this test, so the
    // connection must not remain.
    QObject::disconnect(connection);
}

} // namespace
