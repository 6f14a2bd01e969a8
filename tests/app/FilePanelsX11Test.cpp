// The editor's open and save panels as the desktop's file chooser portal
// shows them: another process offers the portal on the test's session bus
// (FileChooserPortalService), and the desktop's own, xdg-desktop-portal with
// its GTK backend, in the tests marked so. What each panel asks, the name a
// save gets whatever name was chosen, the question before a file is
// replaced, Qt's panel where no file chooser answers, and a chosen folder
// on a file system that does not answer, which holds neither the main
// thread nor the end of a whole run.
#include "CanvasTestDocuments.h"
#include "DelegateFixture.h"
#include "FakeUpdater.h"
#include "FileChooserPortalService.h"
#include "HungFileSystem.h"
#include "OtherClient.h"
#include "PrivateRun.h"
#include "Programs.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "Xclip.h"

#include "canvas/CanvasView.h"
#include "document/Arrow.h"
#include "document/CaptureDocument.h"
#include "editor/EditorControls.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace CanvasTestDocuments;
using Question = FileChooserPortalService::Question;

// The editor shown with a document of edits no save has written, and an
// update controller over a framework the test plays, whose restart prompt
// saves first in the editor's own save panel.
struct PanelRun {
    PanelRun() {
        delegate.shell().buildMenus();
        delegate.session().buildEditorWindow();
        delegate.session().canvas()->setDocument(blank(120, 80, Qt::blue));
        delegate.session().canvas()->document()->addArrow(Arrow({10, 10}, {100, 60}));
        delegate.session().showEditorWindow();
        auto made = std::make_unique<FakeUpdater>();
        updater = made.get();
        UpdateController::Dialogs dialogs = UpdateController::Dialogs::system(delegate.session());
        dialogs.askRestart = [] { return UpdateController::RestartChoice::saveAndRestart; };
        delegate.shell().updates.set(delegate.shell().makeUpdateController(std::move(made), dialogs));
    }

    QString status() const { return delegate.session().controls().status->text(); }
    QString editorWindow() const {
        return QStringLiteral("x11:") + QString::number(delegate.session().editor()->winId(), 16);
    }
    // Whether the operation and every sheet of the editor have ended.
    bool settled() const { return !delegate.isBusy() && !delegate.session().showsSheet(); }

    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    FakeUpdater* updater = nullptr;
    int installs = 0;
};

void openImage(PanelRun& run) { run.delegate.commands.perform(Command::openImageFile); }
void saveAs(PanelRun& run) { run.delegate.commands.perform(Command::saveAs); }

// The question asked before a benchmark replaces the image, answered Save.
void saveBeforeReplacing(PanelRun& run) {
    run.delegate.transfer().askBeforeReplacing(
        {QStringLiteral("Save your image first?"), QString(), QStringLiteral("Save PNG…"), QStringLiteral("Go On")},
        [] {});
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = run.delegate.session().editor()->findChild<QMessageBox*>()); },
                                TestSupport::stateDeadline));
    alert->findChild<QPushButton*>(QStringLiteral("save"))->click();
}

// An update ready to install, whose restart prompt is answered Save.
void saveBeforeUpdating(PanelRun& run) {
    run.delegate.shell().updates.get()->start();
    ASSERT_TRUE(run.updater->delegate()->shouldPostponeRelaunch([&run] { ++run.installs; }));
}

const QString imagePatterns = QStringLiteral("Images:*.png,*.jpg,*.jpeg,*.tif,*.tiff,*.gif,*.bmp,*.webp,*.heic");
const QString pngPatterns = QStringLiteral("PNG image:*.png");

struct PanelRow {
    std::string name;
    std::function<void(PanelRun&)> show;
    // What the portal is asked, but for the parent window and the name.
    Question asked;
};

const PanelRow panelRows[] = {
    {"open_image",
     openImage,
     {.method = "OpenFile", .title = "Open Image", .acceptLabel = "Open", .filters = imagePatterns}},
    {"save_as", saveAs, {.method = "SaveFile", .title = "Save As", .acceptLabel = "Save", .filters = pngPatterns}},
    {"save_before_replacing",
     saveBeforeReplacing,
     {.method = "SaveFile", .title = "Save Image", .acceptLabel = "Save", .filters = pngPatterns}},
    {"save_before_updating",
     saveBeforeUpdating,
     {.method = "SaveFile", .title = "Save Image", .acceptLabel = "Save", .filters = pngPatterns}},
};

class PortalPanel : public testing::TestWithParam<PanelRow> {};

