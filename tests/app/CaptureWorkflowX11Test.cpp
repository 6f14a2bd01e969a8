/*
 * Runs the application's captures against a live X server and checks what each leaves behind:
 * clipboard, save folder, status line, heads-up, editor and recorded events. A test sets
 * preferences on a desk, starts a capture through the workflow, a command or a real key press, and
 * compares the results. A capture is a coroutine: its task is either awaited at once or kept
 * pending while the test acts on a selection or a silent folder. The waits keep the event loop
 * turning, which the pending captures and xclip's requests to this process depend on. Clipboard,
 * metrics log and screen outlast a single desk.
 */
#include "AwaitTask.h"
#include "CaptureDesk.h"
#include "HungFileSystem.h"

#include "Programs.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "analytics/AnalyticsEvent.h"
#include "app/FixtureWindow.h"
#include "app/reporting/LinearConnectionController.h"
#include "app/reporting/SupportReportController.h"
#include "canvas/CanvasView.h"
#include "capture/AreaSelectionSession.h"
#include "capture/CaptureEngine.h"
#include "capture/ClipboardWriter.h"
#include "capture/ImageClipboard.h"
#include "capture/SelectionView.h"
#include "capture/SelectionWindow.h"
#include "diagnostics/Metrics.h"
#include "document/CaptureDocument.h"
#include "document/CategorizedOperationError.h"
#include "editor/Command.h"
#include "editor/EditorWindow.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/Pasteboard.h"
#include "platform/ScreenSpace.h"
#include "platform/X11CaptureProvider.h"
#include "platform/XcbConnection.h"
#include "reporting/ReportOutbox.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

// Google Test takes ownership of the environment, so it is not deleted here. The constant exists
// so that the registration runs during static initialisation, before the tests start.
const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// Runs xclip while the event loop answers its requests for our selection.
QByteArray xclip(const QStringList& arguments) {
    QProcess process;
    // The spy is connected before the start so that the finish cannot go unseen. Its wait turns
    // the event loop; QProcess::waitForFinished would block it, and xclip would wait for data that
    // this process, as the selection's owner, could not hand over.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral("xclip"), arguments);
    EXPECT_TRUE(finished.wait(TestSupport::stateDeadline)) << "xclip did not finish";
    return process.readAllStandardOutput();
}

// Asks the clipboard's owner for its list of formats, one on each line, and keeps the image ones
// in their order. Comparing the result with a list of one therefore also proves that no second
// image format is offered.
QStringList imageTargets() {
    QStringList images;
    for (const QByteArray& target : xclip({"-selection", "clipboard", "-t", "TARGETS", "-o"}).split('\n'))
        if (target.startsWith("image/")) images.append(QString::fromLatin1(target));
    return images;
}

struct OutputRow {
    const char* name;
    CaptureOutput output;
    CaptureFileFormat format;
    // Serves as the expected number of clipboard rows in the timing log as well: false compares as
    // 0 and true as 1.
    bool clipboard;
    // The file's first bytes, or empty when nothing is saved.
    QByteArray magic;
    // UTF-8 text that the status line must end with; what stands before it is left open.
    const char* suffix;
};

class DeliveryOutputs : public testing::TestWithParam<OutputRow> {};

