/*
 * Drives an application delegate from DelegateFixture through its commands, callbacks and windows,
 * and checks what it leaves behind: recorded analytics events, rows in the process-wide Metrics,
 * status texts and window state. Tests that need the editor call buildMenus and then
 * buildEditorWindow before touching it. Two things make the delegate refuse work, a token held
 * from operations and the benchmark flag; tests set them to see a refusal, or to observe a capture
 * request without a capture following.
 */
#include "DelegateFixture.h"
#include "app/CommandTable.h"

#include "TestSupport.h"
#include "canvas/CanvasView.h"
#include "diagnostics/Metrics.h"
#include "document/CaptureDocument.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// Counts the Metrics rows whose event has this name, each comparison adding 1 or 0. The rows
// belong to the whole process and may hold some from earlier tests, so callers take a count
// beforehand and compare with that plus the rows they expect.
int rowsNamed(const QString& event) {
    int count = 0;
    for (const QVariantMap& row : Metrics::shared().rows())
        count += row.value(QStringLiteral("event")).toString() == event;
    return count;
}

// An outbox over a folder of its own that reaches no service.
std::unique_ptr<ReportOutbox> privateOutbox() {
    ReportOutbox::Services services;
    services.endpoints = {};
    return std::make_unique<ReportOutbox>(TestSupport::newFolder(QStringLiteral("outbox-")), services);
}

} // namespace

// The state before any menu or window is built: the controls and the canvas already exist, while
// the editor, the status item and the settings window are still null.
TEST(AppDelegate, FreshFields) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    EXPECT_EQ(delegate.session().controls().status->text(), "Ready. Capture a screen or open the test image.");
    EXPECT_EQ(delegate.session().controls().measurementLabel->text(), "No selection");
    EXPECT_EQ(delegate.session().controls().shapeOpacityLabel->text(), "Opacity");
    EXPECT_EQ(delegate.session().controls().counterNumberLabel->text(), "Next");
    EXPECT_EQ(delegate.session().controls().counterNumberField->text(), "1");
    EXPECT_FALSE(delegate.capturing().benchmarkRunning());
    EXPECT_FALSE(delegate.capturing().benchmarkCancelled());
    EXPECT_FALSE(delegate.session().needsFitOnOpen);
    EXPECT_EQ(delegate.session().lastStart, std::nullopt);
    EXPECT_FALSE(QUuid::fromString(delegate.session().captureID).isNull());
    // Parsing a UUID accepts either case, so the upper-case form needs this check of its own.
    EXPECT_EQ(delegate.session().captureID, delegate.session().captureID.toUpper());
    EXPECT_EQ(delegate.session().editor(), nullptr);
    EXPECT_EQ(delegate.shell().fixture(), nullptr);
    EXPECT_EQ(delegate.shell().statusItem(), nullptr);
    EXPECT_EQ(delegate.shell().settingsController(), nullptr);
    // isMade only asks, so checking it does not itself bring the outbox into being, as get can.
    EXPECT_FALSE(delegate.reporting().outbox.isMade());
    EXPECT_FALSE(delegate.shell().updates.isMade());
    EXPECT_FALSE(delegate.isBusy());
    EXPECT_TRUE(delegate.shortcutManager().bindings().empty());
    EXPECT_EQ(delegate.session().canvas()->document(), nullptr);
    EXPECT_EQ(delegate.engine().backend(), CaptureEngine::Backend::configured);
}

// The holder makes its value lazily. Reading it with no maker set gives null and settles nothing,
// so a maker set afterwards still runs, once, at the next read. A value put in with set takes the
// place of the made one without running the maker again.
TEST(AppDelegate, OutboxIsMadeOnceOnFirstRead) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    EXPECT_EQ(delegate.reporting().outbox.get(), nullptr);
    int made = 0;
    delegate.reporting().outbox.make = [&made] {
        ++made;
        return privateOutbox();
    };
    ReportOutbox* first = delegate.reporting().outbox.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(delegate.reporting().outbox.get(), first);
    EXPECT_EQ(made, 1);
    std::unique_ptr<ReportOutbox> replacement = privateOutbox();
    // The address is taken before the move, which leaves replacement empty.
    ReportOutbox* written = replacement.get();
    delegate.reporting().outbox.set(std::move(replacement));
    EXPECT_EQ(delegate.reporting().outbox.get(), written);
    EXPECT_EQ(made, 1);
}

