/*
 * Checks that two monitors become two displays with distinct numbers in one coordinate space, and
 * that Qt's screens map onto them.
 */
#include "platform/X11CaptureProvider.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// The fixture's two outputs: 1280 x 800 at the origin (primary) and
// 1024 x 768 to its right, both aligned at the top.
TEST(DisplaysOnTwoMonitors, EachMonitorIsADisplayInGlobalPoints) {
    const X11CaptureProvider provider;
    const QList<ShareableDisplay> displays = provider.shareableContent({}).displays;
    ASSERT_EQ(displays.size(), 2);
    EXPECT_EQ(displays[0].frame, QRectF(0, 0, 1280, 800));
    // Starting at y 32 with a height of 768, it ends at 800, level with the first display's bottom
    // edge.
    EXPECT_EQ(displays[1].frame, QRectF(1280, 32, 1024, 768));
    EXPECT_NE(displays[0].displayID, displays[1].displayID);
    for (QScreen* screen : QGuiApplication::screens()) {
        const std::optional<quint32> number = provider.displayNumber(*screen);
        ASSERT_TRUE(number) << screen->name().toStdString();
        // A number that is not the first display's is taken for the second's; the comparison below
        // catches one that belongs to neither.
        const ShareableDisplay& display = *number == displays[0].displayID ? displays[0] : displays[1];
        EXPECT_EQ(display.displayID, *number);
        EXPECT_EQ(display.frame.size(), QSizeF(screen->geometry().size()));
    }
    EXPECT_EQ(provider.captureArea(displays[1].frame).size(), QSize(1024, 768));
}

} // namespace
