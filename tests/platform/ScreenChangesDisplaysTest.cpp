#include "platform/ScreenChanges.h"

#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(ScreenChangesOnTwoMonitors, MovingAMonitorIsAChange) {
    QSignalSpy changed(&ScreenChanges::shared(), &ScreenChanges::changed);
    QProcess::execute("xrandr", {"--output", "DUMMY1", "--pos", "1280x100"});
    EXPECT_TRUE(changed.wait(10000));
    changed.clear();
    QProcess::execute("xrandr", {"--output", "DUMMY1", "--pos", "1280x0"});
    EXPECT_TRUE(changed.wait(10000));
}

} // namespace
