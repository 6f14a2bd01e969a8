/*
 * Runs the benchmark commands with the X11 capture provider and checks what they leave in the
 * shared metrics, the editor's controls and the open document. The tests start and stop runs
 * through the delegate's commands, then turn the event loop until the run has ended. With unsaved
 * edits a question comes first, and a table of answers works the dialogs through xdotool, whose
 * keys go to the window that has the focus, so a dialog must be active before it is typed into.
 */
#include "DelegateFixture.h"

#include "Programs.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "app/editing/EditorTransfer.h"
#include "canvas/CanvasView.h"
#include "diagnostics/Metrics.h"
#include "document/Arrow.h"
#include "document/CaptureDocument.h"
#include "editor/EditorWindow.h"
#include "platform/X11CaptureProvider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Keeps the order in which the metrics hold the rows, which the check of the capture indices
// relies on.
QList<QVariantMap> rowsNamed(const QString& event) {
    QList<QVariantMap> found;
    for (const QVariantMap& row : Metrics::shared().rows())
        if (row.value(QStringLiteral("event")).toString() == event) found.append(row);
    return found;
}

// Builds the menus and the editor window up front, because the tests read the backend popup and
// the status label from the session's controls.
struct BenchmarkFixture : DelegateFixture {
    BenchmarkFixture() : DelegateFixture(false, std::make_unique<X11CaptureProvider>()) {
        delegate->shell().buildMenus();
        delegate->session().buildEditorWindow();
    }
    // Turns the event loop for up to a minute until no benchmark runs. It is true at once when
    // none has started, so a test that needs a run must first see it running.
    bool finished() {
        return QTest::qWaitFor([this] { return !delegate->capturing().benchmarkRunning(); }, 60000);
    }
};

TEST(Benchmark, TenCapturesAreLoggedAndSummed) {
    BenchmarkFixture fixture;
    // Rows already in the metrics are counted first and skipped below, so only this run's captures
    // are looked at.
    const qsizetype before = rowsNamed(QStringLiteral("benchmark_capture")).size();
    fixture.delegate->commands.perform(Command::runShortBenchmark);
    ASSERT_TRUE(fixture.delegate->capturing().benchmarkRunning());
    // The backend cannot be changed during a run; the popup is enabled again when the run ends.
    EXPECT_FALSE(fixture.delegate->session().controls().backendPopup->isEnabled());
    ASSERT_TRUE(fixture.finished());
    const QList<QVariantMap> captures = rowsNamed(QStringLiteral("benchmark_capture")).mid(before);
    ASSERT_EQ(captures.size(), 10);
    const QString runID = captures.first().value(QStringLiteral("run_id")).toString();
    for (int index = 0; index < 10; ++index) {
        EXPECT_EQ(captures[index].value(QStringLiteral("index")).toInt(), index);
        EXPECT_EQ(captures[index].value(QStringLiteral("run_id")).toString(), runID);
        EXPECT_EQ(captures[index].value(QStringLiteral("width")).toInt(), 1920);
    }
    const QList<QVariantMap> ends = rowsNamed(QStringLiteral("benchmark_end"));
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.first().value(QStringLiteral("count")).toInt(), 10);
    EXPECT_FALSE(ends.first().value(QStringLiteral("cancelled")).toBool());
    // Only the start of the text is compared, since the measured times after it differ from run to
    // run.
    EXPECT_TRUE(
        fixture.delegate->session().controls().status->text().startsWith(QStringLiteral("10 captures · median ")));
    EXPECT_TRUE(fixture.delegate->session().controls().backendPopup->isEnabled());
    EXPECT_TRUE(fixture.delegate->session().editor()->isVisible());
}

// Both commands are given before the event loop turns, so the stop comes ahead of the first
// capture. The run still logs its end, with a count of 0 and marked as cancelled, and leaves the
// status text as it was.
TEST(Benchmark, CancellingBeforeTheFirstCaptureEndsWithNone) {
    BenchmarkFixture fixture;
    const QString status = fixture.delegate->session().controls().status->text();
    fixture.delegate->commands.perform(Command::runShortBenchmark);
    fixture.delegate->commands.perform(Command::stopBenchmark);
    ASSERT_TRUE(fixture.finished());
    const QList<QVariantMap> ends = rowsNamed(QStringLiteral("benchmark_end"));
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.first().value(QStringLiteral("count")).toInt(), 0);
    EXPECT_TRUE(ends.first().value(QStringLiteral("cancelled")).toBool());
    EXPECT_TRUE(rowsNamed(QStringLiteral("benchmark_capture")).isEmpty());
    EXPECT_EQ(fixture.delegate->session().controls().status->text(), status);
}