TEST_P(DeliveryOutputs, EditorOpenGetsItsStatusFileAndClipboard) {
    const OutputRow& row = GetParam();
    CaptureDesk desk;
    Preferences& preferences = desk.delegate->preferences();
    preferences.setCaptureOutput(row.output);
    preferences.setCaptureFileFormat(row.format);
    preferences.setAutoOpen(true);
    preferences.setSaveFolder(desk.folder.path());
    // A trap for the rows that expect no copy: a write to the clipboard would throw. For the other
    // rows the second diversion below takes its place and writes to the desktop's clipboard.
    desk.delegate->capturing().clipboard().divert(
        [](const QByteArray&) { throw std::logic_error("this output writes no clipboard"); });
    if (row.clipboard)
        desk.delegate->capturing().clipboard().divert(
            [&](const QByteArray& png) { ClipboardWriter::copyImage(png, Pasteboard::general()); });

    const CaptureOutcome outcome = desk.captureFull();

    EXPECT_EQ(outcome.kind, CaptureOutcome::delivered) << outcome.message.toStdString();
    EXPECT_TRUE(desk.status().endsWith(QString::fromUtf8(row.suffix))) << desk.status().toStdString();
    EXPECT_EQ(rowsOf(QStringLiteral("capture_clipboard_ready"), desk.delegate->session().captureID).size(),
              row.clipboard);
    const QStringList files = desk.savedFiles();
    // The listing includes hidden files, so a temporary file left beside the saved one would make
    // the count 2 and fail here.
    ASSERT_EQ(files.size(), row.magic.isEmpty() ? 0 : 1) << files.join(u',').toStdString();
    if (!row.magic.isEmpty()) {
        EXPECT_TRUE(files.first().startsWith(QStringLiteral("Vantrel "))) << files.first().toStdString();
        QFile file(desk.folder.filePath(files.first()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Reads just as many bytes as the row names, two for the JPEG row and four for the PNG
        // one.
        EXPECT_EQ(file.read(row.magic.size()), row.magic);
    }
    EXPECT_TRUE(desk.delegate->session().editor()->isVisible());
    EXPECT_FALSE(desk.delegate->isBusy());
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, DeliveryOutputs,
    testing::Values(OutputRow{"bothJpeg", CaptureOutput::both, CaptureFileFormat::jpeg, true, "\xFF\xD8",
                              " · Copied and saved"},
                    OutputRow{"folderPng", CaptureOutput::folder, CaptureFileFormat::png, false, "\x89PNG", " · Saved"},
                    OutputRow{"editorOnly", CaptureOutput::editor, CaptureFileFormat::png, false, {}, " · Captured"}),
    TestSupport::RowName());

TEST(CaptureWorkflow, FullCaptureLandsOnlyAPngOnTheClipboardAndChangesNothingElse) {
    CaptureDesk desk;
    desk.delegate->preferences().setCaptureOutput(CaptureOutput::clipboard);
    desk.delegate->preferences().setAutoOpen(false);
    // Taken before the capture, since a successful copy with the editor kept closed must leave the
    // status line as it was.
    const QString before = desk.status();

    const CaptureOutcome outcome = desk.captureFull();

    ASSERT_EQ(outcome.kind, CaptureOutcome::delivered) << outcome.message.toStdString();
    EXPECT_EQ(imageTargets(), QStringList{QStringLiteral("image/png")});
    const QByteArray png = xclip({"-selection", "clipboard", "-t", "image/png", "-o"});
    const QImage pasted = QImage::fromData(png, "PNG");
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The screen's geometry is in points and the PNG in device pixels: 1280 x 800 points at a
    // ratio of 2 would be 2560 x 1600 pixels.
    EXPECT_EQ(pasted.size(), screen->geometry().size() * screen->devicePixelRatio());
    EXPECT_EQ(rowsOf(QStringLiteral("capture_clipboard_ready"), desk.delegate->session().captureID).size(), 1);
    EXPECT_EQ(desk.status(), before);
    EXPECT_FALSE(desk.delegate->feedback().isVisible());
    EXPECT_FALSE(desk.delegate->session().editor()->isVisible());
    EXPECT_FALSE(desk.delegate->isBusy());
    // The same bytes serve a later copy of the unedited capture.
    EXPECT_EQ(desk.delegate->capturing().clipboard().encodedPNG(*desk.delegate->session().canvas()->document()), png);
}

// The one clipboard writer: diverted once, it takes both the delivery's PNG
// and the editor's Copy of the unedited capture (the same bytes, not encoded
// again), and the desktop clipboard is left alone.
TEST(CaptureWorkflow, ADivertedClipboardTakesTheDeliveryAndTheEditorsCopy) {
    CaptureDesk desk;
    desk.delegate->preferences().setCaptureOutput(CaptureOutput::clipboard);
    desk.delegate->preferences().setAutoOpen(false);
    QList<QByteArray> written;
    desk.delegate->capturing().clipboard().divert([&](const QByteArray& png) { written.append(png); });
    // The count is compared again at the end. Unlike a comparison of contents, it would also show
    // a write that put the same picture on the desktop's clipboard.
    const qint64 changes = Pasteboard::general().changeCount();

    const CaptureOutcome outcome = desk.captureFull();

    ASSERT_EQ(outcome.kind, CaptureOutcome::delivered) << outcome.message.toStdString();
    ASSERT_EQ(written.size(), 1);
    EXPECT_FALSE(QImage::fromData(written.first(), "PNG").isNull());
    // The export returns an optional task. An empty one would mean that no copy was begun, so it
    // is asserted before it is unwrapped and awaited.
    std::optional<QCoro::Task<>> copy = desk.delegate->transfer().exports().copyDocumentImage(false);
    ASSERT_TRUE(copy);
    TestSupport::awaitTask(std::move(*copy));
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written.last(), written.first());
    EXPECT_EQ(Pasteboard::general().changeCount(), changes);
    EXPECT_FALSE(desk.delegate->isBusy());
}

TEST(CaptureWorkflow, AGoneSaveFolderStillCopiesAndSaysWhy) {
    CaptureDesk desk;
    Preferences& preferences = desk.delegate->preferences();
    preferences.setCaptureOutput(CaptureOutput::both);
    preferences.setAutoOpen(false);
    preferences.setSaveFolder(desk.folder.path());
    // The folder goes after it has been stored as the choice, so the preference names a place that
    // no longer exists when the capture saves.
    ASSERT_TRUE(desk.folder.remove());

    desk.captureFull();

    // The one sentence has to say both things: that the picture was kept and copied, and why the
    // file is missing.
    EXPECT_EQ(desk.status(), QStringLiteral("Screenshot retained and copied. Saving failed: The chosen save folder is "
                                            "unavailable. Choose it again in Settings."));
    EXPECT_EQ(imageTargets(), QStringList{QStringLiteral("image/png")});
    EXPECT_TRUE(desk.delegate->feedback().isVisible());
    EXPECT_FALSE(desk.delegate->isBusy());
}

struct SilentFolderRow {
    const char* name;
    CaptureOutput output;
    // What the status line and the heads-up say once the save gives up, with
    // %1 for the folder; empty when nothing is saved, so nothing is said.
    const char* sentence;
};

class ASaveFolderThatDoesNotAnswer : public testing::TestWithParam<SilentFolderRow> {};

// A save folder on a file system that does not answer (a network share whose
// server went away) holds up neither the capture nor the application: the
// PNG is on the clipboard, for another program to read, while the save
// still waits; once the save gives up, the status line and the heads-up
// say the folder did not answer. A capture that saves nothing never looks
// at the folder.
TEST_P(ASaveFolderThatDoesNotAnswer, CopiesFirstThenSaysSo) {
    const SilentFolderRow& row = GetParam();
    // Made before the desk and so destroyed after it: the file system is there for as long as the
    // desk may still have work waiting in it.
    HungFileSystem hung;
    SKIP_WITHOUT_HUNG_MOUNT(hung);
    CaptureDesk desk;
    Preferences& preferences = desk.delegate->preferences();
    preferences.setCaptureOutput(row.output);
    preferences.setAutoOpen(false);
    // As stored when the share still answered.
    desk.harness.defaults->set(QStringLiteral("saveFolderBookmark"), hung.path().toUtf8());
    // The row that saves nothing is expected to leave this text in place.
    const QString before = desk.status();

    // The task is kept instead of awaited so that the clipboard can be read while the save is
    // still pending.
    QCoro::Task<CaptureOutcome> capture = desk.delegate->capturing().workflow().capture({CaptureMode::full, {}});
    // Each poll runs xclip anew, and its wait turns the event loop too, so the pending capture
    // goes on meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([] { return imageTargets() == QStringList{QStringLiteral("image/png")}; },
                                TestSupport::stateDeadline))
        << "the PNG did not reach the clipboard";
    const QImage pasted = QImage::fromData(xclip({"-selection", "clipboard", "-t", "image/png", "-o"}), "PNG");
    const QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(pasted.size(), screen->geometry().size() * screen->devicePixelRatio());
    const CaptureOutcome outcome = TestSupport::awaitTask(std::move(capture));

    EXPECT_EQ(outcome.kind, CaptureOutcome::delivered);
    // The row's first character decides: an empty literal gives an empty string and skips arg(),
    // which has no %1 to fill there. Otherwise the folder's path replaces %1.
    const QString sentence = *row.sentence ? QString::fromUtf8(row.sentence).arg(hung.path()) : QString();
    EXPECT_EQ(outcome.message, sentence);
    EXPECT_EQ(desk.status(), sentence.isEmpty() ? before : sentence);
    EXPECT_EQ(desk.delegate->feedback().isVisible(), !sentence.isEmpty());
    // The label is read only when a heads-up is due, as the row without a sentence shows none.
    if (!sentence.isEmpty()) EXPECT_EQ(desk.delegate->feedback().messageLabel()->text(), sentence);
    EXPECT_FALSE(desk.delegate->isBusy());
    // The file system is still held at this point, so the capture ended by giving up its wait and
    // not because the folder answered at last.
    EXPECT_FALSE(hung.released()) << "the capture waited for the file system";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ASaveFolderThatDoesNotAnswer,
    testing::Values(SilentFolderRow{"copy_and_save", CaptureOutput::both,
                                    "Screenshot retained and copied. Saving failed: The folder “%1” did not answer."},
                    SilentFolderRow{"copy_to_clipboard", CaptureOutput::clipboard, ""}),
    TestSupport::RowName());

