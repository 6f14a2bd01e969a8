/*
 * Runs the editor's copy, save and Save As commands from start to end, then the reader of local
 * image files. A shared fixture puts a blue 120 by 80 document in a built editor and takes
 * clipboard writes into memory. A test performs a command, waits until the delegate is idle, then
 * checks the status line, the recorded events and the files on disk. Save As is driven by a hook
 * that gets the file panel before it is shown and queues its acceptance for the panel's own event
 * loop.
 */
#include "CanvasTestDocuments.h"
#include "DelegateFixture.h"
#include "HungFileSystem.h"
#include "TestSupport.h"

#include "canvas/CanvasView.h"
#include "diagnostics/Metrics.h"
#include "document/CaptureDocument.h"
#include "document/ImageBudget.h"
#include "document/LabError.h"
#include "editor/EditorControls.h"
#include "editor/ImageUtilities.h"
#include "platform/Pasteboard.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtConcurrentRun>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace CanvasTestDocuments;

struct Exporting {
    Exporting() {
        delegate.shell().buildMenus();
        delegate.session().buildEditorWindow();
        delegate.session().canvas()->setDocument(blank(120, 80, Qt::blue));
        // Takes the place of the clipboard write: it either throws, as a refusing clipboard would,
        // or keeps the PNG. The status line is read here because it changes again once the write
        // is over.
        delegate.capturing().clipboard().divert([this](const QByteArray& png) {
            if (refuse) throw LabError(QStringLiteral("The clipboard refused the image."));
            copied = png;
            statusWhileWriting = delegate.session().controls().status->text();
        });
    }

    // Runs the event loop until the operation ends and returns false at the deadline. Results must
    // not be read before this has returned true.
    bool finished() {
        return QTest::qWaitFor([this] { return !delegate.isBusy(); }, TestSupport::stateDeadline);
    }
    // Keeps only names that begin with "export", so editor and other events do not disturb the
    // comparisons.
    QStringList exportEvents() const {
        QStringList names;
        for (const QString& name : fixture.events())
            if (name.startsWith(u"export")) names << name;
        return names;
    }
    // Needs at least one recorded event, as `last()` may not be called on an empty list.
    QVariantMap lastEvent() const { return fixture.harness.withoutSessions().last().properties; }

    // Must stay above `delegate`: members are initialised in the order they are declared, and the
    // reference is taken from this one.
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    bool refuse = false;
    QByteArray copied;
    QString statusWhileWriting;
};

TEST(EditorCopy, WritesThePNGAndSaysCopied) {
    Exporting run;
    run.delegate.commands.perform(Command::copyCanvasImage);
    ASSERT_TRUE(run.finished());
    // The encoding may end before perform returns; the line said so until the write.
    EXPECT_EQ(run.statusWhileWriting, QStringLiteral("Preparing image for clipboard…"));
    const QImage image = QImage::fromData(run.copied, "PNG");
    ASSERT_EQ(image.size(), QSize(120, 80));
    EXPECT_EQ(image.pixelColor(60, 40), QColor(Qt::blue));
    EXPECT_TRUE(run.delegate.session().controls().status->text().endsWith(QStringLiteral(" · Copied")));
    EXPECT_EQ(run.exportEvents(), QStringList({"export:image_start", "export:image_end"}));
    // The size reported to analytics is that of the very bytes the writer received.
    EXPECT_EQ(run.lastEvent().value(QStringLiteral("png_bytes")).toLongLong(), run.copied.size());
    // The metrics are shared by the whole process and may hold rows of earlier tests, so only the
    // newest row is looked at.
    EXPECT_EQ(Metrics::shared().rows().last().value(QStringLiteral("event")), QStringLiteral("copy_complete"));
}

TEST(EditorCopy, RefusedWriterShowsTheBannerUntilALaterCopyWorks) {
    Exporting run;
    run.refuse = true;
    // Kept to show that a failed copy leaves the document as it was.
    const quint64 revision = run.delegate.session().canvas()->document()->revision();
    run.delegate.commands.perform(Command::copyImage);
    ASSERT_TRUE(run.finished());
    EXPECT_TRUE(run.delegate.session().controls().status->text().endsWith(QStringLiteral(" · Not copied")));
    EXPECT_FALSE(run.delegate.session().controls().copyFailureBanner->isHidden());
    EXPECT_EQ(run.delegate.session().controls().copyFailureLabel->text(),
              QStringLiteral("Couldn’t copy this image. You can still edit or save it."));
    EXPECT_EQ(run.exportEvents(), QStringList({"export:image_start", "export:image_fail"}));
    EXPECT_EQ(run.delegate.session().canvas()->document()->revision(), revision);

    // The same delegate copies again, so the banner that goes away is the one the refusal put up.
    run.refuse = false;
    run.delegate.commands.perform(Command::copyImage);
    ASSERT_TRUE(run.finished());
    EXPECT_TRUE(run.delegate.session().controls().copyFailureBanner->isHidden());
}

