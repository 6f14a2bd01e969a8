// The Smart Capture window and its command, each built on its own over fakes
// of the window source, an empty desktop and a fake of the delivery.
#include "app/smartcapture/SmartCaptureController.h"
#include "ControllerParts.h"
#include "TestSupport.h"
#include "app/smartcapture/SmartCaptureCommand.h"
#include "base/NextSignal.h"
#include "capture/CaptureEngine.h"
#include "capture/ImageClipboard.h"
#include "capture/OperationGate.h"
#include "capture/OwnWindows.h"
#include "capture/SelectionOverlays.h"
#include "capture/WindowTargetResolver.h"
#include "cropcanvas/CropCanvas.h"
#include "document/CaptureDocument.h"
#include "platform/EmptyDesktop.h"
#include "platform/Pasteboard.h"
#include "settings/AppAppearance.h"
#include "settings/Preferences.h"
#include "smartcapture/SpikeError.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/CaptureStatus.h"
#include "workflow/DisplayLayout.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Lets a fake's answer wait until the test releases it.
class Hold : public QObject {
    Q_OBJECT
public:
    // Looked at when a fake reaches its waiting point, so it must be set before the capture gets
    // there. A release with nobody waiting is lost: a fake that arrives later with this still true
    // waits for another one.
    bool held = false;
    void release() { emit released(); }
signals:
    void released();
};

// What the fakes were asked and what they answer.
struct Desk {
    // Twice the fixture window's 200 × 100 points, which gives the scale of 2 used throughout.
    // Being plain white it yields no proposals of its own, so those in these tests come from the
    // tree.
    QImage image = [] {
        QImage made(400, 200, QImage::Format_ARGB32_Premultiplied);
        made.fill(Qt::white);
        return made;
    }();
    // While this is empty the read ends by throwing treeFailure, so a test that sets nothing gets
    // a window without tree proposals.
    std::optional<AXSnapshot> tree;
    QString treeFailure = QStringLiteral("The application has ended.");
    // The read fails because the desktop's accessibility is off.
    bool accessibilityOff = false;
    // The read finds no window of the frozen one's place.
    bool noWindow = false;
    // Thrown after any hold has been released, so a test can let the capture start well and fail
    // later.
    std::optional<QString> freezeFailure;
    std::optional<QString> movedFailure;
    Hold freezeHold;
    // Holds the end of the tree's read after its first nodesBeforeHold nodes.
    Hold treeHold;
    // With the default of 0 a held read reports an empty list of nodes before it waits.
    qsizetype nodesBeforeHold = 0;
    int reads = 0;
    int freezes = 0;
    // Freezes that have answered: the capture has run on past them.
    int frozen = 0;
    int moveChecks = 0;
};

// Both parameters are taken by value because the coroutine may be suspended after its caller has
// returned; its own share of the desk keeps the hold alive. The outcomes are tried in a fixed
// order: accessibility off, then no window, then no tree.
QCoro::Task<AXSnapshot> readTree(std::shared_ptr<Desk> desk, AXReader::Progress progress) {
    ++desk->reads;
    if (desk->treeHold.held) {
        // A long walk: its first nodes come while the rest is still read.
        if (desk->tree) progress(desk->tree->nodes.mid(0, desk->nodesBeforeHold));
        co_await nextSignal(nullptr, &desk->treeHold, &Hold::released);
    }
    if (desk->accessibilityOff) throw AXReader::AccessibilityOff();
    if (desk->noWindow) throw AXReader::NoWindow();
    if (!desk->tree) throw SpikeError(desk->treeFailure);
    // A copy: QCoro moves from what co_return names.
    co_return AXSnapshot(*desk->tree);
}

// Counts twice: freezes on entry and frozen once past the hold. The second count goes up before a
// failure is thrown, so a test can wait for the answer whichever way it turns out.
QCoro::Task<QImage> freeze(std::shared_ptr<Desk> desk) {
    ++desk->freezes;
    if (desk->freezeHold.held) co_await nextSignal(nullptr, &desk->freezeHold, &Hold::released);
    ++desk->frozen;
    if (desk->freezeFailure) throw SpikeError(*desk->freezeFailure);
    co_return QImage(desk->image);
}

QCoro::Task<> checkUnmoved(std::shared_ptr<Desk> desk) {
    ++desk->moveChecks;
    // A LabError here and a SpikeError from the other fakes, so the failure handler is tried with
    // both types.
    if (desk->movedFailure) throw LabError(*desk->movedFailure);
    co_return;
}

// The services are filled in by position, so the order of these lambdas has to follow the order of
// the struct's members. Those that use the desk hold a share of it. The last one answers before it
// returns, so a test can read the outcome right after asking.
SmartCaptureController::Services fakes(const std::shared_ptr<Desk>& desk) {
    return {
        [desk](const QObject*, WindowSource, AXReader::Progress progress) {
            return readTree(desk, std::move(progress));
        },
        [desk](WindowSource) { return freeze(desk); },
        [desk](WindowSource) { return checkUnmoved(desk); },
        [](std::function<void(const QString&)> done) { done(QStringLiteral("Accessibility is on.")); },
    };
}

// A window 200 × 100 points at scale 2.
const WindowSource source{42, 4242, QStringLiteral("Fixture"), CropRect{300, 200, 200, 100}};

