#include "app/modes/PasteRehearsal.h"

#include "AccessibilityOn.h"
#include "OtherClient.h"
#include "Programs.h"
#include "SyntheticComposer.h"
#include "TestSupport.h"
#include "UnwritableSettings.h"
#include "X11TestWindows.h"
#include "analytics/Analytics.h"
#include "app/AppDelegate.h"
#include "capture/AreaSelectionSession.h"
#include "capture/SelectionView.h"
#include "capture/SelectionWindow.h"
#include "diagnostics/Metrics.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/DefaultsStore.h"
#include "platform/DesktopFocusService.h"
#include "platform/X11CaptureProvider.h"
#include "settings/Preferences.h"
#include "settings/SettingsNavigationController.h"
#include "settings/SettingsPageView.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace {

using namespace std::chrono_literals;

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

const QString suiteName = QStringLiteral("local.vantrel.paste.check");

// ⌃⌥0 for the full screen (14) and Ctrl+Alt+9 for an area (24), each pasted back.
const Bindings testShortcuts{
    {CaptureAction::fullPaste, {29, 0x1800, QStringLiteral("0")}},
    {CaptureAction::areaPaste, {25, 0x1800, QStringLiteral("9")}},
};

// The rehearsal run as the launch sets it up, in this process.
struct Rehearsal {
    Rehearsal() : suite(PasteRehearsal::preparedSuite()) {}
    ~Rehearsal() {
        if (delegate) delegate->shutdown();
    }

    // With accessibility on, as anyone has it who pastes.
    void start() {
        ASSERT_TRUE(switchAccessibilityOn());
        delegate =
            std::make_unique<AppDelegate>(AppDelegate::Services{.provider = std::make_unique<X11CaptureProvider>(),
                                                                .defaults = suite,
                                                                .registerGlobally = true,
                                                                .analytics = &Analytics::shared(),
                                                                .pasteRehearsal = true});
        PasteRehearsal::start(*delegate);
    }

    SettingsController& settings() const { return *delegate->shell().settingsController(); }
    // The first view of the first Settings page's content.
    QWidget* firstView() const {
        const auto* page = dynamic_cast<SettingsPageView*>(settings().navigation()->pages()->widget(0));
        if (!page) return nullptr;
        QLayoutItem* first = page->scrollArea()->widget()->layout()->itemAt(0);
        return first ? first->widget() : nullptr;
    }
    QPushButton* button() const { return qobject_cast<QPushButton*>(firstView()); }
    // Whether the Settings window, shown last, is active and in front: none of
    // the run's windows will take the front from another application after.
    bool settingsInFront(FocusService& focus) const {
        const std::optional<DesktopWindow> front = focus.frontmostWindow();
        return settings().isActiveWindow() && front && front->window == settings().winId();
    }
    QString messageLine() const { return settings().findChild<QLabel*>(QStringLiteral("message"))->text(); }
    QString status() const { return delegate->session().controls().status->text(); }

    std::shared_ptr<DefaultsStore> suite;
    std::unique_ptr<AppDelegate> delegate;
};

// What the run's suite holds on disk.
std::optional<Bindings> storedShortcuts() {
    const std::optional<QByteArray> table = DefaultsStore::fromFile(suiteName)->data(QStringLiteral("shortcutsV2"));
    return table ? decodeBindings(*table) : std::nullopt;
}