// The "--copy-failure-preview" run: the shown image is presented as a
// capture whose copy was refused, and the retry copies to a pasteboard of
// the delegate's own, leaving the user's clipboard alone.
TEST(EditorCopy, TheSimulatedRefusalShowsTheCaptureBannerAndItsRetryWorks) {
    Exporting run;
    run.delegate.session().showEditorWindow();
    // The general clipboard's change count is compared at the end; an equal count shows that
    // nothing was written there in between.
    const qint64 clipboard = Pasteboard::general().changeCount();
    run.delegate.transfer().exports().installSimulatedCopyRefusal();
    EXPECT_EQ(run.delegate.session().controls().copyFailureLabel->text(),
              QStringLiteral("Screenshot captured, but couldn’t copy it."));
    EXPECT_FALSE(run.delegate.session().controls().copyFailureBanner->isHidden());
    EXPECT_EQ(run.delegate.session().canvas()->document()->analyticsSource, QStringLiteral("capture"));

    run.delegate.commands.perform(Command::copyCanvasImage);
    ASSERT_TRUE(run.finished());
    EXPECT_TRUE(run.delegate.session().controls().copyFailureBanner->isHidden());
    // The retry did not reach the fixture's writer either, as it went to the pasteboard that the
    // simulated refusal installed.
    EXPECT_TRUE(run.copied.isEmpty());
    EXPECT_EQ(Pasteboard::general().changeCount(), clipboard);
}

TEST(EditorCopy, NothingStartsWhileBusyOrWithoutADocument) {
    Exporting run;
    // Holding a token makes the delegate busy, so the copy must return no task.
    const auto token = run.delegate.operations.begin();
    EXPECT_FALSE(run.delegate.transfer().exports().copyDocumentImage(false).has_value());
    // The gate is freed first, so that the second refusal can only come from the missing document.
    run.delegate.operations.finish(*token);
    run.delegate.session().canvas()->setDocument(nullptr);
    EXPECT_FALSE(run.delegate.transfer().exports().copyDocumentImage(false).has_value());
    EXPECT_TRUE(run.exportEvents().isEmpty());
}

TEST(EditorCopy, EscapeClosesTheEditorOnlyAfterTheCopy) {
    Exporting run;
    run.delegate.session().showEditorWindow();
    // The first Escape meets a refused copy, and the editor must stay open so that the image is
    // not lost from view.
    run.refuse = true;
    run.delegate.transfer().escapeEditor();
    ASSERT_TRUE(run.finished());
    EXPECT_TRUE(run.delegate.session().editor()->isVisible());
    run.refuse = false;
    run.delegate.transfer().escapeEditor();
    ASSERT_TRUE(run.finished());
    EXPECT_FALSE(run.delegate.session().editor()->isVisible());
    // This is the third of all usage events, not of the export events alone. A new event recorded
    // earlier in this run would shift the index.
    EXPECT_EQ(run.fixture.harness.withoutSessions()[2].properties.value(QStringLiteral("action_source")),
              QStringLiteral("escape"));

    run.delegate.session().showEditorWindow();
    run.delegate.preferences().setCopyOnEscape(false);
    run.copied.clear();
    // With copying on Escape turned off there is no operation to wait for: the editor is already
    // hidden when the call returns.
    run.delegate.transfer().escapeEditor();
    EXPECT_FALSE(run.delegate.session().editor()->isVisible());
    EXPECT_TRUE(run.copied.isEmpty());
}

TEST(EditorSave, TwoSavesInOneSecondMakeTwoFilesAndReplaceNothing) {
    Exporting run;
    QTemporaryDir folder;
    run.delegate.preferences().setSaveFolder(folder.path());
    run.delegate.commands.perform(Command::saveImage);
    // The first save must end before the second begins, as a command given while the delegate is
    // busy may not start.
    ASSERT_TRUE(run.finished());
    run.delegate.commands.perform(Command::saveImage);
    ASSERT_TRUE(run.finished());
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    ASSERT_EQ(files.size(), 2);
    EXPECT_NE(files[0], files[1]);
    EXPECT_TRUE(run.delegate.session().controls().status->text().startsWith(QStringLiteral("Saved Vantrel ")));
    EXPECT_EQ(QImage(folder.filePath(files[0])).size(), QSize(120, 80));
    EXPECT_EQ(run.exportEvents(),
              QStringList({"export:image_start", "export:image_end", "export:image_start", "export:image_end"}));
    // Read after both saves, so the newest row belongs to the second one.
    const QVariantMap row = Metrics::shared().rows().last();
    EXPECT_EQ(row.value(QStringLiteral("event")), QStringLiteral("save_complete"));
    EXPECT_TRUE(row.contains(QStringLiteral("png_bytes")));
}

