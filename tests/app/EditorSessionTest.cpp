// The editor session built on its own: the shared objects it is given and
// fakes of the rest of the application through its Outside callbacks.
#include "app/editing/EditorSession.h"
#include "AnalyticsHarness.h"
#include "AwaitTask.h"
#include "TestSupport.h"
#include "app/editing/EditorCommands.h"
#include "app/editing/EditorTransfer.h"
#include "capture/CaptureEngine.h"
#include "capture/ImageClipboard.h"
#include "capture/OperationGate.h"
#include "capture/OwnWindows.h"
#include "diagnostics/Metrics.h"
#include "document/CaptureDocument.h"
#include "platform/EmptyDesktop.h"
#include "platform/Pasteboard.h"
#include "settings/AppAppearance.h"
#include "settings/Preferences.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/CaptureStatus.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

// The captures' status and the shell's menus, as the test sets them.
struct Outside : CaptureStatus, EditorMenus {
    // The flags are plain fields that notify nobody: after changing one, a test has to call into
    // the session again before the change can show.
    bool benchmarkRunning() const override { return benchmark; }
    bool selecting() const override { return selection; }
    // There is no menu bar and there are no capture items here, so the session has to manage with
    // null for both.
    QMenuBar* menuBar() const override { return nullptr; }
    QList<QAction*> menuItems() const override { return menu.actions(); }
    QAction* captureItem(CaptureAction) const override { return nullptr; }

    bool benchmark = false;
    bool selection = false;
    QMenu menu;
};

// An editor session with its window built but not shown, over real shared objects. Its commands do
// nothing but write their names to performed, in the order they were run, so a test sees what a
// control asked for without its effect.
struct Session {
    Session() {
        harness.analytics.start();
        harness.analytics.setEnabled(true);
        // The table is filled after the session was given it but before the window is built, so
        // the session must not depend on its commands at construction.
        for (const Command command : Command::allCases())
            table.set(command, [this, command](QObject*) { performed.append(command.rawValue()); });
        session.outside = {.captureStatus = &outside, .menus = &outside};
        // Only these four commands have menu items. Each carries its command's raw value as object
        // name, which item() looks for, and is marked with the command it stands for.
        for (const Command command : {Command::copyImage, Command::saveImage, Command::undoEdit, Command::quit}) {
            QAction* item = outside.menu.addAction(command.rawValue());
            item->setObjectName(command.rawValue());
            command.mark(*item);
        }
        session.buildEditorWindow();
    }

    // Returns null for a command without an item here; the tests use the result unchecked, so they
    // may ask only for the four added above.
    QAction* item(const QString& action) const {
        for (QAction* item : outside.menu.actions())
            if (item->objectName() == action) return item;
        return nullptr;
    }

    // The order matters: the engine needs the provider, the preferences need the harness's
    // defaults, and the session needs nearly all the rest. Being last, the session is also
    // destroyed first, while the objects it was given still exist.
    AnalyticsHarness harness;
    EmptyDesktop provider;
    CaptureEngine engine{provider};
    OperationGate gate;
    Preferences preferences{harness.defaults};
    FeedbackController feedback;
    Outside outside;
    QStringList performed;
    CommandTable table;
    OwnWindows windows;
    std::unique_ptr<Pasteboard> clipboard = Pasteboard::makePrivate();
    EditorSession session{{table, harness.analytics, engine, gate, preferences, feedback, windows, *clipboard}};
};

} // namespace

TEST(EditorSession, ControlsRunTheirActionThroughTheRoot) {
    Session run;
    // Clicking a disabled button does nothing, and no document has been opened that could enable
    // these, so the test enables them itself.
    run.session.controls().undoButton->setEnabled(true);
    run.session.controls().undoButton->click();
    run.session.controls().zoomSelectionButton->setEnabled(true);
    run.session.controls().zoomSelectionButton->click();
    EXPECT_EQ(run.performed, QStringList({QStringLiteral("undoEdit"), QStringLiteral("zoomSelection")}));
}