// The benchmark flag switches the suppression of analytics on and off with it. An event tracked
// meanwhile is dropped and not kept for later: after the flag is cleared the list holds one
// settings event, not two.
TEST(AppDelegate, BenchmarkSilencesAnalytics) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.capturing().setBenchmarkRunning(true);
    EXPECT_TRUE(fixture.harness.analytics.suppressed());
    fixture.harness.analytics.track(AnalyticsEvent::settings);
    EXPECT_TRUE(fixture.events().isEmpty());
    delegate.capturing().setBenchmarkRunning(false);
    EXPECT_FALSE(fixture.harness.analytics.suppressed());
    fixture.harness.analytics.track(AnalyticsEvent::settings);
    EXPECT_EQ(fixture.events(), QStringList({"settings:page_view"}));
}

TEST(AppDelegate, ToolChangesAreTrackedExceptForTheTestImageAndBenchmarks) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    delegate.session().canvas()->setTool(CanvasTool::arrow);
    // This has to be an ASSERT, since the next line takes the front of a list that must not be
    // empty.
    ASSERT_EQ(fixture.events(), QStringList({"editor:tool_update"}));
    EXPECT_EQ(fixture.harness.withoutSessions().front().properties.value("tool_name"), "arrow");

    delegate.capturing().setBenchmarkRunning(true);
    delegate.session().canvas()->setTool(CanvasTool::crop);
    delegate.capturing().setBenchmarkRunning(false);
    // Still the one event of the arrow tool: the change to crop was not recorded during the
    // benchmark, nor made up for when it ended.
    EXPECT_EQ(fixture.events().size(), 1);

    delegate.session().openTestImage();
    // Emptied after the test image opens, so that the check below speaks of the tool change alone.
    fixture.harness.events.clear();
    delegate.session().canvas()->setTool(CanvasTool::sample);
    EXPECT_TRUE(fixture.events().isEmpty());
}

// lastStart arms the timing and the first input uses it up. Without a start an input writes no
// row; with a start of 1, two inputs write a single row and leave lastStart empty; a new start of
// 2 arms it again, which makes two rows over the count at the beginning.
TEST(AppDelegate, FirstInputIsTimedOncePerPresentation) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    const int before = rowsNamed("first_user_input");
    delegate.session().canvas()->onInput();
    EXPECT_EQ(rowsNamed("first_user_input"), before);
    delegate.session().lastStart = 1;
    delegate.session().canvas()->onInput();
    delegate.session().canvas()->onInput();
    EXPECT_EQ(rowsNamed("first_user_input"), before + 1);
    // Reading the last row relies on nothing else having written to Metrics since the input.
    EXPECT_EQ(Metrics::shared().rows().last().value("capture_id"), delegate.session().captureID);
    EXPECT_EQ(delegate.session().lastStart, std::nullopt);
    delegate.session().lastStart = 2;
    delegate.session().canvas()->onInput();
    EXPECT_EQ(rowsNamed("first_user_input"), before + 2);
}

TEST(AppDelegate, CallbacksOfAGoneDelegateDoNothing) {
    DelegateFixture fixture;
    fixture.delegate->shell().buildMenus();
    fixture.delegate->session().buildEditorWindow();
    fixture.delegate->shell().connectHotKeyCallbacks();
    // Copied out, because the shortcut manager can no longer be reached through the delegate after
    // the reset. The copy outlives the delegate, so when called it must notice that the delegate
    // is gone and not touch it.
    const auto onAction = fixture.delegate->shortcutManager().onAction;
    fixture.delegate.reset();
    const int before = rowsNamed("global_hotkey");
    onAction(CaptureAction::area);
    // The line is written first, whatever follows.
    EXPECT_EQ(rowsNamed("global_hotkey"), before + 1);
}