// Captures in a row at a save folder that does not answer hold one thread
// in it: each after the first is told at once that the folder did not
// answer, rather than leaving a thread of its own waiting there.
TEST(CaptureWorkflow, CapturesInARowAtASilentSaveFolderHoldOneThreadInIt) {
    // Declared ahead of the desk so that it outlives it. The count of threads below also depends
    // on no thread of an earlier test being left, hence the wait for zero first.
    HungFileSystem hung;
    SKIP_WITHOUT_HUNG_MOUNT(hung);
    // Those of an earlier test end once its file system is released.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return TestSupport::threadsNamed("save folder") == 0; }, TestSupport::stateDeadline));
    CaptureDesk desk;
    Preferences& preferences = desk.delegate->preferences();
    preferences.setCaptureOutput(CaptureOutput::both);
    preferences.setAutoOpen(false);
    // As stored when the share still answered.
    desk.harness.defaults->set(QStringLiteral("saveFolderBookmark"), hung.path().toUtf8());
    const QString sentence =
        QStringLiteral("Screenshot retained and copied. Saving failed: The folder “%1” did not answer.")
            .arg(hung.path());
    // Each capture is awaited before the next begins, so the second and third start when the first
    // has already given up on the folder.
    for (int capture = 1; capture <= 3; ++capture) {
        const CaptureOutcome outcome = desk.captureFull();
        EXPECT_EQ(outcome.kind, CaptureOutcome::delivered) << "capture " << capture;
        EXPECT_EQ(outcome.message, sentence) << "capture " << capture;
    }
    // A thread left behind by each capture would make this 3. The one counted is still stuck in
    // the folder, as the file system has not been released.
    EXPECT_EQ(TestSupport::threadsNamed("save folder"), 1);
    EXPECT_FALSE(hung.released()) << "a capture waited for the file system";
}

// Captures pressed while the one before still waits for a save folder that
// does not answer, before that wait ends, are each told why nothing was
// taken, naming the folder; the first then says the folder did not answer.
TEST(CaptureWorkflow, CapturesPressedWhileASaveWaitsForItsFolderAreToldWhy) {
    HungFileSystem hung;
    SKIP_WITHOUT_HUNG_MOUNT(hung);
    // Those of an earlier test end once its file system is released.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return TestSupport::threadsNamed("save folder") == 0; }, TestSupport::stateDeadline));
    CaptureDesk desk;
    Preferences& preferences = desk.delegate->preferences();
    preferences.setCaptureOutput(CaptureOutput::both);
    preferences.setAutoOpen(false);
    // As stored when the share still answered.
    desk.harness.defaults->set(QStringLiteral("saveFolderBookmark"), hung.path().toUtf8());
    // Left pending on purpose: the presses below must fall into the time in which this capture's
    // save is waiting.
    QCoro::Task<CaptureOutcome> first = desk.delegate->capturing().workflow().capture({CaptureMode::full, {}});
    // The first capture's save is looking at the folder.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return TestSupport::threadsNamed("save folder") == 1; }, TestSupport::stateDeadline));
    const QString told = CaptureWorkflow::stillSavingMessage.arg(hung.path());
    for (int press = 1; press <= 3; ++press) {
        // The heads-up and the status line are emptied before each press, so the texts checked
        // afterwards come from this press and not from the one before.
        desk.delegate->feedback().close();
        desk.delegate->session().setStatus(QString());
        // The checks follow without a wait, so the refusal must already be on show when this call
        // returns.
        desk.delegate->performCaptureAction(CaptureAction::full, CaptureSource::globalShortcut);
        // Guards the premise of the test: once the first save has given up, a press would no
        // longer meet a capture in progress, and the texts below would be the wrong ones to
        // expect.
        ASSERT_FALSE(first.isReady()) << "the first capture's save ended before press " << press;
        EXPECT_EQ(desk.status(), told) << "press " << press;
        const QLabel* heading = desk.delegate->feedback().messageLabel();
        EXPECT_TRUE(desk.delegate->feedback().isVisible()) << "press " << press;
        // Without a label an empty string is compared, which fails the expectation instead of
        // dereferencing null.
        EXPECT_EQ(heading ? heading->text() : QString(), told) << "press " << press;
    }
    // The refused presses must not have disturbed the first capture, which still ends with its own
    // message about the folder.
    const CaptureOutcome outcome = TestSupport::awaitTask(std::move(first));
    EXPECT_EQ(outcome.message,
              QStringLiteral("Screenshot retained and copied. Saving failed: The folder “%1” did not answer.")
                  .arg(hung.path()));
    EXPECT_FALSE(desk.delegate->isBusy());
    EXPECT_FALSE(hung.released()) << "a capture waited for the file system";
}

// Without a chosen folder the desktop's download folder is made when missing.
TEST(CaptureWorkflow, WithoutASaveFolderAMissingDownloadsFolderIsMade) {
    CaptureDesk desk;
    Preferences& preferences = desk.delegate->preferences();
    preferences.setCaptureOutput(CaptureOutput::both);
    preferences.setAutoOpen(false);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Deletes the folder with everything in it, so the location must be one that belongs to the
    // test run. It also makes the count of one PNG below exact, since no older file can remain.
    QDir(downloads).removeRecursively();

    const CaptureOutcome outcome = desk.captureFull();

    EXPECT_FALSE(desk.status().contains(QStringLiteral("Saving failed"))) << desk.status().toStdString();
    EXPECT_EQ(QDir(downloads).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 1);
    EXPECT_EQ(imageTargets(), QStringList{QStringLiteral("image/png")});
    EXPECT_FALSE(desk.delegate->isBusy());
}

// The save runs on a worker: its failure reaches the status line as the
// file system's reason in words, and analytics as a file failure.
TEST(CaptureWorkflow, ADownloadsFolderThatCannotBeMadeIsNamed) {
    CaptureDesk desk;
    Preferences& preferences = desk.delegate->preferences();
    preferences.setCaptureOutput(CaptureOutput::both);
    preferences.setAutoOpen(false);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir(downloads).removeRecursively();
    // A file where the folder would be.
    QFile blocker(downloads);
    // Opening for writing creates the file. A folder cannot be made at a path that a plain file
    // holds, which is the failure wanted here.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const CaptureOutcome outcome = desk.captureFull();

    EXPECT_TRUE(desk.status().startsWith(QStringLiteral("Screenshot retained and copied. Saving failed: ")))
        << desk.status().toStdString();
    // The reason has to name the path, since the user did not choose this folder and could not
    // tell which one is meant.
    EXPECT_TRUE(desk.status().contains(downloads)) << desk.status().toStdString();
    EXPECT_EQ(outcome.message, desk.status());
    EXPECT_TRUE(desk.delegate->feedback().isVisible());
    QVariantMap failed;
    // Keeps the properties of the last matching event. If none was recorded the map stays empty
    // and the comparison after the loop fails.
    for (const auto& event : desk.harness.withoutSessions())
        if (event.name == u"export:image_fail") failed = event.properties;
    EXPECT_EQ(failed.value(QStringLiteral("error_category")), QStringLiteral("file_or_encoding"));
    EXPECT_EQ(imageTargets(), QStringList{QStringLiteral("image/png")});
    EXPECT_FALSE(desk.delegate->isBusy());
    // Clears the path again, so that a later test can have the folder made there.
    QFile::remove(downloads);
}

