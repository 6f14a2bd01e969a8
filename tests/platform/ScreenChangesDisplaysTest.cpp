#include "platform/ScreenChanges.h"

#include "Programs.h"
#include "TestSupport.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <xcb/randr.h>

namespace {

// Sees the X server's notice that an output property changed. Installed
// after the application's filters, it is asked first, so once it has seen a
// notice every notice before it has been handled too.
class PropertyNotices : public QAbstractNativeEventFilter {
public:
    PropertyNotices() {
        const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        m_randrEvents = xcb_get_extension_data(x11->connection(), &xcb_randr_id)->first_event;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PropertyNotices() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    int seen = 0;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<xcb_randr_notify_event_t*>(message);
        if ((event->response_type & 0x7f) == m_randrEvents + XCB_RANDR_NOTIFY &&
            event->subCode == XCB_RANDR_NOTIFY_OUTPUT_PROPERTY)
            ++seen;
        return false;
    }

    int m_randrEvents = 0;
};

testing::AssertionResult xrandr(const QStringList& arguments) {
    return TestSupport::runProgram(QStringLiteral("xrandr"), arguments);
}

// Sets an output property to the value it has: a notice that changes no
// display. Returns once this process has handled it and every notice before.
bool settleWithAPropertyNotice() {
    PropertyNotices notices;
    return xrandr({"--output", "DUMMY1", "--set", "non-desktop", "0"}) &&
           QTest::qWaitFor([&] { return notices.seen > 0; }, TestSupport::stateDeadline);
}

TEST(ScreenChangesOnTwoMonitors, AnOutputPropertyChangeIsNoChange) {
    ASSERT_TRUE(settleWithAPropertyNotice());
    const DisplayLayout before = ScreenChanges::shared().layout();
    QSignalSpy changed(&ScreenChanges::shared(), &ScreenChanges::changed);
    ASSERT_TRUE(settleWithAPropertyNotice());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(ScreenChanges::shared().layout(), before);
}

// The fixture's second output: 1024 x 768 at (1280, 0).
struct ChangeRow {
    std::string name;
    QStringList change;
    QRect changed;
    QStringList restore;
};

class ScreenChangesOnTwoMonitorsTest : public testing::TestWithParam<ChangeRow> {};

TEST_P(ScreenChangesOnTwoMonitorsTest, ARealChangeIsAnnouncedOnceAndSoIsItsUndoing) {
    const ChangeRow& row = GetParam();
    // Listing the outputs makes the server probe them, so that the dummy
    // output knows all its modes.
    ASSERT_TRUE(xrandr({"--query"}));
    ASSERT_TRUE(settleWithAPropertyNotice());
    QSignalSpy changed(&ScreenChanges::shared(), &ScreenChanges::changed);

    ASSERT_TRUE(xrandr(QStringList{"--output", "DUMMY1"} + row.change));
    ASSERT_TRUE(settleWithAPropertyNotice());
    EXPECT_EQ(changed.count(), 1);
    const DisplayLayout layout = ScreenChanges::shared().layout();
    ASSERT_EQ(layout.size(), 2);
    EXPECT_EQ(layout[1].pixels, row.changed);

    ASSERT_TRUE(xrandr(QStringList{"--output", "DUMMY1"} + row.restore));
    ASSERT_TRUE(settleWithAPropertyNotice());
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(ScreenChanges::shared().layout()[1].pixels, QRect(1280, 0, 1024, 768));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ScreenChangesOnTwoMonitorsTest,
    testing::Values(ChangeRow{"move", {"--pos", "1280x100"}, {1280, 100, 1024, 768}, {"--pos", "1280x0"}},
                    ChangeRow{"resize", {"--mode", "800x600"}, {1280, 0, 800, 600}, {"--mode", "vantrel-second"}}),
    TestSupport::RowName());

} // namespace