// One row of the table: an action and where it must go. An empty mode means that no ordinary
// capture may be requested, and smart tells whether Smart Capture must be.
struct CaptureDispatch {
    std::string name;
    CaptureAction action;
    std::optional<CaptureMode> mode;
    bool smart;
};

class PerformCaptureAction : public testing::TestWithParam<CaptureDispatch> {};

// Listens to both places an action can go, so a request to the wrong one fails as surely as a
// missing one.
TEST_P(PerformCaptureAction, GoesWhereItsBaseActionSays) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    std::optional<std::pair<CaptureMode, CaptureAction>> captured;
    bool smartStarted = false;
    QObject::connect(&delegate.capturing(), &CaptureController::requested, [&](const CaptureRequest& request) {
        // The request's action is dereferenced, so a capture started from a command has to carry
        // the action it came from.
        captured = {request.mode, *request.action};
        EXPECT_EQ(request.source, CaptureSource::appCommand);
    });
    QObject::connect(&delegate.smartCapture(), &SmartCaptureCommand::requested, [&](CaptureSource source) {
        smartStarted = true;
        EXPECT_EQ(source, CaptureSource::appCommand);
    });
    // Held, the gate has the road refuse what it is asked: only the request counts here.
    const std::optional<QUuid> token = delegate.operations.begin();
    delegate.performCaptureAction(GetParam().action);
    // The refused request must leave the running operation alone: the token taken above is still
    // the current one.
    EXPECT_TRUE(delegate.operations.isCurrent(*token));
    EXPECT_EQ(smartStarted, GetParam().smart);
    if (GetParam().mode) {
        ASSERT_TRUE(captured);
        EXPECT_EQ(captured->first, *GetParam().mode);
        EXPECT_EQ(captured->second, GetParam().action);
    } else {
        EXPECT_FALSE(captured);
    }
}

// Variants of an action share its mode but keep their own identity in the request: areaPaste asks
// for CaptureMode::area with the action still areaPaste. The smart row reaches Smart Capture only,
// and the editor row, with no mode and smart false, must request neither.
INSTANTIATE_TEST_SUITE_P(
    AppDelegate, PerformCaptureAction,
    testing::Values(CaptureDispatch{"full", CaptureAction::full, CaptureMode::full, false},
                    CaptureDispatch{"areaPaste", CaptureAction::areaPaste, CaptureMode::area, false},
                    CaptureDispatch{"windowBoth", CaptureAction::windowBoth, CaptureMode::window, false},
                    CaptureDispatch{"fullSave", CaptureAction::fullSave, CaptureMode::full, false},
                    CaptureDispatch{"smart", CaptureAction::smart, std::nullopt, true},
                    CaptureDispatch{"editor", CaptureAction::editor, std::nullopt, false}),
    TestSupport::RowName());

// The same kind of capture as from a command, but entered through the shortcut manager's callback,
// so the request names globalShortcut as its source and a global_hotkey row is written, even
// though the capture itself is refused.
TEST(AppDelegate, HotKeyRunsItsCaptureAsAGlobalShortcut) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().connectHotKeyCallbacks();
    // Starts empty, so that a request that never came cannot pass for one with some source.
    std::optional<CaptureSource> requested;
    QObject::connect(&delegate.capturing(), &CaptureController::requested,
                     [&](const CaptureRequest& request) { requested = request.source; });
    // Held, the gate has the road refuse the capture.
    const std::optional<QUuid> token = delegate.operations.begin();
    const int before = rowsNamed("global_hotkey");
    delegate.shortcutManager().onAction(CaptureAction::areaCopy);
    EXPECT_EQ(requested, std::optional(CaptureSource(CaptureSource::globalShortcut)));
    EXPECT_TRUE(delegate.operations.isCurrent(*token));
    ASSERT_EQ(rowsNamed("global_hotkey"), before + 1);
    EXPECT_EQ(Metrics::shared().rows().last().value("id"),
              QVariant(quint32(CaptureAction(CaptureAction::areaCopy).rawValue())));
}