// A finish is either a confirmation or a cancellation; the two are told apart by whether result
// holds a value. Failures are counted separately so that a test can show that one kind of report
// excludes the other.
struct Reports {
    int finishes = 0;
    int failures = 0;
    std::optional<SmartCaptureResult> result;
    QString failure;
};

// The member order matters: the controller is built from the desk and its callbacks write to
// reports, so both are declared before it and outlive it.
struct Window {
    explicit Window(std::shared_ptr<Desk> given = std::make_shared<Desk>()) : desk(std::move(given)) {}

    // Also stops waiting on a failure, so a capture that fails does not use up the whole deadline.
    // An ASSERT in a helper leaves just the helper, so the calling test goes on after it.
    void startAndShow() {
        controller.start(source);
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.window()->isVisible() || reports.failures; },
                                    TestSupport::stateDeadline));
    }
    // Takes image pixels and converts the two corners to view coordinates, so tests need not know
    // the zoom. A rectangle of zero size presses and releases at one point, which makes it a
    // click.
    void drag(const CropRect& rect) {
        CropCanvas& canvas = *controller.canvas();
        canvas.beginDrag(canvas.viewRect({rect.x, rect.y, 0, 0}).topLeft());
        canvas.endDrag(canvas.viewRect({rect.maxX(), rect.maxY(), 0, 0}).topLeft());
    }

    std::shared_ptr<Desk> desk;
    Reports reports;
    SmartCaptureController controller{fakes(desk),
                                      [this](std::optional<SmartCaptureResult> result) {
                                          ++reports.finishes;
                                          reports.result = std::move(result);
                                      },
                                      [this](const std::exception& error) {
                                          ++reports.failures;
                                          reports.failure = QString::fromUtf8(error.what());
                                          // The text of what() is the fallback; a LabError carries
                                          // its sentence as a QString, which replaces it.
                                          if (auto* lab = dynamic_cast<const LabError*>(&error))
                                              reports.failure = lab->message();
                                      }};
};

TEST(SmartCaptureController, BuildsItsWindowOffScreen) {
    Window window;
    QWidget& shown = *window.controller.window();
    EXPECT_FALSE(shown.isVisible());
    EXPECT_EQ(shown.windowTitle(), QStringLiteral("Smart Capture — Experimental"));
    // As large as it asks for where the screen allows it.
    const QSize available = shown.screen()->availableGeometry().size();
    // boundedTo takes the smaller value in each dimension: on a screen with 1000 × 700 available
    // the window is expected to be 1000 × 700 and its minimum stays 760 × 560.
    EXPECT_EQ(shown.size(), QSize(1100, 780).boundedTo(available));
    EXPECT_EQ(shown.minimumSize(), QSize(760, 560).boundedTo(available));
    EXPECT_FALSE(window.controller.confirm()->isEnabled());
    EXPECT_EQ(window.controller.status()->text(), SmartCaptureController::initialStatus);
}

// The WCAG contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        // Colour channels are stored gamma-encoded, so each has to be made linear before the
        // weighted sum; weighting the raw values would misjudge the middle tones.
        const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black on
    // white gives 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(SmartCaptureController, TheHelpAndStatusLinesReadInLightAndDark) {
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette before = QApplication::palette();
    AppAppearance::apply(AppAppearance::light);
    Window window;
    QWidget& shown = *window.controller.window();
    const auto* help = shown.findChild<QLabel*>(QStringLiteral("smartCaptureHelp"));
    ASSERT_NE(help, nullptr);
    // Built in one appearance, it follows the switch to the other.
    for (const AppAppearance mode : {AppAppearance::light, AppAppearance::dark, AppAppearance::light}) {
        AppAppearance::apply(mode);
        // Read again after every switch, since the colour from the previous appearance would make
        // the comparison meaningless.
        const QColor background = shown.palette().color(QPalette::Window);
        for (const QLabel* line : {help, static_cast<const QLabel*>(window.controller.status())}) {
            const QColor text = line->palette().color(line->foregroundRole());
            // 4.5 is the WCAG AA minimum for text of normal size. The text colour is looked up
            // through the label's own foreground role, the one it is painted with.
            EXPECT_GE(contrast(text, background), 4.5)
                << mode.rawValue().toStdString() << " " << line->objectName().toStdString() << " "
                << text.name().toStdString() << " on " << background.name().toStdString();
            EXPECT_NE(text, shown.palette().color(QPalette::WindowText)) << "a secondary line, not the title's colour";
        }
    }
    QApplication::setPalette(before);
}

TEST(SmartCaptureController, StartedTwiceCapturesOnce) {
    Window window;
    // Keeps the first start in flight, so that the second one meets a busy controller and not one
    // that has already shown its window.
    window.desk->freezeHold.held = true;
    window.controller.start(source);
    window.controller.start(source);
    EXPECT_TRUE(window.controller.busy());
    EXPECT_FALSE(window.controller.window()->isVisible()) << "nothing shows while the window is frozen";
    window.desk->freezeHold.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.controller.window()->isVisible(); }, TestSupport::stateDeadline));
    // One freeze, one read and one check for movement: the second start was dropped as a whole,
    // not just its window.
    EXPECT_EQ(window.desk->freezes, 1);
    EXPECT_EQ(window.desk->reads, 1);
    EXPECT_EQ(window.desk->moveChecks, 1);
    EXPECT_FALSE(window.controller.busy());
    EXPECT_EQ(window.controller.window()->windowTitle(), QStringLiteral("Smart Capture — Fixture"));
    EXPECT_EQ(window.controller.canvas()->image().size(), QSize(400, 200));
    window.controller.cancelCapture();
    window.controller.start(source);
    // The window is hidden again at this point, so what stops this start is that the controller
    // has finished, not that it is busy.
    EXPECT_EQ(window.desk->freezes, 1) << "a finished controller starts nothing";
}