TEST(CaptureWorkflow, ARefusedClipboardStillSavesAndOffersTheCopyAgain) {
    CaptureDesk desk;
    Preferences& preferences = desk.delegate->preferences();
    preferences.setCaptureOutput(CaptureOutput::both);
    preferences.setAutoOpen(false);
    preferences.setSaveFolder(desk.folder.path());
    bool refuse = true;
    int written = 0;
    // Refuses by throwing while the flag is set, and counts the writes it lets through. Clearing
    // the flag later lets the retry succeed through the same diversion.
    desk.delegate->capturing().clipboard().divert([&](const QByteArray&) {
        if (refuse)
            throw CategorizedOperationError(CategorizedOperationError::Category::clipboardWrite,
                                            QStringLiteral("refused"));
        ++written;
    });
    const QString before = desk.status();

    const CaptureOutcome outcome = desk.captureFull();

    EXPECT_EQ(outcome.kind, CaptureOutcome::delivered);
    // The save must go ahead although the copy threw: one failing output does not take the other
    // with it.
    EXPECT_EQ(desk.savedFiles().size(), 1);
    // The editor's refresh has put the new document's size and zoom first.
    EXPECT_NE(desk.status(), before + QStringLiteral(" · Not copied"));
    // Only the tail is compared, so the picture's size in front of it may be that of any screen.
    EXPECT_TRUE(desk.status().endsWith(QStringLiteral(" px · 100% · Not copied"))) << desk.status().toStdString();
    const QLabel* label = desk.delegate->session().controls().copyFailureLabel;
    EXPECT_EQ(label->text(), QStringLiteral("Screenshot captured, but couldn’t copy it."));
    // isHidden() reads the banner's own state. isVisible() would be false here whatever that state
    // is, because the editor around it is not on screen with auto-open off.
    EXPECT_FALSE(desk.delegate->session().controls().copyFailureBanner->isHidden());
    ASSERT_TRUE(desk.delegate->feedback().isVisible());
    QStringList titles;
    for (const QPushButton* button : desk.delegate->feedback().panel()->findChildren<QPushButton*>())
        titles.append(button->text());
    EXPECT_TRUE(titles.contains(QStringLiteral("Open captured image"))) << titles.join(u',').toStdString();

    refuse = false;
    auto* retry = desk.delegate->session().controls().copyFailureBanner->findChild<QPushButton*>();
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Copy Screenshot"));
    // click() runs the connected handlers before it returns, and the checks follow without a wait:
    // the write, the hidden banner and the cleared failure must all be in place by then.
    retry->click();
    EXPECT_EQ(written, 1);
    EXPECT_TRUE(desk.delegate->session().controls().copyFailureBanner->isHidden());
    EXPECT_FALSE(desk.delegate->errors().copyFailureDocumentID());
}

TEST(CaptureWorkflow, AnImageOverTheBudgetKeepsTheOldDocument) {
    CaptureDesk desk;
    desk.delegate->session().openTestImage();
    const auto old = desk.delegate->session().canvas()->document();
    // deliver() is called directly here, so the test begins the operation itself and passes on its
    // token, as a capture would have done before delivering.
    const std::optional<QUuid> token = desk.delegate->operations.begin();
    ASSERT_TRUE(token);

    // 40000 x 1000 is 40 million pixels, over the limit of 32 million. At one bit a pixel the
    // image still takes about 5 MB, where 32 bits would need 160 MB.
    const CaptureOutcome outcome = TestSupport::awaitTask(
        desk.delegate->capturing().workflow().deliver({.image = QImage(40000, 1000, QImage::Format_Mono),
                                                       .screen = QGuiApplication::primaryScreen(),
                                                       .token = *token}));

    EXPECT_EQ(outcome.kind, CaptureOutcome::failed);
    EXPECT_EQ(desk.status(), QStringLiteral("This image is too large. Vantrel currently supports images up to 32 "
                                            "million pixels."));
    // Compares the pointers: the very same document must still be on the canvas, not an equal
    // copy. The refused delivery must also have ended the operation begun above, or the desk would
    // stay busy.
    EXPECT_EQ(desk.delegate->session().canvas()->document(), old);
    EXPECT_FALSE(desk.delegate->isBusy());
}

TEST(CaptureWorkflow, ABusyGateRefusesAndRecordsOnlyTheCancel) {
    CaptureDesk desk;
    // Beginning an operation by hand keeps the gate taken, with no other capture running.
    const std::optional<QUuid> token = desk.delegate->operations.begin();
    // Emptied so that the exact comparison below sees just what the refused capture records.
    desk.harness.events.clear();

    const CaptureOutcome outcome = desk.captureFull();

    EXPECT_EQ(outcome.kind, CaptureOutcome::refused);
    EXPECT_EQ(desk.events(), QStringList{QStringLiteral("capture:command_cancel")});
    // The refusal must leave the gate to its holder: the token begun by the test is still the
    // current one.
    EXPECT_TRUE(desk.delegate->operations.isCurrent(*token));
}

// Starts an area capture and waits until its selection is open.
QCoro::Task<CaptureOutcome> openAreaSelection(CaptureDesk& desk) {
    // Returns the pending task as soon as the selection is open, without waiting for its overlays
    // to be drawn. That is enough here because the callers end the selection by a call and not by
    // the pointer.
    QCoro::Task<CaptureOutcome> task = desk.delegate->capturing().workflow().capture({CaptureMode::area, {}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return desk.delegate->capturing().selecting(); }, TestSupport::stateDeadline));
    return task;
}

TEST(CaptureWorkflow, CancellingTheAreaEndsTheOperationSoTheNextCaptureIsAdmitted) {
    CaptureDesk desk;
    QCoro::Task<CaptureOutcome> task = openAreaSelection(desk);
    ASSERT_TRUE(desk.delegate->capturing().selecting());
    // Drops the events recorded while the selection opened, so that the cancel must be the one
    // event left.
    desk.harness.events.clear();

    desk.delegate->capturing().cancelSelection();
    const CaptureOutcome outcome = TestSupport::awaitTask(std::move(task));

    EXPECT_EQ(outcome.kind, CaptureOutcome::cancelled);
    EXPECT_EQ(desk.events(), QStringList{QStringLiteral("capture:request_cancel")});
    EXPECT_EQ(desk.harness.withoutSessions().first().properties.value(QStringLiteral("operation_outcome")),
              QStringLiteral("selection_cancelled"));
    EXPECT_FALSE(desk.delegate->capturing().selecting());
    EXPECT_FALSE(desk.delegate->isBusy());
    // A second selection opening is the proof that the gate was freed; a capture refused at the
    // gate would leave selecting() false.
    QCoro::Task<CaptureOutcome> again = openAreaSelection(desk);
    EXPECT_TRUE(desk.delegate->capturing().selecting());
    desk.delegate->capturing().cancelSelection();
    EXPECT_EQ(TestSupport::awaitTask(std::move(again)).kind, CaptureOutcome::cancelled);
}