TEST(EditorSession, ValidatesTheItemsItIsGivenByItsDocumentGateAndBenchmark) {
    Session run;
    run.session.validateMenus();
    // Without a document there is nothing to copy, while Quit does not depend on one.
    EXPECT_FALSE(run.item(QStringLiteral("copyImage"))->isEnabled());
    EXPECT_TRUE(run.item(QStringLiteral("quit"))->isEnabled());

    run.session.openInEditor(TestSupport::solidImage(40, 30), QStringLiteral("fixture"));
    // No validateMenus() call comes before this: opening an image has to update the menu items and
    // the toolbar by itself.
    EXPECT_TRUE(run.item(QStringLiteral("copyImage"))->isEnabled());
    EXPECT_TRUE(run.session.toolbar()->item(QStringLiteral("copy"))->isEnabled());

    run.outside.benchmark = true;
    run.session.validateMenus();
    EXPECT_FALSE(run.item(QStringLiteral("copyImage"))->isEnabled());
    EXPECT_FALSE(run.item(QStringLiteral("saveImage"))->isEnabled());
    EXPECT_FALSE(run.session.toolbar()->item(QStringLiteral("copy"))->isEnabled());
    // The benchmark also keeps a text edit from starting, beyond disabling the items.
    EXPECT_FALSE(run.session.textEditing().mayBegin());

    run.outside.benchmark = false;
    // The benchmark flag is cleared first, so the busy gate alone accounts for the next refusal.
    const std::optional<QUuid> token = run.gate.begin();
    ASSERT_TRUE(token);
    run.session.validateMenus();
    EXPECT_FALSE(run.item(QStringLiteral("copyImage"))->isEnabled());
    run.gate.finish(*token);
    run.session.validateMenus();
    EXPECT_TRUE(run.item(QStringLiteral("copyImage"))->isEnabled());
}

// The shell builds its menus again when the shortcuts change: the canvas
// keeps one Return, the newest menus' Crop Selection, and the window shows
// the newest main menu.
TEST(EditorSession, TakesTheNewestCropItemAndMainMenuOnly) {
    Session run;
    // Both actions are declared after the session, so they are destroyed before it; a QAction
    // takes itself off its widgets when destroyed.
    QAction first(QStringLiteral("Crop Selection"));
    QAction second(QStringLiteral("Crop Selection"));
    run.session.setCanvasCrop(first);
    run.session.setCanvasCrop(second);
    // The list is compared whole, so a leftover first action would fail here as well as a missing
    // second one.
    EXPECT_EQ(run.session.canvas()->actions(), QList<QAction*>{&second});
    auto* menuBar = new QMenuBar;
    run.session.setMainMenu(*menuBar);
    EXPECT_EQ(run.session.editor()->menuBar(), menuBar);
}

TEST(EditorSession, StaysHiddenWhileAnAreaSelectionIsOpen) {
    Session run;
    run.outside.selection = true;
    // The request is refused because the selection flag is set at the time of the call; once it is
    // cleared, the same call shows the window.
    run.session.showEditorWindow();
    EXPECT_FALSE(run.session.editor()->isVisible());
    run.outside.selection = false;
    run.session.showEditorWindow();
    EXPECT_TRUE(run.session.editor()->isVisible());
}

TEST(EditorSession, ACaptureDocumentFitsOnceAndArmsItsFirstInput) {
    Session run;
    run.session.setCaptureDocument(std::make_shared<CaptureDocument>(TestSupport::solidImage(400, 300)),
                                   QStringLiteral("CAPTURE-1"));
    EXPECT_TRUE(run.session.needsFitOnOpen);
    // Presenting uses up the pending fit, so presenting the same document again would not ask for
    // another. The first argument is kept as lastStart until the timing is disarmed.
    run.session.presentEditor(10.0, std::nullopt, 5.0);
    EXPECT_FALSE(run.session.needsFitOnOpen);
    EXPECT_EQ(run.session.captureID, QStringLiteral("CAPTURE-1"));
    EXPECT_EQ(run.session.lastStart, std::optional(10.0));
    run.session.disarmTiming();
    EXPECT_EQ(run.session.lastStart, std::nullopt);
}

namespace {

// The session's commands and transfers over the same shared objects.
struct Editing : Session {
    // The base Session is complete, window included, before these members are made, so the banner
    // and its label can be taken from its controls. The errors need the feedback above them, and
    // the transfer needs both the errors and the clipboard.
    CaptureFeedbackController captureFeedback;
    OperationErrors errors{{.analytics = harness.analytics,
                            .feedback = feedback,
                            .captureFeedback = captureFeedback,
                            .editor = session,
                            .banner = session.controls().copyFailureBanner,
                            .bannerLabel = session.controls().copyFailureLabel}};
    EditorCommands commands{session, harness.analytics, engine};
    std::unique_ptr<Pasteboard> pasteboard = Pasteboard::makePrivate();
    // This hides the base's member of the same name: run.clipboard is the image clipboard over the
    // pasteboard above, not the one handed to the session.
    ImageClipboard clipboard{*pasteboard};
    EditorTransfer transfer{session,
                            {.analytics = harness.analytics,
                             .gate = gate,
                             .preferences = preferences,
                             .captureFeedback = captureFeedback,
                             .errors = errors,
                             .clipboard = clipboard}};
};

} // namespace