TEST(SmartCaptureController, CancelCloseAndEscapeReportOneCancellation) {
    Window window;
    window.startAndShow();
    // Gives the later commit a valid selection, so that it is refused because the capture has
    // ended and not for want of something to deliver.
    window.drag({10, 10, 100, 50});
    window.controller.cancelCapture();
    // From here on three more ways to end are tried on a finished controller: closing, Escape and
    // committing. The counts below must still show the first cancellation alone.
    window.controller.window()->close();
    QTest::keyClick(window.controller.canvas(), Qt::Key_Escape);
    window.controller.commitSelection();
    EXPECT_EQ(window.reports.finishes, 1);
    EXPECT_FALSE(window.reports.result);
    EXPECT_EQ(window.reports.failures, 0);
    EXPECT_TRUE(window.controller.isFinished());
    EXPECT_FALSE(window.controller.window()->isVisible());
}

TEST(SmartCaptureController, TheCloseButtonCancels) {
    Window window;
    window.startAndShow();
    window.controller.window()->close();
    EXPECT_EQ(window.reports.finishes, 1);
    EXPECT_FALSE(window.reports.result);
}

// Each row sets one of the two messages and leaves the other empty, so the capture fails either in
// the freeze or in the check for movement that comes after it.
struct Failure {
    const char* name;
    std::optional<QString> freeze;
    std::optional<QString> moved;
};

class SmartCaptureFailure : public testing::TestWithParam<Failure> {};