// Whether every overlay of the open selection shows the line naming where
// the paste goes; it shows once the paste's target has been looked for.
bool destinationShown(CaptureDesk& desk) {
    const AreaSelectionSession* session = desk.delegate->capturing().workflow().areaSelection();
    // all_of is true for an empty range, so a session without overlays has to be turned away here
    // or it would count as showing the line everywhere.
    if (!session || session->windows().empty()) return false;
    // The window's type depends on the lambda's auto parameter, hence the template keyword before
    // findChildren. An overlay counts when at least one of its lines is really visible, so a label
    // that exists but is hidden does not.
    return std::all_of(session->windows().begin(), session->windows().end(), [](const auto& window) {
        const QList<QLabel*> lines = window->template findChildren<QLabel*>(QStringLiteral("pasteDestinationLabel"));
        return std::any_of(lines.begin(), lines.end(), [](const QLabel* line) { return line->isVisible(); });
    });
}

// The line naming where the paste goes stays clear of the hint on every
// display.
TEST(CaptureWorkflow, ThePasteDestinationSitsBelowTheHint) {
    CaptureDesk desk;
    QCoro::Task<CaptureOutcome> task =
        desk.delegate->capturing().workflow().capture({CaptureMode::area, CaptureAction::areaPaste});
    // The geometry is checked after the line has appeared on every overlay, since the place of a
    // line not yet shown would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return destinationShown(desk); }, TestSupport::stateDeadline));
    const QRectF plate = SelectionView::hintPlate();
    for (const auto& window : desk.delegate->capturing().workflow().areaSelection()->windows()) {
        auto* label = window->findChild<QLabel*>(QStringLiteral("pasteDestinationLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(QRectF(label->geometry()).intersects(plate))
            << testing::PrintToString(label->geometry()) << " over " << testing::PrintToString(plate);
        EXPECT_GE(label->x(), 0);
        EXPECT_LE(label->geometry().right(), window->width());
    }
    desk.delegate->capturing().cancelSelection();
    EXPECT_EQ(TestSupport::awaitTask(std::move(task)).kind, CaptureOutcome::cancelled);
}

// The overlays are kept for the next selections: each has one line naming
// the paste's destination however many pastes it served, and a selection
// that does not paste shows none.
TEST(CaptureWorkflow, EachOverlayKeepsOneDestinationLine) {
    CaptureDesk desk;
    // As at launch.
    desk.delegate->capturing().overlays().prepare();
    const auto& ready = desk.delegate->capturing().overlays().ready();
    ASSERT_FALSE(ready.empty());
    // The ended session hands its overlays back when it goes.
    const auto handedBack = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    // Three pastes in a row: if each added a line of its own, the front overlay would hold three
    // at the end instead of one.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QCoro::Task<CaptureOutcome> task =
            desk.delegate->capturing().workflow().capture({CaptureMode::area, CaptureAction::areaPaste});
        ASSERT_TRUE(QTest::qWaitFor([&] { return destinationShown(desk); }, TestSupport::stateDeadline));
        // Shows that the kept overlay is the one in use. With a new window for each round the
        // count at the end would say nothing about repeated use.
        ASSERT_EQ(desk.delegate->capturing().workflow().areaSelection()->windows().front(), ready.front());
        desk.delegate->capturing().cancelSelection();
        ASSERT_EQ(TestSupport::awaitTask(std::move(task)).kind, CaptureOutcome::cancelled);
        // The deferred deletions are sent by hand, so the ended session is gone and its overlays
        // are back before the next round asks for them.
        handedBack();
    }
    // This selection does not paste, yet it gets the overlay that served the three pastes. The
    // line must still exist on it and must be hidden.
    QCoro::Task<CaptureOutcome> task = openAreaSelection(desk);
    const auto& windows = desk.delegate->capturing().workflow().areaSelection()->windows();
    ASSERT_EQ(windows.front(), ready.front());
    for (const auto& window : windows) {
        const QList<QLabel*> lines = window->findChildren<QLabel*>(QStringLiteral("pasteDestinationLabel"));
        EXPECT_EQ(lines.size(), 1);
        for (const QLabel* line : lines)
            EXPECT_FALSE(line->isVisible()) << line->text().toStdString();
    }
    desk.delegate->capturing().cancelSelection();
    EXPECT_EQ(TestSupport::awaitTask(std::move(task)).kind, CaptureOutcome::cancelled);
}

TEST(CaptureWorkflow, ASelectionEndingAfterItsOperationWasEndedStillLetsTheNextCaptureIn) {
    CaptureDesk desk;
    QCoro::Task<CaptureOutcome> task = openAreaSelection(desk);
    ASSERT_TRUE(desk.delegate->capturing().selecting());
    // The capture's id is its operation token.
    QString captureID;
    for (const QVariantMap& row : Metrics::shared().rows())
        if (row.value(QStringLiteral("event")) == QStringLiteral("capture_requested"))
            captureID = row.value(QStringLiteral("capture_id")).toString();
    // Ends the operation while the overlays are still open. The gate is free from here on although
    // the selection's task has yet to finish.
    desk.delegate->capturing().workflow().endOperation(QUuid::fromString(captureID));
    ASSERT_FALSE(desk.delegate->isBusy());

    desk.delegate->capturing().cancelSelection();

    // The outcome is dropped and not cancelled, because the capture's operation had ended before
    // its selection did.
    EXPECT_EQ(TestSupport::awaitTask(std::move(task)).kind, CaptureOutcome::dropped);
    EXPECT_FALSE(desk.delegate->capturing().selecting());
    desk.delegate->preferences().setAutoOpen(false);
    // Any outcome but a refusal will do: the question is whether the gate lets the next capture
    // in, not how that capture turns out.
    EXPECT_NE(desk.captureFull().kind, CaptureOutcome::refused);
}

// A helper's blue window with a red window of ours over its right half.
struct CoveredHelper {
    // The helper covers columns 100 to 399 and rows 100 to 299, ours columns 250 to 549 and rows
    // 50 to 349. Ours thus hides the helper's right 150 columns over their full height and leaves
    // the left 150 in sight.
    CoveredHelper() : helper(blue, {100, 100, 300, 200}), own(X11TestWindows::ownWindow(red, {250, 50, 300, 300})) {}

    static inline const QColor blue{0, 0, 255};
    static inline const QColor red{255, 0, 0};
    // Declared before our window and so created first, which lets ours come up over it.
    X11TestWindows::TestWindow helper;
    std::unique_ptr<QWidget> own;
};

bool everyPixelIs(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (TestSupport::pixel(image, x, y) != colour) return false;
    // A null image has no pixels to fail the loops, so it is turned down here; otherwise a missing
    // picture would pass for one of the right colour.
    return !image.isNull();
}

TEST(CaptureWorkflow, AWindowCaptureOfTheActiveHelperIsItsOwnPixels) {
    CaptureDesk desk;
    desk.delegate->preferences().setAutoOpen(false);
    desk.delegate->preferences().setTrimShadow(true);
    const CoveredHelper desktop;
    // A window capture takes the active window, so the helper is activated first, and the wait
    // below goes on until the provider names its process as frontmost.
    ASSERT_TRUE(TestSupport::xdotool({"windowactivate", "--sync", QString::number(desktop.helper.id())}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto frontmost = desk.delegate->provider().frontmostApplication();
            return frontmost && frontmost->processID == desktop.helper.processID();
        },
        TestSupport::stateDeadline));

    const CaptureOutcome outcome =
        TestSupport::awaitTask(desk.delegate->capturing().workflow().capture({CaptureMode::window, {}}));

    ASSERT_EQ(outcome.kind, CaptureOutcome::delivered) << outcome.message.toStdString();
    const QImage image = desk.delegate->session().canvas()->document()->image();
    // 300 x 200 is the size the helper asked for, so neither the window manager's frame nor a
    // margin is in the picture.
    EXPECT_EQ(image.size(), QSize(300, 200));
    EXPECT_TRUE(everyPixelIs(image, CoveredHelper::blue)) << "our window over it is not in the capture";
}