// Each panel is the desktop's, a modal dialog of the editor window, which
// takes no input meanwhile. A file chosen in a folder that stopped
// answering once the panel closed is named within the look's bound, while
// the main thread goes on.
TEST_P(PortalPanel, IsTheDesktopsAndNamesAChosenFolderThatDoesNotAnswer) {
    const PanelRow& row = GetParam();
    HungFileSystem hung;
    SKIP_WITHOUT_HUNG_MOUNT(hung);
    // First, before anything starts the desktop's own portal.
    FileChooserPortalService portal;
    PanelRun run;
    row.show(run);
    const std::optional<Question> asked = portal.nextQuestion();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->method, row.asked.method);
    EXPECT_EQ(asked->title, row.asked.title);
    EXPECT_EQ(asked->acceptLabel, row.asked.acceptLabel);
    EXPECT_EQ(asked->filters, row.asked.filters);
    EXPECT_EQ(asked->parent, run.editorWindow());
    EXPECT_TRUE(asked->modal);
    if (asked->method == u"SaveFile")
        EXPECT_TRUE(asked->currentName.startsWith(u"Vantrel ") && asked->currentName.endsWith(u".png"))
            << asked->currentName.toStdString();
    EXPECT_TRUE(run.delegate.session().showsSheet());
    EXPECT_NE(QGuiApplication::modalWindow(), nullptr);

    const QString silent = QStringLiteral("The folder “%1” did not answer.").arg(hung.path());
    int ticksWhileOut = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (run.status() != silent) ++ticksWhileOut;
    });
    tick.start(10);
    portal.choose(hung.path() + QStringLiteral("/shot"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.status() == silent; }, TestSupport::stateDeadline))
        << run.status().toStdString();
    EXPECT_GT(ticksWhileOut, 0) << "no timer fired while the look was out";
    EXPECT_FALSE(hung.released()) << "the editor waited for the file system";
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.settled(); }, TestSupport::stateDeadline));
    EXPECT_EQ(run.installs, 0);
}

INSTANTIATE_TEST_SUITE_P(Panels, PortalPanel, testing::ValuesIn(panelRows), TestSupport::RowName());

// The first bytes of a PNG file and of a JPEG one.
const QByteArray pngSignature("\x89PNG\r\n\x1a\n");
const QByteArray jpegSignature("\xff\xd8\xff");

struct NamingRow {
    std::string name;
    std::function<void(PanelRun&)> show;
    CaptureFileFormat format;
    QString chosen;
    // The file's name on disk.
    QString written;
};

class PortalSaveName : public testing::TestWithParam<NamingRow> {};

// The desktop's panel knows nothing of the one format a save writes: the
// name chosen there gets that format's extension, as in Qt's panel.
TEST_P(PortalSaveName, GetsTheFormatsExtension) {
    const NamingRow& row = GetParam();
    FileChooserPortalService portal;
    PanelRun run;
    run.delegate.preferences().setCaptureFileFormat(row.format);
    row.show(run);
    ASSERT_TRUE(portal.nextQuestion());
    const QString folder = TestSupport::newFolder(QStringLiteral("panel-"));
    portal.choose(folder + u'/' + row.chosen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return TestSupport::folderEntries(folder) == QStringList{row.written}; },
                                TestSupport::stateDeadline))
        << TestSupport::folderEntries(folder).join(u',').toStdString() << " " << run.status().toStdString();
    const QByteArray bytes = TestSupport::fileContents(folder + u'/' + row.written);
    EXPECT_TRUE(bytes.startsWith(row.written.endsWith(u".png") ? pngSignature : jpegSignature));
    EXPECT_EQ(QImage::fromData(bytes).size(), QSize(120, 80));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.settled(); }, TestSupport::stateDeadline));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortalSaveName,
    testing::Values(NamingRow{"save_as_png_without_extension", saveAs, CaptureFileFormat::png, "shot", "shot.png"},
                    NamingRow{"save_as_jpeg_as_png", saveAs, CaptureFileFormat::jpeg, "shot.png", "shot.jpg"},
                    NamingRow{"save_as_jpeg_as_jpeg", saveAs, CaptureFileFormat::jpeg, "shot.jpeg", "shot.jpeg"},
                    NamingRow{"save_before_replacing_without_extension", saveBeforeReplacing, CaptureFileFormat::png,
                              "shot", "shot.png"},
                    NamingRow{"save_before_updating_without_extension", saveBeforeUpdating, CaptureFileFormat::png,
                              "shot", "shot.png"},
                    NamingRow{"save_before_updating_as_jpeg", saveBeforeUpdating, CaptureFileFormat::jpeg, "shot.jpg",
                              "shot.png"}),
    TestSupport::RowName());

struct ReplaceRow {
    std::string name;
    QMessageBox::StandardButton answer;
};

class PortalSaveAsRenamed : public testing::TestWithParam<ReplaceRow> {};