TEST(EditorSave, JpegFormatWritesAJpgWithoutPngBytes) {
    Exporting run;
    QTemporaryDir folder;
    run.delegate.preferences().setSaveFolder(folder.path());
    run.delegate.preferences().setCaptureFileFormat(CaptureFileFormat::jpeg);
    run.delegate.commands.perform(Command::saveImage);
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.jpg")}, QDir::Files).size(), 1);
    // The PNG size is left out of both the analytics event and the metrics row, rather than sent
    // as zero.
    EXPECT_FALSE(run.lastEvent().contains(QStringLiteral("png_bytes")));
    EXPECT_FALSE(Metrics::shared().rows().last().contains(QStringLiteral("png_bytes")));
}

TEST(EditorSave, AFolderThatIsGoneAsksForItAgain) {
    Exporting run;
    QTemporaryDir folder;
    run.delegate.preferences().setSaveFolder(folder.path());
    // The folder goes after it was stored, so the preference still names it when the save begins.
    ASSERT_TRUE(QDir(folder.path()).removeRecursively());
    run.delegate.commands.perform(Command::saveImage);
    ASSERT_TRUE(run.finished());
    // Not even a start event: the folder is found missing before the export counts as begun.
    EXPECT_TRUE(run.exportEvents().isEmpty());
    EXPECT_EQ(run.delegate.session().controls().status->text(),
              QStringLiteral("Choose the save folder again in Settings."));
}

// A save folder on a file system that does not answer (a network share
// whose server went away) is named once the look at it gives up, with
// nothing written or recorded, and Save As starts elsewhere.
TEST(EditorSave, AFolderThatDoesNotAnswerIsNamedAndSaveAsStartsElsewhere) {
    HungFileSystem hung;
    SKIP_WITHOUT_HUNG_MOUNT(hung);
    Exporting run;
    run.delegate.session().showEditorWindow();
    // As stored when the share still answered.
    run.fixture.harness.defaults->set(QStringLiteral("saveFolderBookmark"), hung.path().toUtf8());
    run.delegate.commands.perform(Command::saveImage);
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(run.delegate.session().controls().status->text(),
              QStringLiteral("The folder “%1” did not answer.").arg(hung.path()));
    EXPECT_TRUE(run.delegate.feedback().isVisible());
    EXPECT_TRUE(run.exportEvents().isEmpty());

    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Save As needs a folder that does answer, and Pictures is made here to be that one.
    ASSERT_TRUE(QDir().mkpath(pictures));
    // Pictures lies outside the temporary folders and would outlive this test; the starting folder
    // tests require that it does not exist.
    const auto removePictures = qScopeGuard([&] { QDir(pictures).removeRecursively(); });
    QString started;
    // Notes where the panel would open and cancels it, as only the starting folder matters here.
    run.delegate.session().hooks.willShowPanel = [&](QFileDialog* panel) {
        started = panel->directory().absolutePath();
        panel->reject();
    };
    run.delegate.commands.perform(Command::saveAs);
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(started, QDir(pictures).absolutePath());
    // The file system was still hanging when both commands had ended, so neither of them ended
    // because it answered at last.
    EXPECT_FALSE(hung.released()) << "the editor waited for the file system";
}

