// What a screen reader hears of the application: a listener on the
// accessibility bus of the test's own D-Bus session, as a screen reader
// listens, while the application acknowledges a capture in the tray (with
// the editor opening after it, as it does by default, and without), shows
// the heads-up panel, refuses a shortcut change in Settings, says at start
// that a shortcut is taken, opens the area selection and runs Smart Capture.
#include "AwaitTask.h"
#include "CaptureDesk.h"
#include "ScreenReader.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include "OtherClient.h"
#include "Programs.h"
#include "app/smartcapture/SmartCaptureController.h"
#include "cropcanvas/CropCanvas.h"
#include "hotkeys/ShortcutRecorder.h"
#include "platform/Announcer.h"
#include "settings/SettingsController.h"
#include "smartcapture/SpikeError.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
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

// The settings as a new user has them: the copy goes to the clipboard and
// the editor opens after it.
QString acknowledgeACopyAsTheEditorOpens(CaptureDesk& desk) {
    EXPECT_TRUE(desk.delegate->preferences().autoOpen());
    EXPECT_EQ(desk.captureFull().kind, CaptureOutcome::delivered);
    EXPECT_TRUE(desk.delegate->session().editor()->isVisible());
    return QStringLiteral("Image copied");
}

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
    EXPECT_TRUE(TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+5")}));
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
                                         Announced{"trayAcknowledgementWithTheEditor", acknowledgeACopyAsTheEditorOpens,
                                                   polite},
                                         Announced{"headsUpPanel", failASave, polite},
                                         Announced{"refusedShortcut", refuseAShortcut, assertive}),
                         TestSupport::RowName());

// The first event heard of this kind whose source has that name.
std::optional<ScreenReader::Heard> heardNamed(ScreenReader& reader, const QString& type, const QString& name) {
    return reader.waitFor([&](const ScreenReader::Heard& event) {
        return event.type == type && event.detail1 == 1 && event.name == name;
    });
}

// A start whose shortcut another application holds says so in the panel,
// and the screen reader hears it too, though the sentence is made before
// Qt's accessibility bridge is up.
TEST(StartAnnouncement, ATakenShortcutIsHeard) {
    OtherClient holder;
    // Ctrl+Shift+5, Full screen's default: the X keycode of "5".
    ASSERT_EQ(holder.hold(14, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT), 0);
    ScreenReader reader{QStringLiteral(SCREEN_READER_PROGRAM)};
    ASSERT_NO_FATAL_FAILURE(reader.start());
    QProcess application;
    application.setProcessChannelMode(QProcess::ForwardedChannels);
    application.start(QStringLiteral(VANTREL_PATH), {});
    const auto stop = qScopeGuard([&] {
        application.terminate();
        application.waitForFinished(TestSupport::stateDeadline);
    });
    const QString sentence = QStringLiteral("Full screen: Ctrl+Shift+5 is already used by another application. Choose "
                                            "a different shortcut. Global shortcuts are inactive; use the menu or "
                                            "Settings.");
    const std::optional<ScreenReader::Heard> announced = reader.waitFor(
        [&](const ScreenReader::Heard& event) { return event.type == announcement && event.text == sentence; });
    ASSERT_TRUE(announced) << "no announcement of the taken shortcut";
    EXPECT_EQ(announced->detail1, polite);
    EXPECT_EQ(announced->role, QStringLiteral("alert"));
    EXPECT_EQ(announced->name, sentence);
    EXPECT_TRUE(heardNamed(reader, showing, sentence)) << "no alert of the taken shortcut showed";
}

// The area selection's overlay takes the keyboard: the screen reader reads
// what to do, and Escape then cancels as it says.
TEST(AreaOverlay, SaysWhatToDoAsItTakesTheKeyboard) {
    ScreenReader reader{QStringLiteral(SCREEN_READER_PROGRAM)};
    ASSERT_NO_FATAL_FAILURE(reader.start());
    CaptureDesk desk;
    QCoro::Task<CaptureOutcome> task = desk.delegate->capturing().workflow().capture({CaptureMode::area, {}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.delegate->capturing().selecting(); }, TestSupport::stateDeadline));
    const QString instructions =
        QStringLiteral("Area capture: drag across the area to capture. Hold Shift for guides. Press Escape to cancel.");
    EXPECT_TRUE(heardNamed(reader, QStringLiteral("object:state-changed:focused"), instructions))
        << "the overlay took the keyboard without saying what to do";
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_EQ(TestSupport::awaitTask(std::move(task)).kind, CaptureOutcome::cancelled);
}

QCoro::Task<AXSnapshot> noTree(const QObject*, WindowSource, AXReader::Progress) {
    throw SpikeError(QStringLiteral("No matching accessible window was found."));
    co_return AXSnapshot();
}

QCoro::Task<QImage> frozenImage(WindowSource source) {
    QImage image(source.bounds.toQRectF().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    co_return image;
}

QCoro::Task<> unmoved(WindowSource) { co_return; }

// Smart Capture's status line is spoken, politely, as it changes: when the
// proposals are in, and once a drag over the frozen window rests.
TEST(SmartCaptureStatus, IsSpokenPolitelyAsItChanges) {
    ScreenReader reader{QStringLiteral(SCREEN_READER_PROGRAM)};
    ASSERT_NO_FATAL_FAILURE(reader.start());
    SmartCaptureController controller(
        {
            .readTree = noTree,
            .freeze = frozenImage,
            .checkUnmoved = unmoved,
            .requestAccessibility = [](const std::function<void(const QString&)>&) {},
            .announcer = &Announcer::system(),
        },
        [](const std::optional<SmartCaptureResult>&) {});
    controller.start({0, 0, QStringLiteral("Fixture"), CropRect{100, 100, 400, 300}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.window()->isActiveWindow() && !controller.readingTree(); },
                                TestSupport::stateDeadline));
    const std::optional<ScreenReader::Heard> proposals = reader.waitFor([&](const ScreenReader::Heard& event) {
        return event.type == announcement && event.text == SmartCaptureController::noCandidatesStatus;
    });
    ASSERT_TRUE(proposals) << "the status line's sentence was not heard";
    EXPECT_EQ(proposals->detail1, polite);

    const CropCanvas& canvas = *controller.canvas();
    const QPoint from = canvas.mapToGlobal(canvas.rect().center() - QPoint(60, 40));
    const QPoint to = canvas.mapToGlobal(canvas.rect().center() + QPoint(60, 40));
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                                      QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                                      QString::number(to.x() - 30), QString::number(to.y() - 20),
                                      QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
                                      QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.status()->text().contains(u" px · Exact selection"); },
                                TestSupport::stateDeadline));
    const QString settled = controller.status()->text();
    const std::optional<ScreenReader::Heard> selection = reader.waitFor(
        [&](const ScreenReader::Heard& event) { return event.type == announcement && event.text == settled; });
    ASSERT_TRUE(selection) << "the selection's status line was not heard: " << settled.toStdString();
    EXPECT_EQ(selection->detail1, polite);
    controller.cancelCapture();
}

} // namespace