// The desktop's panel asked about the name it saw; the file of the name
// with the extension added is asked about as a sheet of the editor. No
// shows the panel again, there and with that name.
TEST_P(PortalSaveAsRenamed, AsksBeforeReplacingTheFileOfItsNewName) {
    const ReplaceRow& row = GetParam();
    FileChooserPortalService portal;
    PanelRun run;
    const QString folder = TestSupport::newFolder(QStringLiteral("panel-"));
    const QString existing = folder + QStringLiteral("/shot.png");
    ASSERT_TRUE(TestSupport::writeFile(existing, "old"));
    saveAs(run);
    ASSERT_TRUE(portal.nextQuestion());
    portal.choose(folder + QStringLiteral("/shot"));
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            alert = run.delegate.session().editor()->findChild<QMessageBox*>();
            return alert && alert->isVisible();
        },
        TestSupport::stateDeadline));
    EXPECT_EQ(alert->text(), QStringLiteral("shot.png already exists.\nDo you want to replace it?"));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    alert->button(row.answer)->click();
    if (row.answer == QMessageBox::No) {
        const std::optional<Question> again = portal.nextQuestion();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->currentFolder, folder);
        EXPECT_EQ(again->currentName, QStringLiteral("shot.png"));
        portal.cancel();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.settled(); }, TestSupport::stateDeadline));
    EXPECT_EQ(TestSupport::folderEntries(folder), QStringList{QStringLiteral("shot.png")});
    const QByteArray bytes = TestSupport::fileContents(existing);
    if (row.answer == QMessageBox::Yes)
        EXPECT_TRUE(bytes.startsWith(pngSignature));
    else
        EXPECT_EQ(bytes, "old");
}

INSTANTIATE_TEST_SUITE_P(Answers, PortalSaveAsRenamed,
                         testing::Values(ReplaceRow{"replaced", QMessageBox::Yes}, ReplaceRow{"kept", QMessageBox::No}),
                         TestSupport::RowName());

// A portal without a file chooser refuses at once: Qt's panel shows
// instead, a sheet of the editor with the same start, name and rule.
TEST(PortalPanelRefused, QtsPanelShowsInstead) {
    FileChooserPortalService portal(FileChooserPortalService::Offer::refusal);
    PanelRun run;
    const QString folder = TestSupport::newFolder(QStringLiteral("panel-"));
    QPointer<QFileDialog> shown;
    run.delegate.session().hooks.willShowPanel = [&](QFileDialog* panel) {
        shown = panel;
        EXPECT_EQ(panel->parentWidget(), run.delegate.session().editor());
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(panel->selectedFiles().value(0).endsWith(u".png"));
        panel->selectFile(folder + QStringLiteral("/shot"));
        QTimer::singleShot(0, panel, [panel] { static_cast<QDialog*>(panel)->accept(); });
    };
    saveAs(run);
    EXPECT_TRUE(portal.refusedAQuestion());
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.settled() && shown.isNull(); }, TestSupport::stateDeadline));
    EXPECT_EQ(TestSupport::folderEntries(folder), QStringList{QStringLiteral("shot.png")});
    EXPECT_EQ(run.status(), QStringLiteral("Saved shot.png"));
}

// The desktop's panel is taken down with the window it belongs to, as the
// application ends.
TEST(PortalPanelOpen, IsClosedAsTheApplicationEnds) {
    FileChooserPortalService portal;
    auto run = std::make_unique<PanelRun>();
    saveAs(*run);
    ASSERT_TRUE(portal.nextQuestion());
    run->delegate.shutdown();
    run.reset();
    EXPECT_TRUE(portal.closed());
}

// The windows with exactly this title that the window manager shows, of
// any process but this one: their ids in decimal.
QStringList windowsTitled(const QString& title) {
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), u'^' + title + u'$'});
    search.waitForFinished(TestSupport::stateDeadline);
    QStringList windows = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QStringList ours = X11TestWindows::windowsOf(QCoreApplication::applicationPid(), {}, false);
    windows.removeIf([&](const QString& window) { return ours.contains(window); });
    return windows;
}

// Types into the window the keyboard goes to: all of its name field
// replaced by text, then Return.
testing::AssertionResult typeName(const QString& text) {
    testing::AssertionResult typed = TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    if (typed)
        typed = TestSupport::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    if (typed) typed = TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    return typed;
}

// The desktop's own panel, xdg-desktop-portal's GTK one, started on the
// test's bus: a name typed there without its extension is saved with it.
TEST(DesktopPortal, SaveAsTakesATypedNameAndGivesItTheFormatsExtension) {
    PanelRun run;
    saveAs(run);
    QStringList panels;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(panels = windowsTitled(QStringLiteral("Save As"))).isEmpty(); },
                                TestSupport::stateDeadline))
        << "the desktop's panel did not show";
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), panels.first()}));
    const QString folder = TestSupport::newFolder(QStringLiteral("panel-"));
    ASSERT_TRUE(typeName(folder + QStringLiteral("/shot")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.status() == u"Saved shot.png"; }, TestSupport::stateDeadline))
        << run.status().toStdString();
    // The editor takes the keyboard again once the desktop's panel is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == run.delegate.session().editor(); },
                                TestSupport::stateDeadline));
    EXPECT_EQ(TestSupport::folderEntries(folder), QStringList{QStringLiteral("shot.png")});
    EXPECT_TRUE(TestSupport::fileContents(folder + QStringLiteral("/shot.png")).startsWith(pngSignature));
}