TEST_P(SmartCaptureFailure, CallsOnlyTheFailureHandler) {
    Window window;
    window.desk->freezeFailure = GetParam().freeze;
    window.desk->movedFailure = GetParam().moved;
    window.controller.start(source);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.reports.failures > 0; }, TestSupport::stateDeadline));
    // Takes whichever message the row has set: the freeze's own text in the first row, the text
    // about movement in the second, where freeze is empty.
    EXPECT_EQ(window.reports.failure, GetParam().freeze.value_or(GetParam().moved.value_or(QString())));
    window.controller.cancelCapture();
    window.controller.commitSelection();
    // Gives queued events a turn, so that a second report sent through the event loop would have
    // arrived before the counts are read.
    QTest::qWait(0);
    EXPECT_EQ(window.reports.failures, 1);
    EXPECT_EQ(window.reports.finishes, 0);
    EXPECT_TRUE(window.controller.isFinished());
    EXPECT_FALSE(window.controller.busy());
    EXPECT_FALSE(window.controller.window()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SmartCaptureFailure,
    testing::Values(Failure{"freezing", QStringLiteral("The selected window is no longer available."), std::nullopt},
                    Failure{"moved", std::nullopt,
                            QStringLiteral("The window moved during capture. Bring it to the front and try Smart "
                                           "Capture again.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmartCaptureController, AFinishWhileFreezingLeavesTheWindowAlone) {
    Window window;
    window.desk->freezeHold.held = true;
    window.controller.start(source);
    window.controller.cancelCapture();
    // The cancellation is reported while the freeze is still waiting; it does not depend on the
    // freeze answering.
    EXPECT_EQ(window.reports.finishes, 1);
    window.desk->freezeHold.release();
    // The freeze answers from the event loop and the capture goes on from it
    // in the same turn, so this is the moment it would show the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.desk->frozen == 1; }, TestSupport::stateDeadline));
    EXPECT_FALSE(window.controller.window()->isVisible());
    // The frozen 400 × 200 image was not put into the canvas, which still has its 1 × 1 image.
    EXPECT_EQ(window.controller.canvas()->image().size(), QSize(1, 1));
    // The capture stops directly after the freeze returns, before the check for movement, so there
    // is no late failure to report either.
    EXPECT_EQ(window.desk->moveChecks, 0);
    EXPECT_EQ(window.reports.failures, 0);
}

// The plain image and the failed tree read leave nothing to suggest, so the dragged rectangle
// itself is what gets confirmed.
TEST(SmartCaptureController, WithoutProposalsAnExactDragStillConfirms) {
    Window window;
    window.startAndShow();
    EXPECT_EQ(window.controller.status()->text(), SmartCaptureController::noCandidatesStatus);
    EXPECT_FALSE(window.controller.confirm()->isEnabled());
    // Covers the image from corner to corner; the crop is expected in the same pixels, and the
    // scale is 400 pixels over 200 points, which is 2.
    window.drag({0, 0, 400, 200});
    EXPECT_TRUE(window.controller.confirm()->isEnabled());
    QTest::keyClick(window.controller.canvas(), Qt::Key_Return);
    ASSERT_EQ(window.reports.finishes, 1);
    ASSERT_TRUE(window.reports.result);
    EXPECT_EQ(window.reports.result->crop, (CropRect{0, 0, 400, 200}));
    EXPECT_EQ(window.reports.result->sourceBounds, source.bounds);
    EXPECT_EQ(window.reports.result->sourceScale(), 2);
}

TEST(SmartCaptureController, ASelectionOnePixelWideIsRefused) {
    Window window;
    window.startAndShow();
    // Sets the selection directly, behind the canvas's pointer handling, so refreshStatus has to
    // be called for the button and the status line to follow. The rectangle is tall enough at 40
    // pixels but just 1 wide.
    window.controller.canvas()->selection.select({}, false, {10, 10, 1, 40});
    window.controller.refreshStatus(true);
    EXPECT_FALSE(window.controller.confirm()->isEnabled());
    // The Return key and commitSelection do not pass through the disabled button, so both have to
    // refuse the selection themselves.
    QTest::keyClick(window.controller.canvas(), Qt::Key_Return);
    window.controller.commitSelection();
    EXPECT_EQ(window.reports.finishes, 0);
    EXPECT_FALSE(window.controller.isFinished());
}

// Follows one drag through its states: the suggestion found for it, the exact rectangle, and back
// to the suggestion, which is then confirmed.
TEST(SmartCaptureController, TreeProposalsComeFirstAndTheStatusNamesTheSuggestion) {
    auto desk = std::make_shared<Desk>();
    // A table 60.3 × 30 points inside the window, 120.6 × 60 pixels.
    desk->tree =
        AXSnapshot{{AXNode{QStringLiteral("0"), std::nullopt, QStringLiteral("AXWindow"), {}, source.bounds, 0, {}, {}},
                    AXNode{QStringLiteral("1"),
                           QStringLiteral("0"),
                           QStringLiteral("AXTable"),
                           {},
                           CropRect{320, 220, 60.3, 30},
                           1,
                           3,
                           2}},
                   1,
                   false,
                   0,
                   source.bounds};
    Window window(desk);
    window.startAndShow();
    ASSERT_FALSE(window.controller.canvas()->candidates().isEmpty());
    EXPECT_EQ(window.controller.canvas()->candidates().first().role, QStringLiteral("AXTable"));
    EXPECT_EQ(window.controller.status()->text(), SmartCaptureController::frozenStatus);
    // The table starts 20 points from the window's corner, at pixel 40, and ends at 160.6 × 100.
    // The drag runs from 38 to 162 and from 38 to 102, so it just encloses the table and picks it
    // as the suggestion.
    window.drag({38, 38, 124, 64});
    EXPECT_EQ(window.controller.status()->text(),
              QStringLiteral("120 × 60 px · Suggested bounds — Tab for alternatives · Return to capture. Reset Crop "
                             "restores the whole window."));
    // Returns to the rectangle as it was dragged, 124 × 64, although the table is still among the
    // proposals.
    window.controller.exact();
    EXPECT_EQ(window.controller.status()->text(),
              QStringLiteral("124 × 64 px · Exact selection · Return to capture. Reset Crop restores the whole "
                             "window."));
    // Leaves the exact rectangle for the table again; without this step the commit below would
    // deliver the 124 × 64 pixels of the drag.
    window.controller.next();
    // A window that is not active cannot give its canvas the focus, so the focus is required just
    // when the platform has activated the window.
    EXPECT_TRUE(window.controller.canvas()->hasFocus() || !window.controller.window()->isActiveWindow());
    window.controller.commitSelection();
    ASSERT_TRUE(window.reports.result);
    // The table spans 40 to 160.6 across, which widens to 40 to 161 and so to 121 pixels, while
    // the status line shows the fraction cut off, as 120.
    EXPECT_EQ(window.reports.result->crop, (CropRect{40, 40, 121, 60})) << "snapped outwards to whole pixels";
}

// Id 0 makes the root, which has no parent; any other id makes a direct child of it. The rectangle
// is in desktop points like source.bounds, not relative to the window and not in pixels.
AXNode treeNode(int id, const char* role, const CropRect& rect) {
    return {QString::number(id),
            id ? std::optional(QStringLiteral("0")) : std::nullopt,
            QString::fromUtf8(role),
            {},
            rect,
            id ? 1 : 0,
            {},
            {}};
}

// Checks that a partial tree is usable at once and that the rest can arrive under a selection
// without disturbing it. The order is essential: the selection is made while the read is held, and
// the hold is released afterwards.
TEST(SmartCaptureController, ShowsTheWindowWhileTheTreeIsReadAndAddsTheRestWithoutMovingTheSelection) {
    auto desk = std::make_shared<Desk>();
    // A group read at once, 200 × 120 pixels, and a button inside it read later.
    desk->tree = AXSnapshot{{treeNode(0, "AXWindow", source.bounds), treeNode(1, "AXGroup", {310, 210, 100, 60}),
                             treeNode(2, "AXButton", {320, 220, 40, 20})},
                            0,
                            true,
                            0,
                            source.bounds};
    desk->treeHold.held = true;
    // The window and the group are reported before the hold; the button, third in the list, comes
    // with the end of the read.
    desk->nodesBeforeHold = 2;
    Window window(desk);
    window.startAndShow();
    SmartCaptureController& controller = window.controller;
    EXPECT_TRUE(controller.readingTree()) << "the window shows before the tree is read";
    const QList<CropCandidate> early = controller.canvas()->candidates();
    ASSERT_FALSE(early.isEmpty());
    EXPECT_EQ(early.first().role, QStringLiteral("AXGroup"));
    EXPECT_FALSE(std::any_of(early.cbegin(), early.cend(), [](const auto& c) { return c.role == u"AXButton"; }));

    // A click on the button's place selects the group, the smallest proposal there so far.
    window.drag({60, 50, 0, 0});
    // The group lies 10 × 10 points into the window and measures 100 × 60, which at scale 2 is 20,
    // 20, 200, 120. The click at 60, 50 is inside it.
    EXPECT_EQ(controller.canvas()->selection.selected, (CropRect{20, 20, 200, 120}));
    EXPECT_TRUE(controller.confirm()->isEnabled()) << "a selection can be confirmed while the tree is read";
    // A copy of the whole selection, not just its rectangle, so that any other change to its state
    // would show up in the comparison below.
    const CropSelection chosen = controller.canvas()->selection;
    const QString statusBefore = controller.status()->text();

    desk->treeHold.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.readingTree(); }, TestSupport::stateDeadline));
    EXPECT_EQ(controller.canvas()->selection, chosen) << "the selection stays when the rest arrives";
    EXPECT_EQ(controller.status()->text(), statusBefore);
    // Works out the expected list with the reader's own function from the complete tree, so the
    // test checks how the lists are merged and not how nodes are ranked.
    const QList<CropCandidate> fromTree = AXReader::candidates(*desk->tree, desk->image.size(), source.bounds);
    // Three nodes give two proposals: the group and the button are offered, the node of the window
    // itself is not.
    ASSERT_EQ(fromTree.size(), 2);
    EXPECT_EQ(controller.canvas()->candidates().mid(0, 2), fromTree) << "all of the tree's proposals, first";
    // The group was already in the early list and now counts among the tree's proposals, hence the
    // 1 taken off. The plain image adds none of its own, so both sides are 0 here; a group listed
    // twice would make the left side 1.
    EXPECT_EQ(controller.canvas()->candidates().size() - fromTree.size(), early.size() - 1)
        << "then those of the borders and the rectangles, once";

    // The next click ranks them all: the button is the smaller.
    window.drag({60, 50, 0, 0});
    // The button lies 20 × 20 points into the window and measures 40 × 20, so it covers 40, 40,
    // 80, 40 in pixels. The same click as before now falls inside both proposals.
    EXPECT_EQ(controller.canvas()->selection.selected, (CropRect{40, 40, 80, 40}));
}