// The status line as it shows on the window's background, in the appearance
// applied after the session was made (as the application starts): its
// strongest difference in grey from that background.
class StatusLineAppearance : public testing::TestWithParam<AppAppearance> {
protected:
    // The appearance applies to the whole application, so it is put back for later tests, even
    // when this one has failed.
    void TearDown() override { AppAppearance::apply(AppAppearance::system); }
};

TEST_P(StatusLineAppearance, StaysReadableInTheAppearanceAppliedAfterTheSessionWasMade) {
    Session run;
    QLabel& status = *run.session.controls().status;
    status.setText(QStringLiteral("1200 × 800 px · 61%"));
    // The window is never shown here, so the label is given the size its text needs instead of
    // relying on a layout.
    status.resize(status.sizeHint());
    // Applied after the session was made, so a text colour fixed at construction would show up as
    // too faint in one of the appearances. Handling the events lets the widgets take up the change
    // before the label is drawn.
    AppAppearance::apply(GetParam());
    QCoreApplication::processEvents();

    const QColor background = QApplication::palette().color(QPalette::Window);
    QImage shown(status.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(background);
    QPainter painter(&shown);
    // The label is drawn over the new background, so whatever it leaves transparent shows that
    // background, as in the window.
    painter.drawImage(0, 0, status.grab().toImage());
    painter.end();
    int strongest = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            strongest = std::max(strongest, std::abs(qGray(shown.pixel(x, y)) - qGray(background.rgb())));
    // Greys run from 0 to 255. On a background of 240, text at 100 differs by 140 and passes,
    // while text at 230 differs by only 10 and fails.
    EXPECT_GT(strongest, 50);
}

INSTANTIATE_TEST_SUITE_P(Appearances, StatusLineAppearance, testing::Values(AppAppearance::light, AppAppearance::dark),
                         [](const testing::TestParamInfo<AppAppearance>& info) {
                             // gtest builds the test's name from this, so the raw values must
                             // differ and hold only letters, digits and underscores.
                             return info.param.rawValue().toStdString();
                         });

TEST(EditorCommands, ApplyTheToolChosenOnTheSessionsControls) {
    Editing run;
    run.session.openInEditor(TestSupport::solidImage(40, 30), QStringLiteral("fixture"));
    // The picker's index is the tool's raw value. Changing it here is not enough:
    // applySelectedTool() carries the choice to the canvas.
    run.session.controls().toolPicker->setCurrentIndex(CanvasTool(CanvasTool::arrow).rawValue());
    run.commands.applySelectedTool();
    EXPECT_EQ(run.session.canvas()->tool(), CanvasTool::arrow);
    // This goes the other way: the command chooses the counter tool, and the picker has to follow
    // the canvas.
    run.commands.restartCounters();
    EXPECT_EQ(run.session.canvas()->tool(), CanvasTool::counter);
    EXPECT_EQ(run.session.controls().toolPicker->currentIndex(), CanvasTool(CanvasTool::counter).rawValue());
}

TEST(EditorExport, CopiesTheBytesTheCaptureRoadEncodedAndFreesTheGate) {
    Editing run;
    run.session.openInEditor(TestSupport::solidImage(40, 30), QStringLiteral("fixture"));
    // These bytes are no PNG, so encoding the document again could not produce them; finding them
    // in the copy proves the stored encoding was reused.
    const QByteArray encoded("already encoded");
    QList<QByteArray> written;
    run.clipboard.divert([&](const QByteArray& png) { written.append(png); });
    // As the capture road's delivery leaves them.
    run.clipboard.writeCapturePNG(encoded, *run.session.canvas()->document());
    // Drops what the delivery itself wrote, so the list holds only what the copy writes.
    written.clear();
    // The copy is an optional task: empty when refused, otherwise work that has to be awaited
    // before its result and the freed gate can be checked.
    std::optional<QCoro::Task<>> copy = run.transfer.exports().copyDocumentImage(false);
    ASSERT_TRUE(copy);
    TestSupport::awaitTask(std::move(*copy));
    EXPECT_EQ(written, QList<QByteArray>{encoded});
    EXPECT_FALSE(run.gate.isBusy());
    EXPECT_TRUE(run.session.controls().status->text().endsWith(QStringLiteral(" · Copied")));

    run.outside.benchmark = true;
    // While the benchmark runs no task is handed out, and the count stays at the one earlier
    // write.
    EXPECT_FALSE(run.transfer.exports().copyDocumentImage(false));
    EXPECT_EQ(written.size(), 1);
}