// A capture started while a window of ours is active, none of which it
// keeps, first gives the front back to the application the user came from.
TEST(CaptureWorkflow, ACaptureFromOurWindowGivesTheFrontBackToTheTarget) {
    CaptureDesk desk;
    desk.delegate->preferences().setAutoOpen(false);
    desk.delegate->preferences().setCaptureOutput(CaptureOutput::editor);
    const X11TestWindows::TestWindow helper(Qt::darkMagenta, {150, 150, 300, 200});
    // Waits for the provider to report the given process in front instead of looking once, because
    // an activation takes effect some time after it is asked for.
    const auto frontmostIs = [&](qint64 processID) {
        return QTest::qWaitFor(
            [&] {
                const auto frontmost = desk.delegate->provider().frontmostApplication();
                return frontmost && frontmost->processID == processID;
            },
            TestSupport::stateDeadline);
    };
    ASSERT_TRUE(TestSupport::xdotool({"windowactivate", "--sync", QString::number(helper.id())}));
    ASSERT_TRUE(frontmostIs(helper.processID()));
    // The application the user came from is known once the activation's
    // notice has come in, which a busy machine delivers late.
    const auto previousIsHelper = [&] {
        const std::optional<RunningApplication> previous = desk.delegate->targetResolver().previousApplication();
        return previous && previous->processID == helper.processID();
    };
    ASSERT_TRUE(QTest::qWaitFor(previousIsHelper, TestSupport::stateDeadline));
    // A dialog of ours, as the consent question is: not one the capture keeps.
    QWidget dialog;
    dialog.setGeometry(500, 400, 200, 150);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, TestSupport::stateDeadline));
    ASSERT_TRUE(TestSupport::xdotool({"windowactivate", "--sync", QString::number(dialog.winId())}));
    ASSERT_TRUE(frontmostIs(QCoreApplication::applicationPid()));
    // Qt keeps its own view of whether the application is active, apart from the provider's
    // answer, so both are awaited before the capture starts.
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
                                TestSupport::stateDeadline));
    // Activating our own dialog must not replace the remembered application, or the capture would
    // have no helper to give the front back to.
    ASSERT_TRUE(previousIsHelper());

    const CaptureOutcome outcome = desk.captureFull();

    EXPECT_EQ(outcome.kind, CaptureOutcome::delivered) << outcome.message.toStdString();
    EXPECT_TRUE(frontmostIs(helper.processID())) << "the helper did not get the front back";
    EXPECT_EQ(X11TestWindows::activeWindow(), QString::number(helper.id()));
}

// A capture that reads the screen as it is waits until the window manager
// has taken our hidden editor, frame and all, off the screen.
// One of our windows, shown over the given area of the screen.
struct OwnWindow {
    const char* name;
    // Shows the window and returns it, or returns null when it was not made, which stops the test
    // before the window is used.
    std::function<QWidget*(CaptureDesk&, const QRect& area)> show;
};

class ScreenReadCapture : public testing::TestWithParam<OwnWindow> {};

TEST_P(ScreenReadCapture, ShowsWhatWasUnderOurHiddenWindow) {
    CaptureDesk desk;
    desk.delegate->preferences().setAutoOpen(false);
    desk.delegate->preferences().setCaptureOutput(CaptureOutput::editor);
    // This backend reads the screen with whatever is on it. The configured one leaves our windows
    // out of the picture, so it would pass here without anything having been hidden.
    desk.delegate->engine().setBackend(CaptureEngine::Backend::rectangle);
    const X11TestWindows::TestWindow helper(Qt::darkCyan, {40, 40, 200, 150});
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto screenRead = [&] {
        return desk.delegate->provider().captureArea(ScreenSpace::current().toModel(QRectF(screen)));
    };
    // The reference picture: the helper is already up and our window is not, so it holds what must
    // show again after the hiding.
    const QImage before = screenRead();
    QWidget* window = GetParam().show(desk, QRect(700, 300, 400, 300));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, TestSupport::stateDeadline));
    // Being exposed does not mean that the window's pixels have reached the screen. Waiting for a
    // changed picture makes sure there is something the capture could wrongly contain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenRead() != before; }, TestSupport::stateDeadline))
        << "the window never showed";
    // Another application in front, so the capture hides our window.
    ASSERT_TRUE(TestSupport::xdotool({"windowactivate", "--sync", QString::number(helper.id())}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto frontmost = desk.delegate->provider().frontmostApplication();
            return frontmost && frontmost->processID == helper.processID();
        },
        TestSupport::stateDeadline));
    ASSERT_TRUE(window->isVisible());
    // Includes the window manager's frame, which must vanish too. The cut to the screen matters
    // because QImage::copy fills whatever lies outside the image with blank pixels.
    const QRect shown = window->frameGeometry().intersected(screen);

    const CaptureOutcome outcome = desk.captureFull();

    ASSERT_EQ(outcome.kind, CaptureOutcome::delivered) << outcome.message.toStdString();
    EXPECT_FALSE(window->isVisible());
    const QImage image = desk.delegate->session().canvas()->document()->image();
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    // From points to pixels: at a scale of 2 a frame at (700, 300) of 400 x 300 becomes (1400,
    // 600) of 800 x 600.
    const QRect pixels(shown.topLeft() * scale, shown.size() * scale);
    // Images of different formats compare as unequal even when they look the same, so the
    // reference is converted to the capture's format first.
    EXPECT_TRUE(image.copy(pixels) == before.copy(pixels).convertToFormat(image.format()))
        << "the window was in the capture";
}