TEST(PasteRehearsal, EveryRunStartsWithExactlyTheTwoTestShortcutsAndTheButton) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Whatever an earlier run or someone else left in the suite.
        const std::shared_ptr<DefaultsStore> left = DefaultsStore::suite(suiteName);
        HotkeyManager(left, false).save(HotkeyManager::defaultBindings());
        Preferences(left).setAutoOpen(true);

        Rehearsal rehearsal;
        rehearsal.start();
        EXPECT_EQ(storedShortcuts(), testShortcuts);
        EXPECT_EQ(rehearsal.delegate->shortcutManager().bindings(), testShortcuts);
        EXPECT_EQ(DefaultsStore::fromFile(suiteName)->boolean(Preferences::autoOpenKey), false);
        ASSERT_NE(rehearsal.button(), nullptr);
        EXPECT_EQ(rehearsal.button()->text(), QStringLiteral("Rehearse area paste in 5 seconds"));
        // The Settings window's button is the run's own.
        EXPECT_EQ(rehearsal.button()->objectName(), QStringLiteral("rehearseAreaPaste"));
        EXPECT_TRUE(rehearsal.settings().isVisible());
        EXPECT_EQ(rehearsal.settings().navigation()->selectedPage(), SettingsController::general);
        EXPECT_EQ(rehearsal.messageLine(),
                  QStringLiteral("Changes apply immediately. Extra shortcuts start unassigned."));
        ASSERT_NE(rehearsal.delegate->shell().fixture(), nullptr);
        EXPECT_TRUE(rehearsal.delegate->shell().fixture()->isVisible());
    }
    // The user's own settings are not the run's.
    EXPECT_FALSE(DefaultsStore::fromFile(QStringLiteral("local.vantrel.mac"))->data(QStringLiteral("shortcutsV2")));
}

// A pressed test shortcut starts its capture directly, without the hot-key
// line of the timing log.
TEST(PasteRehearsal, TheAreaShortcutOpensTheAreaSelection) {
    Rehearsal rehearsal;
    rehearsal.start();
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+9")}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rehearsal.delegate->capturing().selecting(); }, TestSupport::stateDeadline));
    rehearsal.delegate->capturing().cancelSelection();
    for (const QVariantMap& row : Metrics::shared().rows())
        EXPECT_NE(row.value(QStringLiteral("event")), QStringLiteral("global_hotkey"));
}

enum class Failure { unwritableSettings, keyHeldElsewhere };

struct FailureRow {
    const char* name;
    Failure failure;
};

class PasteRehearsalSaveFailure : public testing::TestWithParam<FailureRow> {};

// The run goes on without the test shortcuts, and the Settings window says
// why on the Shortcuts page.
TEST_P(PasteRehearsalSaveFailure, ShowsTheSentenceInTheMessageLine) {
    Rehearsal rehearsal;
    std::optional<UnwritableSettings> unwritable;
    OtherClient other;
    QString sentence;
    if (GetParam().failure == Failure::unwritableSettings) {
        unwritable.emplace();
        sentence = unwritable->failure();
    } else {
        // X keycode 18 is the "9" key; Mod1 is Alt.
        ASSERT_EQ(other.hold(18, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1), 0);
        sentence =
            QStringLiteral("Area — Capture and paste: Ctrl+Alt+9 is already used by another application. Choose a "
                           "different shortcut.");
    }
    rehearsal.start();
    EXPECT_EQ(rehearsal.messageLine(), sentence);
    EXPECT_EQ(rehearsal.settings().navigation()->selectedPage(), SettingsController::shortcuts);
    EXPECT_TRUE(rehearsal.delegate->shortcutManager().bindings().empty());
    EXPECT_EQ(rehearsal.suite->data(QStringLiteral("shortcutsV2")), QByteArray("{}"));
    ASSERT_NE(rehearsal.button(), nullptr);
    EXPECT_EQ(rehearsal.button()->text(), QStringLiteral("Rehearse area paste in 5 seconds"));
}

INSTANTIATE_TEST_SUITE_P(Table, PasteRehearsalSaveFailure,
                         testing::Values(FailureRow{"unwritable_settings", Failure::unwritableSettings},
                                         FailureRow{"key_held_by_another_client", Failure::keyHeldElsewhere}),
                         TestSupport::RowName());