TEST(EditorSave, SaveAsReplacesAfterConfirmingAndRemembersTheFolder) {
    Exporting run;
    run.delegate.session().showEditorWindow();
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("picture.png"));
    {
        // The inner block closes the file, so "old" is on disk before the panel looks at it.
        QFile existing(target);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("old");
    }
    bool confirmed = false;
    run.delegate.session().hooks.willShowPanel = [&](QFileDialog* panel) {
        // The gate is held from before the panel shows, so no other operation can start while the
        // user chooses.
        EXPECT_TRUE(run.delegate.isBusy());
        EXPECT_TRUE(panel->selectedFiles().first().endsWith(QStringLiteral(".png")));
        // The panel asks before replacing; the test answers Yes.
        auto* answer = new QTimer(panel);
        QObject::connect(answer, &QTimer::timeout, panel, [&, panel] {
            auto* box = panel->findChild<QMessageBox*>();
            // Most ticks come before the question exists or is visible; they do nothing.
            if (!box || !box->isVisible()) return;
            confirmed = true;
            box->button(QMessageBox::Yes)->click();
        });
        answer->start(0);
        // Chosen before the panel's name field has the focus, which a
        // chosen name does not replace.
        panel->selectFile(target);
        // Queued, since the panel is not yet running when the hook is called. The cast is needed
        // because `accept` is protected in QFileDialog but public in QDialog; the call is virtual
        // and still runs the file dialog's own version.
        QTimer::singleShot(0, panel, [panel] { static_cast<QDialog*>(panel)->accept(); });
    };
    run.delegate.commands.perform(Command::saveAs);
    ASSERT_TRUE(run.finished());
    EXPECT_TRUE(confirmed);
    // A picture that decodes at the document's size shows that the old three bytes were replaced.
    EXPECT_EQ(QImage(target).size(), QSize(120, 80));
    // A finished Save As also changes the save folder preference, so plain saves go there from now
    // on.
    EXPECT_EQ(run.delegate.preferences().saveFolder(), QDir(folder.path()).absolutePath());
    EXPECT_EQ(run.delegate.session().controls().status->text(), QStringLiteral("Saved picture.png"));
}

// The first bytes of a PNG file and of a JPEG one.
const QByteArray pngSignature("\x89PNG\r\n\x1a\n");
const QByteArray jpegSignature("\xff\xd8\xff");

// One typed name under one saved format. The row's name becomes part of the test's name.
struct TypedNameRow {
    const char* name;
    CaptureFileFormat format;
    const char* typed;
    // The file's name on disk.
    const char* written;
};

class SaveAsTypedName : public testing::TestWithParam<TypedNameRow> {};

// The panel offers the saved image format only, so the file it writes
// carries that format's extension, whatever the name typed ended in, and
// holds that format's bytes.
TEST_P(SaveAsTypedName, GetsTheFormatsExtension) {
    const TypedNameRow& row = GetParam();
    Exporting run;
    run.delegate.session().showEditorWindow();
    run.delegate.preferences().setCaptureFileFormat(row.format);
    QTemporaryDir folder;
    run.delegate.session().hooks.willShowPanel = [&](QFileDialog* panel) {
        panel->selectFile(folder.filePath(QString::fromUtf8(row.typed)));
        QTimer::singleShot(0, panel, [panel] { static_cast<QDialog*>(panel)->accept(); });
    };
    run.delegate.commands.perform(Command::saveAs);
    ASSERT_TRUE(run.finished());
    const QString written = QString::fromUtf8(row.written);
    // The whole folder is compared, so a second file left under the typed name would fail too.
    EXPECT_EQ(TestSupport::folderEntries(folder.path()), QStringList{written});
    const QByteArray bytes = TestSupport::fileContents(folder.filePath(written));
    // The extension alone does not prove the encoding, so the first bytes of the file are checked
    // as well.
    EXPECT_TRUE(bytes.startsWith(row.format == CaptureFileFormat::png ? pngSignature : jpegSignature));
    EXPECT_EQ(QImage::fromData(bytes).size(), QSize(120, 80));
    EXPECT_EQ(run.delegate.session().controls().status->text(), QStringLiteral("Saved ") + written);
}

// An image extension of the other format is replaced: "shot.jpg" saved as PNG becomes "shot.png",
// and "shot.JPEG" does too, so case does not matter. One that fits stays as typed, so "shot.JPG"
// keeps its capitals under JPEG. Any other ending counts as part of the name and gets the
// extension added, as "shot.v2" becomes "shot.v2.png".
INSTANTIATE_TEST_SUITE_P(
    Table, SaveAsTypedName,
    testing::Values(TypedNameRow{"png_as_png", CaptureFileFormat::png, "shot.png", "shot.png"},
                    TypedNameRow{"png_as_jpg", CaptureFileFormat::png, "shot.jpg", "shot.png"},
                    TypedNameRow{"png_as_upper_case_jpeg", CaptureFileFormat::png, "shot.JPEG", "shot.png"},
                    TypedNameRow{"png_without_extension", CaptureFileFormat::png, "shot", "shot.png"},
                    TypedNameRow{"png_with_another_dot", CaptureFileFormat::png, "shot.v2", "shot.v2.png"},
                    TypedNameRow{"jpeg_as_jpg", CaptureFileFormat::jpeg, "shot.jpg", "shot.jpg"},
                    TypedNameRow{"jpeg_as_jpeg", CaptureFileFormat::jpeg, "shot.jpeg", "shot.jpeg"},
                    TypedNameRow{"jpeg_as_upper_case_jpg", CaptureFileFormat::jpeg, "shot.JPG", "shot.JPG"},
                    TypedNameRow{"jpeg_as_png", CaptureFileFormat::jpeg, "shot.png", "shot.jpg"},
                    TypedNameRow{"jpeg_without_extension", CaptureFileFormat::jpeg, "shot", "shot.jpg"},
                    TypedNameRow{"jpeg_with_another_dot", CaptureFileFormat::jpeg, "shot.v2", "shot.v2.jpg"}),
    TestSupport::RowName());