INSTANTIATE_TEST_SUITE_P(
    OurWindows, ScreenReadCapture,
    testing::Values(OwnWindow{"editor",
                              [](CaptureDesk& desk, const QRect& area) -> QWidget* {
                                  EditorWindow* editor = desk.delegate->session().editor();
                                  editor->setGeometry(area);
                                  desk.delegate->session().showEditorWindow();
                                  return editor;
                              }},
                    OwnWindow{"settings",
                              [](CaptureDesk& desk, const QRect& area) -> QWidget* {
                                  desk.delegate->shell().showSettings();
                                  QWidget* settings = desk.delegate->shell().settingsController();
                                  // Only moved, so the window keeps its own size; that is why the
                                  // test compares the frame really shown and not the area it asked
                                  // for.
                                  if (settings) settings->move(area.topLeft());
                                  return settings;
                              }},
                    OwnWindow{"problem_report",
                              [](CaptureDesk& desk, const QRect& area) -> QWidget* {
                                  // Set before the report window opens, so the outbox made for it
                                  // has no endpoints, finds no key and keeps its files in the
                                  // desk's temporary folder.
                                  desk.delegate->reporting().outbox.make = [&desk] {
                                      ReportOutbox::Services services;
                                      services.endpoints = {};
                                      services.readKey = [](const KeyringCancel&) { return std::optional<QString>(); };
                                      return std::make_unique<ReportOutbox>(desk.folder.path(), services);
                                  };
                                  desk.delegate->reporting().reportProblem();
                                  // The cast gives null when the report window is not a widget,
                                  // and the test then stops at its null check.
                                  auto* report = dynamic_cast<QWidget*>(desk.delegate->reporting().window.get());
                                  if (report) report->move(area.topLeft());
                                  return report;
                              }},
                    OwnWindow{"tracker_connection",
                              [](CaptureDesk& desk, const QRect& area) -> QWidget* {
                                  desk.delegate->reporting().connectLinear(desk.delegate->shell());
                                  QWidget* tracker = desk.delegate->reporting().linearConnection();
                                  if (tracker) tracker->move(area.topLeft());
                                  return tracker;
                              }}),
    TestSupport::RowName());

TEST(CaptureWorkflow, OurOwnWindowsAreAbsentFromACleanFullCapture) {
    CaptureDesk desk;
    desk.delegate->preferences().setAutoOpen(false);
    // The test rests on the default backend, which leaves our windows out without hiding them; the
    // last expectation checks that ours stayed visible.
    ASSERT_EQ(desk.delegate->engine().backend(), CaptureEngine::Backend::configured);
    const CoveredHelper desktop;
    const QRect helper = desktop.helper.rootGeometry();
    // Ours covers the helper's right half, which is what a plain screen read shows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return TestSupport::pixel(desk.delegate->provider().captureArea(ScreenSpace::current().toModel(
                                          QRectF(QGuiApplication::primaryScreen()->geometry()))),
                                      helper.right() - 10, helper.center().y()) == CoveredHelper::red;
        },
        TestSupport::stateDeadline));

    const CaptureOutcome outcome = desk.captureFull();

    ASSERT_EQ(outcome.kind, CaptureOutcome::delivered) << outcome.message.toStdString();
    const QImage image = desk.delegate->session().canvas()->document()->image();
    // Uses root positions as image pixels, which holds for a screen at the origin with one pixel
    // to a point. The crop takes in the helper's right half, red on the screen itself.
    EXPECT_TRUE(everyPixelIs(image.copy(helper), CoveredHelper::blue));
    EXPECT_TRUE(desktop.own->isVisible()) << "left out by the capture, not hidden for it";
}

// The live test screen stays on the screen through a capture, which leaves
// it out: where it was, the picture shows what lies beneath it, another
// application's window and the desktop's painted background, never black.
TEST(CaptureWorkflow, TheLiveTestScreenLeftOutShowsWhatLiesBeneathIt) {
    const QColor desktop(0x6a, 0x8f, 0x3c);
    ASSERT_TRUE(TestSupport::runProgram(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), desktop.name()}));
    // Set up right after the change, so the background turns black again even when an assertion
    // leaves the test early.
    const auto blackAgain = qScopeGuard([] {
        EXPECT_TRUE(
            TestSupport::runProgram(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("black")}));
    });
    CaptureDesk desk;
    desk.delegate->preferences().setAutoOpen(false);
    desk.delegate->shell().showFixtureWindow();
    FixtureWindow* screen = desk.delegate->shell().fixture();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen, TestSupport::stateDeadline));
    const QRect shown = screen->frameGeometry();
    // Another application beneath the test screen's left part, which the
    // test screen then covers again.
    const X11TestWindows::TestWindow helper(CoveredHelper::blue, {shown.x() - 100, shown.y() + 100, 400, 300});
    const QRect under = helper.rootGeometry();
    // The helper came up over the test screen when it was created; showing the test screen again
    // brings it back on top.
    desk.delegate->shell().showFixtureWindow();
    // The helper runs from 100 pixels left of the test screen to 299 right of its left edge, so a
    // point 100 pixels inside lies in both. When it is no longer blue, the test screen covers the
    // helper there.
    const QPoint overHelper(shown.x() + 100, under.center().y());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage read = desk.delegate->provider().captureArea(
                ScreenSpace::current().toModel(QRectF(QGuiApplication::primaryScreen()->geometry())));
            return TestSupport::pixel(read, overHelper.x(), overHelper.y()) != CoveredHelper::blue;
        },
        TestSupport::stateDeadline))
        << "the test screen is not over the helper";

    const CaptureOutcome outcome = desk.captureFull();

    ASSERT_EQ(outcome.kind, CaptureOutcome::delivered) << outcome.message.toStdString();
    // The test screen must have been left out and not hidden; otherwise the pixels beneath it
    // would prove nothing.
    ASSERT_TRUE(screen->isVisible());
    const QImage image = desk.delegate->session().canvas()->document()->image();
    EXPECT_TRUE(everyPixelIs(image.copy(under.intersected(shown)), CoveredHelper::blue));
    // Beyond the helper and its frame, with room for the window manager's decorations.
    const QRect bare(under.right() + 40, shown.top(), shown.right() - under.right() - 40, shown.height());
    // The strip starts 40 pixels right of the helper and ends at the test screen's right side.
    // With a test screen from 200 to 1099 and a helper ending at 499, it is 560 pixels wide and
    // starts at 539.
    EXPECT_TRUE(everyPixelIs(image.copy(bare), desktop)) << "not the desktop beneath the test screen";
}

// Where the X server sends the keyboard, and whether a window is on screen.
xcb_window_t inputFocus() {
    // Opens a connection of its own and asks the server, so the answer does not depend on what Qt
    // believes about the focus. Without a reply it is no window.
    const XcbConnection connection;
    const XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr));
    return focus ? focus->focus : XCB_WINDOW_NONE;
}

bool mapped(xcb_window_t window) {
    const XcbConnection connection;
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection.get(), xcb_get_window_attributes(connection.get(), window), nullptr));
    // No reply, as for a window that is gone, counts as not on screen. A window that is mapped
    // inside an unmapped parent still counts as mapped, so a wait for false ends when the window
    // itself has been unmapped.
    return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
}

testing::AssertionResult pressKeys(const QString& keys) { return TestSupport::xdotool({"key", keys}); }