struct QuitRow {
    std::string name;
    // Whether the panel needs a document: a capture gives it one.
    bool captureFirst;
    // Shows the panel in the editor window of the run.
    QString keys;
};

class QuitWithAPanel : public testing::TestWithParam<QuitRow> {};

// A whole run, whose panel is the desktop's: the file chosen there is on a
// file system that does not answer. While the look at it is out, the run
// answers a ping, and SIGTERM ends it normally within a second.
TEST_P(QuitWithAPanel, ChosenInAFolderThatDoesNotAnswerEndsWithinASecond) {
    const QuitRow& row = GetParam();
    HungFileSystem hung;
    SKIP_WITHOUT_HUNG_MOUNT(hung);
    FileChooserPortalService portal;
    PrivateRun run;
    run.withoutLeakCheck();
    run.start();
    const QString editor = run.editorWindow();
    ASSERT_FALSE(editor.isEmpty()) << run.process.readAllStandardError().toStdString();
    if (row.captureFirst) {
        // The clipboard holds no image before the capture.
        QGuiApplication::clipboard()->setText(QStringLiteral("before the capture"));
        ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+5")}));
        ASSERT_TRUE(QTest::qWaitFor([] { return Xclip::offeredTargets().contains(QStringLiteral("image/png")); },
                                    TestSupport::stateDeadline))
            << "the capture did not end";
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.shownWindows().contains(editor); }, TestSupport::stateDeadline))
            << "the capture's editor did not show";
    }
    ASSERT_TRUE(TestSupport::xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor, QStringLiteral("key"), row.keys}));
    ASSERT_TRUE(portal.nextQuestion());
    portal.choose(hung.path() + QStringLiteral("/shot"));
    OtherClient client;
    client.ping(editor.toUInt());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.receivedPingAnswer(); }, TestSupport::stateDeadline))
        << "the run's main thread did not answer";
    EXPECT_FALSE(hung.released()) << "the run waited for the file system";

    run.process.terminate();
    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(run.process.waitForFinished(TestSupport::stateDeadline)) << "the application did not end";
    EXPECT_LT(ending.elapsed(), 1000 * TestSupport::buildSlowdown) << "the end took " << ending.elapsed() << " ms";
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0) << run.process.readAllStandardError().toStdString();
    EXPECT_FALSE(hung.released()) << "the run waited for the file system";
}

INSTANTIATE_TEST_SUITE_P(Panels, QuitWithAPanel,
                         testing::Values(QuitRow{"open_image", false, QStringLiteral("ctrl+o")},
                                         QuitRow{"save_as", true, QStringLiteral("ctrl+shift+s")}),
                         TestSupport::RowName());

// The desktop's own panel, of another process: a path on a file system
// that does not answer, typed there and sent, holds that process, not the
// run, which answers a ping and ends within a second on SIGTERM.
TEST(DesktopPortal, AFolderThatDoesNotAnswerTypedIntoItsPanelHoldsNeitherTheRunNorItsEnd) {
    HungFileSystem hung;
    SKIP_WITHOUT_HUNG_MOUNT(hung);
    PrivateRun run;
    run.withoutLeakCheck();
    run.start();
    const QString editor = run.editorWindow();
    ASSERT_FALSE(editor.isEmpty()) << run.process.readAllStandardError().toStdString();
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor,
                                      QStringLiteral("key"), QStringLiteral("ctrl+o")}));
    QStringList panels;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(panels = windowsTitled(QStringLiteral("Open Image"))).isEmpty(); },
                                TestSupport::stateDeadline))
        << "the desktop's panel did not show";
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), panels.first()}));
    ASSERT_TRUE(typeName(hung.path() + QStringLiteral("/shot.png")));
    OtherClient client;
    client.ping(editor.toUInt());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.receivedPingAnswer(); }, TestSupport::stateDeadline))
        << "the run's main thread did not answer";
    EXPECT_FALSE(hung.released()) << "the run waited for the file system";

    run.process.terminate();
    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(run.process.waitForFinished(TestSupport::stateDeadline)) << "the application did not end";
    EXPECT_LT(ending.elapsed(), 1000 * TestSupport::buildSlowdown) << "the end took " << ending.elapsed() << " ms";
    EXPECT_EQ(run.process.exitCode(), 0) << run.process.readAllStandardError().toStdString();
}

} // namespace
