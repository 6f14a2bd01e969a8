#include "DelegateFixture.h"

#include "OtherClient.h"
#include "Programs.h"
#include "SyntheticComposer.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "hotkeys/HotkeyManager.h"

#include <QLabel>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

constexpr uint16_t controlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;
// X keycodes of the digit keys 5 and 6 and of C.
constexpr uint8_t key5 = 14, key6 = 15, keyC = 54;

const QString inactive = QStringLiteral(" Global shortcuts are inactive; use the menu or Settings.");

void typeKeys(const QStringList& arguments) { ASSERT_TRUE(TestSupport::xdotool(arguments)); }

// The process id of the window the window manager calls active, or 0.
qint64 activeWindowProcess() {
    QProcess xdotool;
    xdotool.start(u"xdotool"_qs, {u"getactivewindow"_qs, u"getwindowpid"_qs});
    xdotool.waitForFinished(TestSupport::stateDeadline);
    return xdotool.readAllStandardOutput().trimmed().toLongLong();
}

// The clipboard's text, as another client reads it; empty while it has none.
QByteArray clipboardText() {
    QProcess xclip;
    xclip.start(u"xclip"_qs, {u"-selection"_qs, u"clipboard"_qs, u"-o"_qs});
    xclip.waitForFinished(TestSupport::stateDeadline);
    return xclip.exitCode() == 0 ? xclip.readAllStandardOutput() : QByteArray();
}

// A whole start of the application that registers its hot keys with the
// X server, as a launch does.
struct Launch : DelegateFixture {
    Launch() : DelegateFixture(true) {}
    ~Launch() { delegate->shutdown(); }

    QString status() const { return delegate->session().controls().status->text(); }
    QString panel() const { return delegate->feedback().messageLabel()->text(); }
};

// Another application holds Full screen's key: the launch names the
// shortcut, the key stays with that application and none of ours is held.
TEST(HotkeyLaunch, AShortcutHeldByAnotherApplicationIsNamedAndStaysWithIt) {
    OtherClient holder;
    ASSERT_EQ(holder.hold(key5, controlShift), 0);
    Launch launch;
    launch.delegate->shell().start();
    const QString sentence =
        u"Full screen: Ctrl+Shift+5 is already used by another application. Choose a different shortcut."_qs + inactive;
    EXPECT_EQ(launch.delegate->shortcutManager().errorMessage(), sentence);
    EXPECT_EQ(launch.status(), sentence);
    EXPECT_TRUE(launch.delegate->feedback().isVisible());
    EXPECT_EQ(launch.panel(), sentence);
    typeKeys({u"key"_qs, u"ctrl+shift+5"_qs});
    EXPECT_TRUE(QTest::qWaitFor([&] { return holder.receivedPress(key5); }, TestSupport::stateDeadline));
    EXPECT_EQ(OtherClient().grab(key6, controlShift), 0);
}

// A stored table binding Area to Ctrl+C is kept but not registered; the
// launch says why, naming the action and the key, and Ctrl+C still copies in
// another application.
TEST(HotkeyLaunch, AStoredTableOnCtrlCIsReportedAndCtrlCStillCopiesElsewhere) {
    Launch launch;
    const QByteArray table(R"({"1":{"keyCode":23,"modifiers":4608,"character":"5"},)"
                           R"("2":{"keyCode":8,"modifiers":4096,"character":"c"}})");
    launch.harness.defaults->set(u"shortcutsV2"_qs, table);
    launch.delegate->shell().start();
    const QString sentence =
        u"Area: Ctrl+C is a standard editing/app shortcut. Add another modifier or choose another key."_qs + inactive;
    EXPECT_EQ(launch.status(), sentence);
    EXPECT_EQ(launch.panel(), sentence);
    EXPECT_EQ(launch.harness.defaults->data(u"shortcutsV2"_qs), table);
    EXPECT_EQ(OtherClient().grab(keyC, XCB_MOD_MASK_CONTROL), 0);

    SyntheticComposer composer(QStringLiteral(COMPOSER_PROGRAM), {});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return composer.hasLine(u"ready"_qs) && activeWindowProcess() == composer.processID(); },
                        TestSupport::stateDeadline));
    const QString text = QStringLiteral("copied elsewhere");
    typeKeys({u"type"_qs, text});
    typeKeys({u"key"_qs, u"ctrl+a"_qs, u"ctrl+c"_qs});
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return composer.hasLine(u"key press C Control"_qs); }, TestSupport::stateDeadline));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardText() == text.toUtf8(); }, TestSupport::stateDeadline));
}

} // namespace