TEST(SmartCaptureController, TheStatusSaysNothingWasFoundOnlyOnceTheTreeIsRead) {
    auto desk = std::make_shared<Desk>();
    // No tree is set either, so once released the read ends in an error and leaves the list of
    // proposals empty.
    desk->treeHold.held = true;
    Window window(desk);
    window.startAndShow();
    ASSERT_TRUE(window.controller.canvas()->candidates().isEmpty());
    // An empty list is not yet a finding while the read goes on, so the line must not say so
    // before its end.
    EXPECT_EQ(window.controller.status()->text(), SmartCaptureController::frozenStatus);
    desk->treeHold.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.controller.readingTree(); }, TestSupport::stateDeadline));
    EXPECT_EQ(window.controller.status()->text(), SmartCaptureController::noCandidatesStatus);
}

// A tree whose window could not be matched (its places cannot be put on
// the frozen window) gives no proposals, and the status line says why,
// whether the read ends before the window shows or after.
TEST(SmartCaptureController, TheStatusSaysWhenTheTreeIsRefused) {
    for (const bool readEndsLater : {false, true}) {
        SCOPED_TRACE(readEndsLater);
        auto desk = std::make_shared<Desk>();
        desk->noWindow = true;
        // When this is false the read ends without waiting, and the release further down has no
        // listener and no effect.
        desk->treeHold.held = readEndsLater;
        Window window(desk);
        window.startAndShow();
        desk->treeHold.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.controller.readingTree(); }, TestSupport::stateDeadline));
        EXPECT_EQ(window.controller.status()->text(), AXReader::noWindowMessage);
        // Turning accessibility on would not help here: the read worked and found no matching
        // window, so the offer stays hidden.
        EXPECT_FALSE(window.controller.access()->isVisibleTo(window.controller.window()));
    }
}

TEST(SmartCaptureController, OffersAccessibilityOnlyWhenTheReadFoundItOff) {
    auto off = std::make_shared<Desk>();
    off->accessibilityOff = true;
    Window window(off);
    window.startAndShow();
    // isVisibleTo asks whether the button would show along with its window, so the answer does not
    // depend on whether the window itself is on screen.
    EXPECT_TRUE(window.controller.access()->isVisibleTo(window.controller.window()));
    window.controller.enableAccessibility();
    EXPECT_EQ(window.controller.status()->text(), QStringLiteral("Accessibility is on."));

    // This read fails as well, because no tree is set, but for a different reason. A failed read
    // alone must not bring up the offer.
    Window other;
    other.startAndShow();
    EXPECT_FALSE(other.controller.access()->isVisibleTo(other.controller.window()));
}

// The captures' status the command reads.
struct FakeCaptureStatus : CaptureStatus {
    bool benchmarkRunning() const override { return benchmark; }
    bool selecting() const override { return false; }

    bool benchmark = false;
};