// The button pressed in the question about replacing; the test derives the expected file contents
// from it.
struct ReplaceRow {
    const char* name;
    QMessageBox::StandardButton answer;
};

class SaveAsRenamed : public testing::TestWithParam<ReplaceRow> {};

// A typed name that gets the format's extension names a file that is
// there: the panel asks about that file before it is replaced.
TEST_P(SaveAsRenamed, AsksBeforeReplacingTheFileOfItsNewName) {
    const ReplaceRow& row = GetParam();
    Exporting run;
    run.delegate.session().showEditorWindow();
    // With JPEG as the format, the "shot.png" chosen below turns into "shot.jpg", the file that is
    // already there.
    run.delegate.preferences().setCaptureFileFormat(CaptureFileFormat::jpeg);
    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("shot.jpg"));
    ASSERT_TRUE(TestSupport::writeFile(existing, "old"));
    QString asked;
    run.delegate.session().hooks.willShowPanel = [&](QFileDialog* panel) {
        auto* answer = new QTimer(panel);
        QObject::connect(answer, &QTimer::timeout, panel, [&, panel, answer] {
            auto* box = panel->findChild<QMessageBox*>();
            if (!box || !box->isVisible()) return;
            // Stopped before the click, so a later tick cannot press the button a second time.
            answer->stop();
            asked = box->text();
            box->button(row.answer)->click();
            // Not replaced: the panel stays until it is cancelled.
            if (row.answer == QMessageBox::No) QTimer::singleShot(0, panel, [panel] { panel->reject(); });
        });
        answer->start(0);
        panel->selectFile(folder.filePath(QStringLiteral("shot.png")));
        QTimer::singleShot(0, panel, [panel] { static_cast<QDialog*>(panel)->accept(); });
    };
    run.delegate.commands.perform(Command::saveAs);
    ASSERT_TRUE(run.finished());
    // The question must name the file that would be lost, not the name that was typed.
    EXPECT_TRUE(asked.startsWith(QStringLiteral("shot.jpg already exists."))) << asked.toStdString();
    // One file in either case: replaced in place, or left alone with nothing written beside it.
    EXPECT_EQ(TestSupport::folderEntries(folder.path()), QStringList{QStringLiteral("shot.jpg")});
    const QByteArray bytes = TestSupport::fileContents(existing);
    if (row.answer == QMessageBox::Yes)
        EXPECT_TRUE(bytes.startsWith(jpegSignature));
    else
        EXPECT_EQ(bytes, "old");
}

INSTANTIATE_TEST_SUITE_P(Answers, SaveAsRenamed,
                         testing::Values(ReplaceRow{"replaced", QMessageBox::Yes}, ReplaceRow{"kept", QMessageBox::No}),
                         TestSupport::RowName());

// One state of the user's folders, and where Save As must open in it.
struct StartingFolder {
    std::string name;
    // Prepares the case; returns the folder the panel must start in.
    std::function<QString(Exporting&, const QTemporaryDir&)> prepare;
};

class SaveAsStartingFolder : public testing::TestWithParam<StartingFolder> {};

TEST_P(SaveAsStartingFolder, IsTheFolderSavesGoIntoElsePicturesElseHome) {
    Exporting run;
    run.delegate.session().showEditorWindow();
    QTemporaryDir chosen;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The cases make Pictures themselves when they want it, so one left by an earlier test would
    // spoil the fallback to home.
    ASSERT_FALSE(QFileInfo::exists(pictures));
    // Set before the folders are made, so they are removed even when an assertion ends the test
    // early.
    const auto removeFolders = qScopeGuard([&] {
        QDir(pictures).removeRecursively();
        QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).removeRecursively();
    });
    // Must run before the command, which looks at the folders and the preference as they are then.
    const QString expected = GetParam().prepare(run, chosen);
    QString started;
    run.delegate.session().hooks.willShowPanel = [&](QFileDialog* panel) {
        started = panel->directory().absolutePath();
        panel->reject();
    };
    run.delegate.commands.perform(Command::saveAs);
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(started, QDir(expected).absolutePath());
    // A file dialog that is given no folder opens in the current directory, so this catches a
    // start that was never set.
    EXPECT_NE(started, QDir::currentPath());
}