// Each obstacle is tried alone, first the held operation, then the benchmark, and lifted before
// the next step, so each refusal has a single cause. The same call then succeeds with neither in
// the way.
TEST(AppDelegate, OpenTestImageOpensAFixtureDocumentUnlessBusy) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();

    const std::optional<QUuid> token = delegate.operations.begin();
    delegate.session().openTestImage();
    EXPECT_EQ(delegate.session().canvas()->document(), nullptr);
    delegate.operations.finish(*token);
    delegate.capturing().setBenchmarkRunning(true);
    delegate.session().openTestImage();
    EXPECT_EQ(delegate.session().canvas()->document(), nullptr);
    delegate.capturing().setBenchmarkRunning(false);

    delegate.session().openTestImage();
    ASSERT_NE(delegate.session().canvas()->document(), nullptr);
    EXPECT_EQ(delegate.session().canvas()->document()->analyticsSource, "fixture");
    EXPECT_EQ(delegate.session().canvas()->document()->image().size(), QSize(1200, 800));
    EXPECT_TRUE(delegate.session().editor()->isVisible());
    // The test image is no user's document: neither its creation nor the
    // editor showing it is recorded.
    EXPECT_TRUE(fixture.events().isEmpty());
    // No fit may be left pending once the editor has been shown.
    EXPECT_FALSE(delegate.session().needsFitOnOpen);
}

// A view is recorded when the window goes from hidden to visible; asking again while it is visible
// adds nothing. The image's size goes along only when the canvas has a document, hence no
// image_width the first time and 40 the second.
TEST(AppDelegate, ShowingTheEditorRecordsAViewOnlyWhenHidden) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    delegate.session().showEditorWindow();
    ASSERT_EQ(fixture.events(), QStringList({"editor:window_view"}));
    EXPECT_FALSE(fixture.harness.withoutSessions().front().properties.contains("image_width"));
    delegate.session().showEditorWindow();
    EXPECT_EQ(fixture.events().size(), 1);

    delegate.session().editor()->hide();
    fixture.harness.events.clear();
    delegate.session().canvas()->setDocument(std::make_shared<CaptureDocument>(TestSupport::solidImage(40, 30)));
    // Emptied again, so that anything recorded for setting the document is not counted with the
    // view.
    fixture.harness.events.clear();
    delegate.session().showEditorWindow();
    ASSERT_EQ(fixture.events(), QStringList({"editor:window_view"}));
    EXPECT_EQ(fixture.harness.withoutSessions().front().properties.value("image_width"), 40);
}

// needsFitOnOpen is good for one showing: that showing fits the zoom and clears the flag, and
// later ones leave the user's zoom alone.
TEST(AppDelegate, FirstShowingAfterANewDocumentFitsTheZoom) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    delegate.session().canvas()->setDocument(std::make_shared<CaptureDocument>(TestSupport::solidImage(4000, 3000)));
    delegate.session().needsFitOnOpen = true;
    delegate.session().showEditorWindow();
    EXPECT_FALSE(delegate.session().needsFitOnOpen);
    const double fitted = delegate.session().canvas()->zoom();
    // At a zoom under 0.3 the 4000 by 3000 image takes less than 1200 by 900, so it was scaled
    // down to fit.
    EXPECT_LT(fitted, 0.3);
    delegate.session().canvas()->setZoom(1);
    delegate.session().showEditorWindow();
    EXPECT_EQ(delegate.session().canvas()->zoom(), 1);
}