// The command over an empty desktop and the real capture road, whose
// clipboard writes are kept and whose editor is a fake.
struct Command : CaptureParts<EmptyDesktop> {
    // Turns the feature on, since command.start does nothing without it. Diverted clipboard writes
    // are added to copies; this is the constructor's body, so copies exists by then although it is
    // declared after the clipboard.
    Command() {
        preferences.setExperimentalSmartCapture(true);
        clipboard.divert([this](const QByteArray& png) { copies.append(png); });
    }

    // The names in the order they were recorded, without the session events, so that tests can
    // compare whole lists.
    QStringList names() const {
        QStringList found;
        for (const auto& event : harness.withoutSessions())
            found.append(event.name);
        return found;
    }
    // Smart Capture admitted on source; token is the operation's.
    void startOn() {
        ASSERT_TRUE(command.startOn(source, CaptureSource::globalShortcut));
        ASSERT_TRUE(command.controller());
        const auto started = harness.withoutSessions();
        ASSERT_FALSE(started.isEmpty());
        // The command does not hand out the operation's token, so it is read back from the id in
        // the event just recorded. The check against the gate then shows that this id belongs to
        // the operation now running.
        token = QUuid::fromString(started.last().properties.value(QStringLiteral("operation_id")).toString());
        ASSERT_TRUE(gate.isCurrent(*token));
    }
    void present() {
        startOn();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return command.controller()->window()->isVisible(); }, TestSupport::stateDeadline));
    }
    // Confirms a selection of the open window as a click on one proposal
    // would choose it, and waits until the capture has ended.
    void confirm(const CropRect& proposal) {
        // Fetched before the commit, because afterwards the command gives out no controller. That
        // is why the wait at the end looks at the gate and not at the window.
        SmartCaptureController& controller = *command.controller();
        const CropCandidate candidate{QStringLiteral("7"), QStringLiteral("push button"),
                                      QStringLiteral("Accessibility"), proposal, 1};
        // A rectangle of zero size at the middle of the proposal stands for the click. The
        // selection is set directly, so the point may even lie outside the image, as it does for a
        // proposal that reaches past the edge.
        controller.canvas()->selection.select({candidate}, true, {proposal.midX(), proposal.midY(), 0, 0});
        controller.refreshStatus(true);
        controller.commitSelection();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !gate.isBusy(); }, TestSupport::stateDeadline));
    }

    // The order of these members is the order of their dependencies: the workflow refers to the
    // engine, clipboard, overlays, editor and status, and the command refers to the workflow.
    // Since members are destroyed in reverse, the command goes first.
    CaptureEngine engine{provider};
    // A pasteboard of its own, so that the tests do not go through the one shared by other
    // programs.
    std::unique_ptr<Pasteboard> pasteboard = Pasteboard::makePrivate();
    ImageClipboard clipboard{*pasteboard};
    QList<QByteArray> copies;
    SelectionOverlays overlays;
    FakeCaptureEditor editor{status};
    FakeCaptureStatus captureStatus;
    CaptureWorkflow workflow{services,
                             {
                                 .engine = engine,
                                 .clipboard = clipboard,
                                 .overlays = overlays,
                                 .editor = editor,
                                 .status = captureStatus,
                             }};
    std::shared_ptr<Desk> desk = std::make_shared<Desk>();
    // Empty until startOn has succeeded, so late reports and event ids can be compared only in
    // tests that started that way.
    std::optional<QUuid> token;
    // Takes the same services as the workflow, so both use one gate, one record of events and one
    // status. The last argument replaces the window source with the fakes.
    SmartCaptureCommand command{services, {.workflow = workflow, .editor = editor}, fakes(desk)};
};

// Switched off, the command does nothing; refused by the capture road (a
// benchmark, a busy gate), it shows nothing and is recorded as every
// refused capture is.
TEST(SmartCaptureCommand, RefusesSilently) {
    Command run;
    run.preferences.setExperimentalSmartCapture(false);
    // The switch is tested first: no event is recorded, unlike the two refusals below, which each
    // leave one.
    run.command.start(CaptureSource::appCommand);
    EXPECT_TRUE(run.names().isEmpty());
    run.preferences.setExperimentalSmartCapture(true);
    run.captureStatus.benchmark = true;
    run.command.start(CaptureSource::appCommand);
    run.captureStatus.benchmark = false;
    const std::optional<QUuid> busy = run.gate.begin();
    run.command.start(CaptureSource::globalShortcut);
    // The refused start has neither ended the running operation nor taken its place.
    EXPECT_TRUE(run.gate.isCurrent(*busy));
    EXPECT_FALSE(run.command.controller());
    const QString rejected = AnalyticsEvent(AnalyticsEvent::captureReject).rawValue();
    // One rejection comes from the benchmark and one from the busy gate; the start made while
    // switched off adds none.
    EXPECT_EQ(run.names(), QStringList({rejected, rejected}));
    // The last event is that of the busy gate, whose start came from the global shortcut.
    const auto refusal = run.harness.withoutSessions().last().properties;
    EXPECT_EQ(refusal.value(QStringLiteral("capture_mode")), QStringLiteral("window"));
    EXPECT_EQ(refusal.value(QStringLiteral("action_source")), QStringLiteral("global_shortcut"));
    EXPECT_TRUE(run.status.isEmpty());
}

