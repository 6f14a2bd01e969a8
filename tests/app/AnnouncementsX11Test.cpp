// What a screen reader hears of the application: a listener on the
// accessibility bus of the test's own D-Bus session, as a screen reader
// listens, while the application acknowledges a capture in the tray, shows
// the heads-up panel and refuses a shortcut change in Settings.
#include "CaptureDesk.h"
#include "ScreenReader.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include "hotkeys/ShortcutRecorder.h"
#include "settings/SettingsController.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

const QString announcement = QStringLiteral("object:announcement");
const QString showing = QStringLiteral("object:state-changed:showing");
// The bus's politeness of an announcement.
constexpr int polite = 1;
constexpr int assertive = 2;

struct Announced {
    const char* name;
    // Makes the application announce; returns the text it shows the user.
    std::function<QString(CaptureDesk& desk)> provoke;
    int politeness;
};

QString acknowledgeACopy(CaptureDesk& desk) {
    desk.delegate->preferences().setCaptureOutput(CaptureOutput::clipboard);
    desk.delegate->preferences().setAutoOpen(false);
    desk.captureFull();
    return QStringLiteral("Image copied");
}

QString failASave(CaptureDesk& desk) {
    Preferences& preferences = desk.delegate->preferences();
    preferences.setCaptureOutput(CaptureOutput::both);
    preferences.setAutoOpen(false);
    preferences.setSaveFolder(desk.folder.path());
    EXPECT_TRUE(desk.folder.remove());
    desk.captureFull();
    EXPECT_TRUE(desk.delegate->feedback().isVisible());
    return desk.delegate->feedback().messageLabel()->text();
}

// Records for the area action the full-screen action's own shortcut.
QString refuseAShortcut(CaptureDesk& desk) {
    desk.delegate->shell().showSettings();
    SettingsController& settings = *desk.delegate->shell().settingsController();
    settings.selectPage(SettingsController::shortcuts);
    settings.resetShortcuts();
    EXPECT_EQ(desk.delegate->shortcutManager().bindings(), HotkeyManager::defaultBindings());
    settings.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&settings, TestSupport::stateDeadline));
    auto* area = settings.findChild<ShortcutRecorder*>(
        QStringLiteral("recorder.%1").arg(CaptureAction(CaptureAction::area).rawValue()));
    area->click();
    EXPECT_TRUE(area->isRecording());
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+5")}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !area->isRecording(); }, TestSupport::stateDeadline));
    EXPECT_EQ(desk.delegate->shortcutManager().bindings(), HotkeyManager::defaultBindings()) << "the change was taken";
    EXPECT_TRUE(settings.isActiveWindow()) << "the announcement took the focus";
    return settings.findChild<QLabel*>(QStringLiteral("message"))->text();
}

class AnnouncementsHeard : public testing::TestWithParam<Announced> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(reader.start());
        desk = std::make_unique<CaptureDesk>();
    }

    ScreenReader reader{QStringLiteral(SCREEN_READER_PROGRAM)};
    std::unique_ptr<CaptureDesk> desk;
};

// The text reaches the screen reader twice: as the bus's announcement, with
// its politeness, and as an alert that shows with the text as its name.
TEST_P(AnnouncementsHeard, AsAnAnnouncementAndAnAlert) {
    const QString text = GetParam().provoke(*desk);
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(text.isEmpty());

    const std::optional<ScreenReader::Heard> announced = reader.waitFor(
        [&](const ScreenReader::Heard& event) { return event.type == announcement && event.text == text; });
    ASSERT_TRUE(announced) << "no announcement of " << text.toStdString();
    EXPECT_EQ(announced->detail1, GetParam().politeness);
    EXPECT_EQ(announced->role, QStringLiteral("alert"));
    EXPECT_EQ(announced->name, text);

    // The heads-up panel's own label shows with the same text: only an
    // alert counts.
    const std::optional<ScreenReader::Heard> shown = reader.waitFor([&](const ScreenReader::Heard& event) {
        return event.type == showing && event.detail1 == 1 && event.role == u"alert" && event.name == text;
    });
    ASSERT_TRUE(shown) << "no alert of " << text.toStdString() << " showed";

    // Shown to assistive technologies only: no alert has a window on the
    // display, which could cover anything or take the keyboard focus.
    int alerts = 0;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        const QAccessibleInterface* root = window->accessibleRoot();
        if (!root || root->role() != QAccessible::AlertMessage) continue;
        ++alerts;
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->handle(), nullptr);
    }
    EXPECT_GE(alerts, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, AnnouncementsHeard,
                         testing::Values(Announced{"trayAcknowledgement", acknowledgeACopy, polite},
                                         Announced{"headsUpPanel", failASave, polite},
                                         Announced{"refusedShortcut", refuseAShortcut, assertive}),
                         TestSupport::RowName());

} // namespace