// The cases go down the order of choice: the chosen folder, the download folder, Pictures, then
// home. Each one takes away what would have won before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveAsStartingFolder,
    testing::Values(
        StartingFolder{"chosen_save_folder",
                       [](Exporting& run, const QTemporaryDir& chosen) {
                           run.delegate.preferences().setSaveFolder(chosen.path());
                           return chosen.path();
                       }},
        StartingFolder{"the_download_folder_saves_go_into_without_a_chosen_one",
                       [](Exporting&, const QTemporaryDir&) {
                           const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
                           EXPECT_TRUE(QDir().mkpath(downloads));
                           // Pictures is there as well, so the case shows that the download folder
                           // is preferred and not just the only one left.
                           const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
                           EXPECT_TRUE(QDir().mkpath(pictures));
                           return downloads;
                       }},
        StartingFolder{"pictures_while_the_download_folder_is_not_made",
                       [](Exporting&, const QTemporaryDir&) {
                           QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).removeRecursively();
                           const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
                           EXPECT_TRUE(QDir().mkpath(pictures));
                           return pictures;
                       }},
        StartingFolder{"pictures_when_the_chosen_one_is_gone",
                       [](Exporting& run, const QTemporaryDir&) {
                           // Deleted when this function returns, so the stored preference names a
                           // missing folder by the time the panel opens.
                           QTemporaryDir gone;
                           run.delegate.preferences().setSaveFolder(gone.path());
                           const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
                           EXPECT_TRUE(QDir().mkpath(pictures));
                           return pictures;
                       }},
        StartingFolder{"home_without_either",
                       [](Exporting&, const QTemporaryDir&) {
                           // The test has already made sure that Pictures is missing; without the
                           // download folder too, only home remains.
                           QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).removeRecursively();
                           return QDir::homePath();
                       }}),
    TestSupport::RowName());

// What a failed save shows and records: its sentence in the status line and
// the heads-up panel, and a file failure with its errno for analytics.
void expectSaveFailure(Exporting& run, const QString& sentence, int code) {
    EXPECT_EQ(run.delegate.session().controls().status->text(), sentence);
    EXPECT_TRUE(run.delegate.feedback().isVisible());
    EXPECT_EQ(run.exportEvents(), QStringList({"export:image_start", "export:image_fail"}));
    const auto& recorded = run.fixture.harness.withoutSessions();
    // Searched by name, so the check does not depend on the failure being the last event recorded.
    const auto fail = std::find_if(recorded.begin(), recorded.end(),
                                   [](const auto& event) { return event.name == u"export:image_fail"; });
    // A fatal assertion here leaves this helper only; the calling test goes on with its next line.
    ASSERT_NE(fail, recorded.end());
    EXPECT_EQ(fail->properties.value(QStringLiteral("error_category")), QStringLiteral("file_or_encoding"));
    EXPECT_EQ(fail->properties.value(QStringLiteral("error_code")).toInt(), code);
    EXPECT_FALSE(run.delegate.isBusy());
}

// The desktop names its download folder in user-dirs.dirs for as long as
// it lives; removed afterwards with the folder.
struct DesktopDownloads {
    // The value is written between quotes as it stands, so "$HOME/Incoming Files" reaches the file
    // unexpanded and is resolved by whoever reads it.
    explicit DesktopDownloads(const QByteArray& value) {
        EXPECT_TRUE(
            TestSupport::writeFile(file, "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"" + value + "\"\n"));
    }
    ~DesktopDownloads() {
        QFile::remove(file);
        QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).removeRecursively();
    }
    // Initialised before the constructor body runs, which already writes to this path.
    const QString file =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/user-dirs.dirs");
};