TEST(SmartCaptureCommand, WithNoApplicationInFrontItSaysSoAndFreesTheGate) {
    Command run;
    // The offscreen platform always has a display; the command needs one to start.
    ASSERT_NE(screenUnderPointer(), nullptr) << "the test needs a display under the pointer";
    // The empty desktop offers no application in front, so the command gives up after the display
    // has been found and says why in the status.
    run.command.start(CaptureSource::appCommand);
    EXPECT_FALSE(run.gate.isBusy());
    EXPECT_FALSE(run.command.controller());
    EXPECT_EQ(run.status, SmartCaptureCommand::restrictedMessage);
    // No start is recorded, so nothing in the record is left waiting for an end or a cancellation.
    EXPECT_FALSE(run.names().contains(QStringLiteral("capture:request_start")));
}

TEST(SmartCaptureCommand, ACancellationIsRecordedAndFreesTheGateAtOnce) {
    Command run;
    run.present();
    ASSERT_EQ(run.names(), QStringList{QStringLiteral("capture:request_start")});
    const auto started = run.harness.withoutSessions().first().properties;
    EXPECT_EQ(started.value(QStringLiteral("capture_mode")), QStringLiteral("window"));
    EXPECT_EQ(started.value(QStringLiteral("action_source")), QStringLiteral("global_shortcut"));
    QTest::keyClick(run.command.controller()->canvas(), Qt::Key_Escape);
    // Checked without running the event loop: the gate has to be free when the key press returns,
    // so that another capture can begin at once.
    EXPECT_FALSE(run.gate.isBusy());
    EXPECT_FALSE(run.command.controller());
    ASSERT_EQ(run.names().size(), 2);
    EXPECT_EQ(run.names().last(), QStringLiteral("capture:request_cancel"));
    // The outcome distinguishes a user who gave up the selection from a capture that went wrong,
    // which is recorded under another event.
    EXPECT_EQ(run.harness.withoutSessions().last().properties.value(QStringLiteral("operation_outcome")),
              QStringLiteral("selection_cancelled"));
    EXPECT_FALSE(run.editor.document);
}

TEST(SmartCaptureCommand, AFailureWhileTheWindowIsAnalysedFreesTheGateAtOnce) {
    Command run;
    // The hold lets startOn return with the operation running; without it the failure could come
    // before the token has been read.
    run.desk->freezeHold.held = true;
    run.desk->freezeFailure = QStringLiteral("The selected window is no longer available.");
    run.startOn();
    EXPECT_TRUE(run.gate.isBusy());
    // The window closes while it is being frozen.
    run.desk->freezeHold.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.gate.isBusy(); }, TestSupport::stateDeadline));
    EXPECT_FALSE(run.command.controller());
    // The failure ends the operation as a failure and must not also be recorded as a cancellation
    // when the controller goes away.
    EXPECT_TRUE(run.names().contains(QStringLiteral("capture:request_fail")));
    EXPECT_FALSE(run.names().contains(QStringLiteral("capture:request_cancel")));
    EXPECT_EQ(run.status, QStringLiteral("The selected window is no longer available."));
}

TEST(SmartCaptureCommand, TheQuitCancelsAnOpenSmartCapture) {
    Command run;
    // Held and not released in this test, so the cancellation has to work while the freeze is
    // still unanswered and before any window shows.
    run.desk->freezeHold.held = true;
    run.startOn();
    run.command.cancel();
    EXPECT_FALSE(run.gate.isBusy());
    EXPECT_EQ(run.names().last(), QStringLiteral("capture:request_cancel"));
}

TEST(SmartCaptureCommand, AConfirmedCropIsDeliveredWithTheWholeWindow) {
    Command run;
    run.present();
    // No proposals are passed, so this rectangle is taken exactly as given.
    run.command.controller()->canvas()->selection.select({}, false, {20, 10, 200, 100});
    run.command.controller()->refreshStatus(true);
    run.command.controller()->commitSelection();
    // The window is let go at the commit, while the delivery goes on; the gate is what tells when
    // that has ended.
    EXPECT_FALSE(run.command.controller());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.gate.isBusy(); }, TestSupport::stateDeadline));
    ASSERT_TRUE(run.editor.document);
    const CaptureDocument& document = *run.editor.document;
    EXPECT_EQ(document.image().size(), QSize(200, 100));
    // The document keeps the whole frozen window behind the crop, and the crop's bounds are in the
    // pixels of that original, so the user can still undo the cropping.
    EXPECT_EQ(document.originalImage().size(), QSize(400, 200));
    EXPECT_EQ(document.cropBounds(), QRectF(20, 10, 200, 100));
    EXPECT_EQ(document.sourceScale(), 2);
    // The document carries the operation's id in the form the events use: upper case and without
    // braces.
    EXPECT_EQ(run.editor.captureID, run.token->toString(QUuid::WithoutBraces).toUpper());
    // Follows whatever output the preferences give Smart Capture, so a different default for the
    // clipboard does not break the test.
    EXPECT_EQ(run.copies.size(), run.preferences.delivery(CaptureAction::smart).output.copiesToClipboard() ? 1 : 0);
}