// The synthetic composer in front with its field focused, and the
// rehearsal started beside it with its Settings window in front.
class ComposerRehearsal : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return composer.isFrontWithFocusedField(focus); }, TestSupport::stateDeadline));
        rehearsal.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rehearsal.settingsInFront(focus); }, TestSupport::stateDeadline));
    }

    // Finishes the open area selection and waits for the composer to get
    // Ctrl+V.
    void expectPasted() {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return rehearsal.delegate->capturing().selecting(); }, TestSupport::stateDeadline));
        rehearsal.delegate->capturing().workflow().areaSelection()->windows().front()->contentView()->onFinish(
            QRectF(100, 100, 200, 150));
        ASSERT_TRUE(QTest::qWaitFor([&] { return composer.hasLine(QStringLiteral("key release V")); },
                                    TestSupport::stateDeadline))
            << rehearsal.status().toStdString() << '\n'
            << composer.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(composer.vKeyLines(),
                  QStringList({QStringLiteral("key press V Control"), QStringLiteral("key release V Control")}));
    }

    DesktopFocusService focus{AccessibilityThread::shared()};
    SyntheticComposer composer{QStringLiteral(COMPOSER_PROGRAM), {}};
    Rehearsal rehearsal;
};

// The button's rehearsal waits its five seconds, hands the front to the
// composer and captures an area, which lands in the composer's field.
TEST_F(ComposerRehearsal, TheButtonPastesAnAreaIntoTheComposer) {
    ASSERT_NE(rehearsal.button(), nullptr);
    rehearsal.button()->click();
    // The press returns at once; the capture comes after the wait.
    EXPECT_FALSE(rehearsal.delegate->capturing().selecting());
    ASSERT_NO_FATAL_FAILURE(expectPasted());
    const QStringList clipboard = composer.lines().filter(QStringLiteral("clipboard "));
    ASSERT_EQ(clipboard.size(), 1);
    EXPECT_TRUE(clipboard.first().section(QLatin1Char(' '), 1).split(QLatin1Char(',')).contains(u"image/png"_qs));
}

// A composer slow to take the focus, here stopped while the window manager
// hands it over, still gets the paste: the capture waits until the composer
// has the front with its field focused, however long that takes.
TEST_F(ComposerRehearsal, TheCaptureWaitsForAComposerSlowToTakeTheFocus) {
    const qint32 composerID = composer.processID();
    ASSERT_EQ(::kill(composerID, SIGSTOP), 0);
    QTimer resume;
    resume.setSingleShot(true);
    QObject::connect(&resume, &QTimer::timeout, [composerID] { ::kill(composerID, SIGCONT); });
    resume.start(1500ms);
    PasteRehearsal::rehearseAreaPaste(*rehearsal.delegate, 0ms);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rehearsal.delegate->capturing().selecting(); }, TestSupport::stateDeadline));
    EXPECT_FALSE(resume.isActive()) << "the capture started while the composer was stopped";
    ASSERT_NO_FATAL_FAILURE(expectPasted());
}

// Without a composer the capture starts straight away, and the paste refuses
// the other application in front.
TEST(PasteRehearsal, WithoutTheComposerTheOtherApplicationIsRefused) {
    Rehearsal rehearsal;
    rehearsal.start();
    // Once the run's own windows have taken the front, none takes it back
    // from the other application.
    DesktopFocusService focus{AccessibilityThread::shared()};
    ASSERT_TRUE(QTest::qWaitFor([&] { return rehearsal.settingsInFront(focus); }, TestSupport::stateDeadline));
    const X11TestWindows::TestWindow other(Qt::darkCyan, QRect(300, 300, 300, 200));
    ASSERT_TRUE(TestSupport::xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(other.id())}));
    PasteRehearsal::rehearseAreaPaste(*rehearsal.delegate, 0ms);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rehearsal.delegate->capturing().selecting(); }, TestSupport::stateDeadline));
    rehearsal.delegate->capturing().workflow().areaSelection()->windows().front()->contentView()->onFinish(
        QRectF(100, 100, 200, 150));
    const QString refusal = QStringLiteral(
        "Rehearsal destination is not the synthetic composer. Capture cancelled for paste; image will stay on the "
        "clipboard.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return rehearsal.status() == refusal; }, TestSupport::stateDeadline))
        << rehearsal.status().toStdString();
}

} // namespace