struct CloseRow {
    const char* name;
    CaptureOutput output;
};

class EditorAfterCapture : public testing::TestWithParam<CloseRow> {};

// Taken with the editor in front, a capture orders the editor out and brings
// it back with the new image; Close Window, pressed as a user does once the
// image shows, then closes it.
TEST_P(EditorAfterCapture, CloseWindowClosesTheEditorACaptureBroughtBack) {
    // The second argument lets the hot keys be registered with the X server, without which the key
    // presses sent by xdotool would not reach the application.
    CaptureDesk desk(std::make_unique<X11CaptureProvider>(), true);
    AppDelegate& delegate = *desk.delegate;
    delegate.preferences().setCaptureOutput(GetParam().output);
    delegate.preferences().setAutoOpen(true);
    delegate.shell().connectHotKeyCallbacks();
    delegate.shortcutManager().start();
    // Checked before any key is pressed: a shortcut that could not be registered shows up here
    // with its reason and not as a wait that runs out.
    ASSERT_TRUE(delegate.shortcutManager().errorMessage().isEmpty())
        << delegate.shortcutManager().errorMessage().toStdString();
    EditorWindow& editor = *delegate.session().editor();
    // The capture is shown in the editor, which has the keyboard.
    const auto captureShown = [&](const std::shared_ptr<CaptureDocument>& previous) {
        return QTest::qWaitFor(
            [&] {
                // All of these must hold at once. A new document may be there while the capture is
                // still busy, or while the editor has yet to come back and get the keyboard. For
                // the first capture the previous document is null, so any document will do.
                const auto& document = delegate.session().canvas()->document();
                return document && document != previous && !delegate.isBusy() && editor.isVisible() &&
                       inputFocus() == editor.winId();
            },
            TestSupport::stateDeadline);
    };

    // Full screen, Ctrl+Shift+5: the first capture opens the editor.
    ASSERT_TRUE(pressKeys(QStringLiteral("ctrl+shift+5")));
    ASSERT_TRUE(captureShown(nullptr)) << "the first capture's editor did not get the keyboard";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The second capture is meant to start with the editor in front, so the provider has
            // to report this process before the keys are pressed again.
            const auto frontmost = delegate.provider().frontmostApplication();
            return frontmost && frontmost->processID == QCoreApplication::applicationPid();
        },
        TestSupport::stateDeadline));
    // Holding the first document keeps it alive, so the next one cannot be given the same address
    // and be mistaken for it.
    const auto first = delegate.session().canvas()->document();
    ASSERT_TRUE(pressKeys(QStringLiteral("ctrl+shift+5")));
    ASSERT_TRUE(captureShown(first)) << "the second capture's editor did not get the keyboard";

    ASSERT_TRUE(pressKeys(QStringLiteral("ctrl+w")));

    // Asks the X server whether the window has gone, as Qt's own flag, checked next, could change
    // before the screen does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mapped(editor.winId()); }, TestSupport::stateDeadline))
        << "the editor is still on screen";
    EXPECT_FALSE(editor.isVisible());
    delegate.shortcutManager().stop();
}

INSTANTIATE_TEST_SUITE_P(Outputs, EditorAfterCapture,
                         testing::Values(CloseRow{"clipboard", CaptureOutput::clipboard},
                                         CloseRow{"editorOnly", CaptureOutput::editor}),
                         TestSupport::RowName());

struct SheetRow {
    const char* name;
    // The command that shows the sheet over the editor.
    Command command;
};

class CaptureWhileASheetShows : public testing::TestWithParam<SheetRow> {};

// A panel over the editor keeps captures out until it closes, whether or not
// its command holds the gate meanwhile (Save As… does, Open… does not): the
// capture shortcut is refused, recorded as a refusal, and the panel and the
// document stay as they were.
TEST_P(CaptureWhileASheetShows, TheCaptureShortcutIsRefusedAndRecorded) {
    CaptureDesk desk(std::make_unique<X11CaptureProvider>(), true);
    AppDelegate& delegate = *desk.delegate;
    delegate.preferences().setCaptureOutput(CaptureOutput::clipboard);
    delegate.preferences().setAutoOpen(true);
    delegate.shell().connectHotKeyCallbacks();
    delegate.shortcutManager().start();
    ASSERT_TRUE(delegate.shortcutManager().errorMessage().isEmpty())
        << delegate.shortcutManager().errorMessage().toStdString();
    // Runs on an early return as well, so the keys do not stay registered after a failed
    // assertion.
    const auto stopKeys = qScopeGuard([&] { delegate.shortcutManager().stop(); });
    // Put on the canvas directly, so the editor has a document without a capture having recorded
    // any events.
    delegate.session().canvas()->setDocument(
        std::make_shared<CaptureDocument>(TestSupport::solidImage(120, 80, Qt::blue)));
    const auto shown = delegate.session().canvas()->document();
    delegate.session().showEditorWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(delegate.session().editor(), TestSupport::stateDeadline));

    // Becomes null when the dialog is deleted, so neither the closing guard nor the last checks
    // touch a panel that has gone.
    QPointer<QFileDialog> panel;
    // Set before the command runs, because this hook is how the test gets hold of the panel.
    delegate.session().hooks.willShowPanel = [&](QFileDialog* shownPanel) { panel = shownPanel; };
    delegate.commands.perform(GetParam().command);
    // Save As… first looks for the save folder off the main thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isNull(); }, TestSupport::stateDeadline));
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel, TestSupport::stateDeadline));
    // Guards run in reverse order: the panel is closed first, then the hot keys are stopped, and
    // the desk goes last.
    const auto closePanel = qScopeGuard([&] {
        if (panel) panel->reject();
    });

    const QString rejected = AnalyticsEvent(AnalyticsEvent::captureReject).rawValue();
    // No refusal may be on record yet, so the one awaited below must come from the key press.
    ASSERT_FALSE(desk.events().contains(rejected));
    ASSERT_TRUE(pressKeys(QStringLiteral("ctrl+shift+5")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.events().contains(rejected); }, TestSupport::stateDeadline))
        << "the capture was not refused: " << desk.events().join(u", ").toStdString();
    const AnalyticsHarness::Recorded refusal = desk.harness.withoutSessions().last();
    EXPECT_EQ(refusal.name, rejected);
    EXPECT_EQ(refusal.properties.value(QStringLiteral("action_source")), QStringLiteral("global_shortcut"));
    // Lets events that are still queued run, so that a late closing of the panel or hiding of the
    // editor shows in the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel && panel->isVisible()) << "the panel was closed";
    EXPECT_TRUE(delegate.session().editor()->isVisible()) << "the editor was hidden for a capture";
    EXPECT_EQ(delegate.session().canvas()->document(), shown);
}

INSTANTIATE_TEST_SUITE_P(Sheets, CaptureWhileASheetShows,
                         testing::Values(SheetRow{"saveAs", Command::saveAs},
                                         SheetRow{"openImage", Command::openImageFile}),
                         TestSupport::RowName());

} // namespace