// Without a chosen folder, Save goes into the desktop's download folder and
// makes it when it is not there yet, as the user's own folder.
TEST(EditorSave, WithoutAStoredFolderTheDesktopsDownloadFolderIsMadeAndSavedInto) {
    // Fixes the mode expected below: a folder made with 0777 under umask 022 gets 0755, whatever
    // umask the test program was started with.
    const TestSupport::ScopedUmask umask(022);
    const DesktopDownloads desktop("$HOME/Incoming Files");
    const QString downloads = QDir::homePath() + QStringLiteral("/Incoming Files");
    // Proves that the written entry is in force; otherwise the save would go to another folder and
    // the test would check the wrong one.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), downloads);
    // The folder must be missing at first, or the save would not have to make it.
    ASSERT_FALSE(QFileInfo::exists(downloads));
    Exporting run;
    run.delegate.commands.perform(Command::saveImage);
    ASSERT_TRUE(run.finished());
    const QStringList saved = QDir(downloads).entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 1) << run.delegate.session().controls().status->text().toStdString();
    EXPECT_EQ(run.delegate.session().controls().status->text(), QStringLiteral("Saved ") + saved.first());
    EXPECT_EQ(TestSupport::posixMode(downloads), 0755);
    EXPECT_EQ(run.exportEvents(), QStringList({"export:image_start", "export:image_end"}));
    // The default stays the default: nothing was stored.
    EXPECT_EQ(run.delegate.preferences().bookmarkedSaveFolder(), std::nullopt);
}

TEST(EditorSave, SaveAsIntoAFolderThatWentAwaySaysSo) {
    Exporting run;
    run.delegate.session().showEditorWindow();
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(folder));
    run.delegate.session().hooks.willShowPanel = [&](QFileDialog* panel) {
        // Chosen before the panel's name field has the focus, which a
        // chosen name does not replace.
        panel->selectFile(folder + QStringLiteral("/picture.png"));
        QTimer::singleShot(0, panel, [&, panel] {
            // Removed between the choice and its acceptance, so the panel was given a folder that
            // existed and the write finds it gone.
            QDir(folder).removeRecursively();
            static_cast<QDialog*>(panel)->accept();
        });
    };
    run.delegate.commands.perform(Command::saveAs);
    ASSERT_TRUE(run.finished());
    expectSaveFailure(run, QStringLiteral("The folder “%1” does not exist.").arg(folder), ENOENT);
}

// Root writes anywhere: as root, this test runs itself again as the user
// nobody through setpriv, and that run saves into a folder it may not
// write in.
TEST(EditorSave, AFolderTheUserMayNotWriteInSaysSo) {
    // Tells the second run that it is the second, and carries the path of the folder it has to
    // use.
    const char* const variable = "VANTREL_TEST_READ_ONLY_FOLDER";
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet(variable)) {
        QTemporaryDir shared(QStringLiteral("/tmp/vantrel-read-only-XXXXXX"));
        // Qt keeps one hex digit each for owner, user, group and others, so this is mode 0755.
        // QTemporaryDir makes its folder for the owner alone; the other user must be able to enter
        // and list it, but not to write.
        QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7755));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(variable), shared.path());
        // The second run makes temporary folders of its own and needs a place where that user may
        // write.
        environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        QProcess user;
        user.setProcessEnvironment(environment);
        user.setProcessChannelMode(QProcess::MergedChannels);
        const QString test = QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
        // The filter picks this one test, so the second run does not repeat the others under the
        // changed user.
        user.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                    QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=EditorSave.") + test});
        ASSERT_TRUE(user.waitForFinished(60000));
        const QByteArray output = user.readAll();
        EXPECT_EQ(user.exitCode(), 0) << output.toStdString();
        // A filter that matches no test also ends with exit code 0, so the output must say that
        // one test passed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    QTemporaryDir own;
    QString folder = qEnvironmentVariable(variable);
    // Neither root nor a second run: an ordinary user takes write permission away from a folder of
    // their own.
    if (folder.isEmpty()) {
        folder = own.path();
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    Exporting run;
    run.delegate.preferences().setSaveFolder(folder);
    run.delegate.commands.perform(Command::saveImage);
    ASSERT_TRUE(run.finished());
    expectSaveFailure(run, QStringLiteral("You do not have permission to write in the folder “%1”.").arg(folder),
                      EACCES);
    // The folder can still be listed, which shows that no partial or temporary file was left in
    // it.
    EXPECT_TRUE(TestSupport::folderEntries(folder).isEmpty());
}

TEST(EditorSave, CancellingTheSavePanelFreesTheGate) {
    Exporting run;
    run.delegate.session().showEditorWindow();
    // Rejected in the hook itself, without queueing, as there is no file to choose first.
    run.delegate.session().hooks.willShowPanel = [](QFileDialog* panel) { panel->reject(); };
    run.delegate.commands.perform(Command::saveAs);
    ASSERT_TRUE(run.finished());
    // Cancelling has an event of its own and is not counted as a failure; the wait above also
    // shows that the gate was released.
    EXPECT_EQ(run.exportEvents(), QStringList({"export:image_start", "export:image_cancel"}));
    EXPECT_EQ(run.lastEvent().value(QStringLiteral("operation_outcome")), QStringLiteral("save_panel_cancelled"));
}

} // namespace