// The second start uses the other benchmark command. A single logged end shows that it neither
// began a run of its own nor queued one behind the first.
TEST(Benchmark, ASecondStartWhileOneRunsDoesNothing) {
    BenchmarkFixture fixture;
    fixture.delegate->commands.perform(Command::runShortBenchmark);
    fixture.delegate->commands.perform(Command::runBenchmark);
    fixture.delegate->commands.perform(Command::stopBenchmark);
    ASSERT_TRUE(fixture.finished());
    EXPECT_EQ(rowsNamed(QStringLiteral("benchmark_end")).size(), 1);
}

using TestSupport::xdotool;

// A shown dialog of the editor window of type T, once it has the keys.
template <typename T>
T* activeSheet(AppDelegate& delegate) {
    // Null when no such dialog becomes active before the deadline. If several are visible, the
    // last one found is taken.
    T* found = nullptr;
    const bool active = QTest::qWaitFor(
        [&] {
            // Cleared on each poll, so a dialog that has closed since the last one is not kept as
            // a stale pointer.
            found = nullptr;
            for (T* dialog : delegate.session().editor()->findChildren<T*>())
                if (dialog->isVisible()) found = dialog;
            return found && QApplication::activeWindow() == found;
        },
        TestSupport::stateDeadline);
    return active ? found : nullptr;
}

// Clicks with the X server's pointer at the centre of the button whose text is exactly title. Qt's
// global coordinates are passed on unscaled, which needs a device pixel ratio of 1. Without such a
// button it returns false, and the test fails on the answer.
bool clickButton(QMessageBox& question, const QString& title) {
    for (const QAbstractButton* button : question.buttons())
        if (button->text() == title) {
            const QPoint centre = button->mapToGlobal(button->rect().center());
            return xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                            QStringLiteral("click"), QStringLiteral("1")});
        }
    return false;
}

// The test image in the editor with one arrow drawn on it: one edit to undo.
struct EditedDocument : BenchmarkFixture {
    EditedDocument() {
        delegate->commands.perform(Command::openTestImage);
        document = delegate->session().canvas()->document();
        // GoogleTest's fatal assertions cannot be used in a constructor, so a missing document is
        // left null for the tests to assert on.
        if (document) document->addArrow(Arrow({40, 40}, {300, 200}));
    }
    // Shared ownership keeps the edited document alive after a run has replaced it on the canvas,
    // so the two can still be compared.
    std::shared_ptr<CaptureDocument> document;
};

struct AnswerRow {
    const char* name;
    // Answers the shown question, and the save panel when one follows; the
    // file to save to, when the answer saves.
    std::function<bool(AppDelegate& delegate, QMessageBox& question, const QString& file)> answer;
    // Whether the answer writes the image to file; if not, the test expects no file of that name.
    bool saves;
    // Whether the benchmark is expected to start after the answer.
    bool runs;
};

class BenchmarkQuestion : public testing::TestWithParam<AnswerRow> {};

// Waits for the file panel to be active, since keys sent earlier would reach the question instead.
bool typeIntoPanel(AppDelegate& delegate, const QStringList& keys) {
    if (!activeSheet<QFileDialog>(delegate)) return false;
    return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} + keys);
}

// Each answer is a chain of steps that stops at the first failure and returns false. The test has
// already waited for the question to be active, so a row may send keys to it at once.
const AnswerRow answerRows[] = {
    {"Cancel", [](AppDelegate&, QMessageBox& question, const QString&) { return clickButton(question, "Cancel"); },
     false, false},
    {"EscapeIsCancel",
     [](AppDelegate&, QMessageBox&, const QString&) {
         return xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
     },
     false, false},
    {"RunAnyway",
     [](AppDelegate&, QMessageBox& question, const QString&) { return clickButton(question, "Run Anyway"); }, false,
     true},
    {"SavePNGThenRun",
     [](AppDelegate& delegate, QMessageBox&, const QString& file) {
         // Return is the default: save. The panel's name field has the keys.
         return xdotool({QStringLiteral("key"), QStringLiteral("Return")}) &&
                typeIntoPanel(delegate, {QStringLiteral("ctrl+a")}) &&
                xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), file}) &&
                xdotool({QStringLiteral("key"), QStringLiteral("Return")});
     },
     true, true},
    {"SavePanelCancelled",
     [](AppDelegate& delegate, QMessageBox& question, const QString&) {
         // Cancelling the panel calls off the run as well: nothing is saved and nothing starts.
         return clickButton(question, QStringLiteral("Save PNG…")) &&
                typeIntoPanel(delegate, {QStringLiteral("Escape")});
     },
     false, false},
};