// A held operation and a running benchmark each keep the window from being made at all, not just
// from showing. Once made it is kept: closing only hides it, and the next call shows the same
// controller.
TEST(AppDelegate, SettingsShowTheSameWindowEachTimeUnlessBusy) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    const std::optional<QUuid> token = delegate.operations.begin();
    delegate.shell().showSettings();
    EXPECT_EQ(delegate.shell().settingsController(), nullptr);
    delegate.operations.finish(*token);
    delegate.capturing().setBenchmarkRunning(true);
    delegate.shell().showSettings();
    EXPECT_EQ(delegate.shell().settingsController(), nullptr);
    delegate.capturing().setBenchmarkRunning(false);

    delegate.shell().showSettings();
    SettingsController* window = delegate.shell().settingsController();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    window->close();
    delegate.shell().showSettings();
    EXPECT_EQ(delegate.shell().settingsController(), window);
    EXPECT_TRUE(window->isVisible());
    // One view for each of the two showings; the two refused calls recorded nothing.
    EXPECT_EQ(fixture.events(), QStringList({"settings:page_view", "settings:page_view"}));
    EXPECT_TRUE(window->onReport);
    EXPECT_TRUE(window->onPreviewFeedback);
    EXPECT_TRUE(window->onExperimentalChange);
}

// The setting reaches two places, the visibility of the menu item and the shortcuts that are
// enabled. While it is off only the smart action is checked to be missing, with areaPaste as a
// sign that ordinary captures stay enabled.
TEST(AppDelegate, SmartCaptureSwitchFollowsIntoMenusAndHotKeys) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    delegate.shell().applySmartCaptureSetting();
    EXPECT_FALSE(delegate.shell().captureItem(CaptureAction::smart)->isVisible());
    EXPECT_FALSE(delegate.shortcutManager().enabledActions().contains(CaptureAction::smart));
    EXPECT_TRUE(delegate.shortcutManager().enabledActions().contains(CaptureAction::areaPaste));

    delegate.shell().showSettings();
    // The callback carries no value, so the preference has to be written before it is called.
    delegate.preferences().setExperimentalSmartCapture(true);
    delegate.shell().settingsController()->onExperimentalChange();
    EXPECT_TRUE(delegate.shell().captureItem(CaptureAction::smart)->isVisible());
    // With the switch on no action is held back: as many are enabled as there are cases.
    EXPECT_EQ(delegate.shortcutManager().enabledActions().size(), qsizetype(CaptureAction::allCases().size()));
}

// revealFile is replaced so that no file manager opens. It receives the log's path and a function
// to call on failure; leaving that uncalled keeps the status text as it was, and calling it puts
// the given message there.
TEST(AppDelegate, RevealTimingLogSaysWhenItCannot) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    QStringList revealed;
    delegate.shell().revealFile = [&](const QString& path, const std::function<void(const QString&)>&) {
        revealed.append(path);
    };
    delegate.commands.perform(Command::revealLog);
    EXPECT_EQ(revealed, QStringList({Metrics::shared().url()}));
    EXPECT_EQ(delegate.session().controls().status->text(), "Ready. Capture a screen or open the test image.");

    delegate.shell().revealFile = [](const QString&, const std::function<void(const QString&)>& failed) {
        failed(QStringLiteral("No file manager."));
    };
    delegate.commands.perform(Command::revealLog);
    EXPECT_EQ(delegate.session().controls().status->text(), "No file manager.");
}

// Performing a command without a handler must return quietly. It is tried on the delegate's own
// table, before any menu or editor is built, and then on an empty one.
TEST(AppDelegate, CommandsNobodySetDoNothing) {
    DelegateFixture fixture;
    fixture.delegate->commands.perform(Command::copyImage);
    // A table nobody has set anything in yet.
    CommandTable unset;
    ASSERT_FALSE(unset.has(Command::copyImage));
    unset.perform(Command::copyImage);
    EXPECT_TRUE(fixture.events().isEmpty());
}