namespace {

TEST(ReadLocalImageFile, RefusesAWebAddress) {
    try {
        ImageUtilities::readLocalImageFile(QUrl(QStringLiteral("https://127.0.0.1/picture.png")));
        // Reached only when the call did not throw.
        FAIL() << "a web address was read";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Choose a local image file."));
    }
}

TEST(ReadLocalImageFile, KeepsThePixelSizeOfAFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(TestSupport::solidImage(200, 100).save(path));
    EXPECT_EQ(ImageUtilities::readLocalImageFile(QUrl::fromLocalFile(path)).size(), QSize(200, 100));
}

TEST(ReadLocalImageFile, FollowsASymbolicLinkToAnImage) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(TestSupport::solidImage(200, 100).save(path));
    // Links are followed, so a link is judged by what it points to; the refusal table has links to
    // a FIFO and a device.
    const QString link = folder.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(ImageUtilities::readLocalImageFile(QUrl::fromLocalFile(link)).size(), QSize(200, 100));
}

// One path that must be refused, and the exact message the refusal carries.
struct RefusedFile {
    std::string name;
    // Makes what path names.
    std::function<void(const QString& path)> make;
    QString message;
};

const QString notDecoded = QStringLiteral("The image could not be decoded.");

// Returns nothing because fatal assertions can be used only in void functions.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class ReadLocalImageFileRefusal : public testing::TestWithParam<RefusedFile> {};

TEST_P(ReadLocalImageFileRefusal, SaysWhyAtOnce) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("x.png"));
    GetParam().make(path);
    // Read on another thread, so that a read which blocks shows up as a missed deadline and does
    // not hang the test program. The error is turned into its message there, as the message is
    // what gets compared.
    QFuture<QString> read = QtConcurrent::run([path] {
        try {
            ImageUtilities::readLocalImageFile(QUrl::fromLocalFile(path));
        } catch (const LabError& error) {
            return error.message();
        }
        // Matches no row's message, so a file that was accepted fails the comparison.
        return QStringLiteral("(read)");
    });
    const bool returned = QTest::qWaitFor([&] { return read.isFinished(); }, TestSupport::stateDeadline);
    if (!returned) {
        // A reader waiting on a FIFO: a writer that goes at once lets it end.
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        // Opening a FIFO for writing without blocking fails when nobody reads it, so there may be
        // nothing to close.
        if (writer >= 0) ::close(writer);
        // The reader must be done before the temporary folder is removed and its result is taken.
        EXPECT_TRUE(QTest::qWaitFor([&] { return read.isFinished(); }, TestSupport::stateDeadline));
    }
    // Checked after the release, so a read that had to be helped along still fails.
    EXPECT_TRUE(returned) << "the read waited";
    EXPECT_EQ(read.result(), GetParam().message);
}

// The FIFO and the device are there because a plain open or read of them could wait or go on for
// ever; "missing" makes nothing, so the path names no file.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadLocalImageFileRefusal,
    testing::Values(
        RefusedFile{"empty_file", [](const QString& path) { writeBytes(path, {}); }, notDecoded},
        RefusedFile{"text_file", [](const QString& path) { writeBytes(path, "Meeting notes\n"); }, notDecoded},
        RefusedFile{"fifo", [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path), 0600), 0); },
                    notDecoded},
        RefusedFile{"link_to_a_fifo",
                    [](const QString& path) {
                        const QString fifo = path + QStringLiteral(".fifo");
                        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo), 0600), 0);
                        // The first argument is the target and the second the new link, so the
                        // path under test is the link itself.
                        ASSERT_TRUE(QFile::link(fifo, path));
                    },
                    notDecoded},
        RefusedFile{"link_to_a_device",
                    [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); },
                    notDecoded},
        RefusedFile{"folder", [](const QString& path) { ASSERT_TRUE(QDir().mkdir(path)); }, notDecoded},
        RefusedFile{"one_byte_over_the_limit",
                    [](const QString& path) {
                        QFile file(path);
                        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                        // Growing the file by `resize` sets its size without writing the bytes
                        // out. One byte past the limit tests the boundary itself: with the 128 MiB
                        // that the message names, that is 134217729 bytes.
                        ASSERT_TRUE(file.resize(ImageBudget::maxFileBytes + 1));
                    },
                    QStringLiteral("This is not a supported image within Vantrel's 128 MiB size limit.")},
        RefusedFile{"missing", [](const QString&) {}, QStringLiteral("The file “x.png” no longer exists.")}),
    TestSupport::RowName());

} // namespace