INSTANTIATE_TEST_SUITE_P(Answers, BenchmarkQuestion, testing::ValuesIn(answerRows), TestSupport::RowName());

} // namespace

// The run ends with its last capture as the editor's document, so it asks
// first; each answer leaves the document and its undo history as it says.
TEST_P(BenchmarkQuestion, LeavesTheEditedDocumentAsTheAnswerSays) {
    EditedDocument fixture;
    ASSERT_NE(fixture.document, nullptr);
    // Taken after the arrow was added, so an equal revision later means that the dialogs changed
    // nothing in the document.
    const quint64 revision = fixture.document->revision();
    const qsizetype captures = rowsNamed(QStringLiteral("benchmark_capture")).size();
    const QString file = TestSupport::uniquePath(QStringLiteral("before-benchmark")) + QStringLiteral(".png");

    fixture.delegate->commands.perform(Command::runShortBenchmark);
    // The command returns while the question is still open, and the run must not have begun by
    // then.
    EXPECT_FALSE(fixture.delegate->capturing().benchmarkRunning());
    QMessageBox* question = activeSheet<QMessageBox>(*fixture.delegate);
    ASSERT_NE(question, nullptr) << "no question before the run";
    EXPECT_EQ(question->text(), QStringLiteral("Save your image before the benchmark?"));
    ASSERT_TRUE(GetParam().answer(*fixture.delegate, *question, file));

    // Covers the question and the save panel alike; the outcome is judged only when neither is
    // attached any more.
    const auto sheetsGone = [&] { return !fixture.delegate->session().editor()->hasAttachedSheet(); };
    ASSERT_TRUE(QTest::qWaitFor(sheetsGone, TestSupport::stateDeadline));
    if (GetParam().saves) {
        // A missing or half-written file can load as a null image of size 0 × 0, so the test polls
        // until the size matches the document's.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QImage(file).size() == QSize(fixture.document->pixelSize().toSize()); },
                            TestSupport::stateDeadline));
    } else {
        // Searches for the start of the name rather than the exact path, so a file saved under a
        // variation of it is noticed too.
        EXPECT_TRUE(TestSupport::folderEntries(QFileInfo(file).absolutePath())
                        .filter(QStringLiteral("before-benchmark"))
                        .isEmpty());
    }
    if (GetParam().runs) {
        // The start has to be seen first: finished() would return true straight away if the run
        // had not begun yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.delegate->capturing().benchmarkRunning(); },
                                    TestSupport::stateDeadline));
        ASSERT_TRUE(fixture.finished());
        EXPECT_EQ(rowsNamed(QStringLiteral("benchmark_capture")).size(), captures + 10);
        const std::shared_ptr<CaptureDocument> shown = fixture.delegate->session().canvas()->document();
        ASSERT_NE(shown, nullptr);
        // The last capture arrives as a new document with its own id and an empty undo history,
        // instead of being put into the edited one.
        EXPECT_NE(shown->id(), fixture.document->id());
        EXPECT_FALSE(shown->canUndo());
    } else {
        EXPECT_FALSE(fixture.delegate->capturing().benchmarkRunning());
        EXPECT_EQ(rowsNamed(QStringLiteral("benchmark_capture")).size(), captures);
        // Compares the pointers: the canvas must still hold the very same document, not an equal
        // copy.
        EXPECT_EQ(fixture.delegate->session().canvas()->document(), fixture.document);
        EXPECT_EQ(fixture.document->revision(), revision);
        EXPECT_EQ(fixture.document->arrows().size(), 1);
        EXPECT_TRUE(fixture.document->canUndo());
    }
}

// Saved, the edits are no longer at stake: the next run asks nothing.
TEST(Benchmark, ADocumentSavedSinceItsLastEditIsReplacedWithoutAQuestion) {
    EditedDocument fixture;
    ASSERT_NE(fixture.document, nullptr);
    const QString folder = TestSupport::newFolder(QStringLiteral("saved-before-benchmark"));
    fixture.delegate->transfer().exports().saveDocument(folder, false);
    // The file alone is not enough, as the save may still be under way when it appears; the
    // delegate must be idle too.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !TestSupport::folderEntries(folder).isEmpty() && !fixture.delegate->isBusy(); },
                        TestSupport::stateDeadline));
    fixture.delegate->commands.perform(Command::runShortBenchmark);
    // Running right after the command, where an edited document would have the question open and
    // no run yet.
    EXPECT_TRUE(fixture.delegate->capturing().benchmarkRunning());
    ASSERT_TRUE(fixture.finished());
}