TEST(SmartCaptureCommand, ALateReportDoesNothing) {
    Command run;
    run.present();
    SmartCaptureController* open = run.command.controller();
    // Ends the operation without telling the command, and lets another take the gate, so that the
    // open window's token is out of date when it reports.
    run.gate.finish(*run.token);
    const std::optional<QUuid> other = run.gate.begin();
    open->cancelCapture();
    // A report is matched by its token: the old window's cancellation must neither free the newer
    // operation nor add an event for its own.
    EXPECT_TRUE(run.gate.isCurrent(*other));
    EXPECT_EQ(run.names(), QStringList{QStringLiteral("capture:request_start")});
}

// The whole window confirmed is delivered as it is: nothing cropped, so
// there is no crop to reset.
TEST(SmartCaptureCommand, TheWholeWindowConfirmedIsDeliveredUncropped) {
    Command run;
    run.present();
    // Goes through a proposal as large as the image, so being uncropped depends on the rectangle
    // and not on how it was chosen.
    run.confirm({0, 0, 400, 200});
    ASSERT_TRUE(run.editor.document);
    EXPECT_FALSE(run.editor.document->isCropped());
    EXPECT_EQ(run.editor.document->image().size(), QSize(400, 200));
    EXPECT_TRUE(run.names().contains(QStringLiteral("capture:request_end")));
}

// A proposal that reaches past the window's edge by all but one column
// leaves a crop one pixel wide once cut to the image, which the document
// refuses: the delivery says so, records the failure and frees the gate,
// and nothing reaches the editor or the clipboard.
TEST(SmartCaptureCommand, ACropTheDocumentRefusesIsSaidAndEndsTheCapture) {
    Command run;
    run.present();
    // The proposal runs from 399.5 to 407.5. Cut to the image's width of 400 it is 399.5 to 400,
    // which widens to the single column from 399 to 400.
    run.confirm({399.5, 20, 8, 60});
    EXPECT_EQ(run.status, QStringLiteral("The smart crop is no longer valid. Try again."));
    EXPECT_FALSE(run.editor.document);
    EXPECT_TRUE(run.copies.isEmpty());
    EXPECT_FALSE(run.command.controller());
    EXPECT_FALSE(run.names().contains(QStringLiteral("capture:request_end")));
    QStringList failed;
    for (const auto& event : run.harness.withoutSessions())
        if (event.name == u"capture:request_fail")
            failed.append(event.properties.value(QStringLiteral("operation_id")).toString());
    // Comparing the whole list shows two things at once: there is exactly one failure, and it
    // bears the id of this capture.
    EXPECT_EQ(failed, QStringList{run.token->toString(QUuid::WithoutBraces).toUpper()})
        << "the capture's one failure, recorded";
}

// Smart Capture on a window chosen beforehand (the rehearsal's test screen,
// the verification run's application) is admitted by the capture road as
// every capture is: refused while another capture or a benchmark runs,
// recorded as each refused capture is, and nothing opens.
TEST(SmartCaptureCommand, AWindowChosenBeforehandIsAdmittedAsEveryCapture) {
    Command run;
    // Another operation holds the gate for the first attempt; for the second the gate is free
    // again and the benchmark is the reason for the refusal.
    const std::optional<QUuid> other = run.gate.begin();
    EXPECT_FALSE(run.command.startOn(source));
    EXPECT_TRUE(run.gate.isCurrent(*other));
    run.gate.finish(*other);
    run.captureStatus.benchmark = true;
    EXPECT_FALSE(run.command.startOn(source, CaptureSource::globalShortcut));
    // A refusal during a benchmark must leave the gate as it was, or the start at the end of this
    // test could not succeed.
    EXPECT_FALSE(run.gate.isBusy());
    EXPECT_FALSE(run.command.controller());
    EXPECT_EQ(run.desk->freezes, 0);
    const QString rejected = AnalyticsEvent(AnalyticsEvent::captureReject).rawValue();
    ASSERT_EQ(run.names(), QStringList({rejected, rejected}));
    const auto refusals = run.harness.withoutSessions();
    // The first attempt named no source, and the record shows that this counts as an application
    // command.
    EXPECT_EQ(refusals.first().properties.value(QStringLiteral("action_source")), QStringLiteral("app_command"));
    EXPECT_EQ(refusals.last().properties.value(QStringLiteral("action_source")), QStringLiteral("global_shortcut"));
    for (const auto& refusal : refusals)
        EXPECT_EQ(refusal.properties.value(QStringLiteral("capture_mode")), QStringLiteral("window"));
    EXPECT_TRUE(run.status.isEmpty());

    run.captureStatus.benchmark = false;
    // Once the reasons are gone the same command starts normally, so a refusal leaves nothing
    // behind that blocks it.
    run.present();
    EXPECT_EQ(run.names().last(), QStringLiteral("capture:request_start"));
}

TEST(SmartCaptureResult, ItsScaleIsThePixelsOfAPointOfTheWindow) {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    // The scale is the image's width over that of the window, 200 / 100 = 2. Neither the crop's
    // size nor the window's place left of the origin enters into it.
    EXPECT_EQ((SmartCaptureResult{image, {10, 10, 60, 30}, {-100, 50, 100, 50}}.sourceScale()), 2);
    // A width of 0 cannot be divided by, so the scale falls back to 1.
    EXPECT_EQ((SmartCaptureResult{image, {0, 0, 200, 100}, {5, 5, 0, 50}}.sourceScale()), 1)
        << "bounds without width give no infinite scale";
}

} // namespace

#include "SmartCaptureControllerTest.moc"
