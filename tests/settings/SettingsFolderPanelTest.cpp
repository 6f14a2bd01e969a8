// Settings' "Choose…" as the desktop's file chooser portal shows it:
// another process offers the portal on the test's session bus
// (FileChooserPortalService). What the panel asks, the folder chosen there
// stored as Qt's panel stores it, a folder on a file system that does not
// answer named without holding the main thread, and Qt's panel where no
// file chooser answers.
#include "settings/SettingsController.h"

#include "settings/SettingsLayout.h"

#include "FileChooserPortalService.h"
#include "HungFileSystem.h"
#include "SettingsFixture.h"
#include "TestSupport.h"

#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

using Question = FileChooserPortalService::Question;

// Settings shown over a save folder of its own, which the panel starts in.
struct FolderRun {
    FolderRun() {
        fixture.preferences.setSaveFolder(saveFolder);
        fixture.window().show();
    }

    QLabel* label() { return fixture.find<QLabel>(QStringLiteral("folderLabel")); }
    QDialog* standIn() { return fixture.find<QDialog>(QStringLiteral("desktopPanel")); }

    const QString saveFolder = TestSupport::newFolder(QStringLiteral("saves-"));
    SettingsFixture fixture;
};

const QString remembered = QStringLiteral("Could not remember that folder: ");

// The panel is the desktop's: a modal dialog of the Settings window, asked
// for a folder where saves go now, which takes no input meanwhile.
TEST(DesktopFolderPanel, AsksForAFolderStartingInTheSaveFolder) {
    FileChooserPortalService portal;
    FolderRun run;
    run.fixture.chooseFolder();
    const std::optional<Question> asked = portal.nextQuestion();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->method, QStringLiteral("OpenFile"));
    EXPECT_TRUE(asked->directory);
    EXPECT_EQ(asked->title, QStringLiteral("Choose Save Folder"));
    EXPECT_EQ(asked->acceptLabel, QStringLiteral("Choose Save Folder"));
    EXPECT_EQ(asked->currentFolder, run.saveFolder);
    EXPECT_EQ(asked->parent, QStringLiteral("x11:") + QString::number(run.fixture.window().winId(), 16));
    EXPECT_TRUE(asked->modal);
    EXPECT_TRUE(asked->filters.isEmpty());
    QDialog* standIn = run.standIn();
    ASSERT_NE(standIn, nullptr);
    EXPECT_TRUE(standIn->isVisible());
    EXPECT_EQ(standIn->windowModality(), Qt::WindowModal);
    EXPECT_EQ(run.fixture.find<QFileDialog>(QStringLiteral("folderPanel")), nullptr);
    // A second click meanwhile asks nothing more.
    run.fixture.chooseFolder();
    portal.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.standIn() == nullptr; }, TestSupport::stateDeadline));
    EXPECT_EQ(run.fixture.preferences.saveFolder(), run.saveFolder);
    EXPECT_TRUE(run.fixture.events.isEmpty());
}

struct ChoiceRow {
    std::string name;
    // Whether the folder is on the file system that does not answer.
    bool silent;
    // The folder chosen in the desktop's panel, made for the test; given
    // the one that does not answer.
    std::function<QString(const QString& silent)> folder;
    // What the folder row then says; empty for a folder stored.
    std::function<QString(const QString& folder)> problem;
};

const ChoiceRow choiceRows[] = {
    {"folder", false, [](const QString&) { return TestSupport::newFolder(QStringLiteral("chosen-")); },
     [](const QString&) { return QString(); }},
    {"missing", false, [](const QString&) { return TestSupport::uniquePath(QStringLiteral("missing-")); },
     [](const QString& folder) { return remembered + QStringLiteral("The folder “%1” does not exist.").arg(folder); }},
    {"silent", true, [](const QString& silent) { return silent; },
     [](const QString& folder) { return remembered + QStringLiteral("The folder “%1” did not answer.").arg(folder); }},
};

class DesktopFolderChoice : public testing::TestWithParam<ChoiceRow> {};

// The folder chosen in the desktop's panel is looked at off the main
// thread, which goes on meanwhile, within the save folder's bound: one
// that is there is stored, shown and recorded as Qt's panel's is; one that
// is gone or does not answer is named so by the folder row, and the save
// folder stays.
TEST_P(DesktopFolderChoice, IsLookedAtOffTheMainThreadBeforeItIsStored) {
    const ChoiceRow& row = GetParam();
    std::optional<HungFileSystem> hung;
    if (row.silent) {
        hung.emplace();
        SKIP_WITHOUT_HUNG_MOUNT(*hung);
    }
    FileChooserPortalService portal;
    FolderRun run;
    run.fixture.chooseFolder();
    ASSERT_TRUE(portal.nextQuestion());
    const QString folder = row.folder(hung ? hung->path() : QString());
    const QString problem = row.problem(folder);
    QLabel* problemLine = SettingsFixture::problemOf(run.label());
    ASSERT_NE(problemLine, nullptr);
    const auto answered = [&] {
        return problem.isEmpty() ? run.fixture.preferences.saveFolder() == folder : !problemLine->text().isEmpty();
    };
    int ticksWhileOut = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!answered()) ++ticksWhileOut;
    });
    tick.start(10);
    portal.choose(folder);
    ASSERT_TRUE(QTest::qWaitFor(answered, TestSupport::stateDeadline)) << problemLine->text().toStdString();
    EXPECT_GT(ticksWhileOut, 0) << "no timer fired while the look was out";
    EXPECT_FALSE(hung && hung->released()) << "the window waited for the file system";
    EXPECT_EQ(run.standIn(), nullptr);
    if (problem.isEmpty()) {
        EXPECT_EQ(run.label()->text(), folder);
        EXPECT_FALSE(problemLine->isVisibleTo(&run.fixture.window()));
        ASSERT_EQ(run.fixture.events.size(), 1);
        EXPECT_EQ(run.fixture.events[0].name, QStringLiteral("settings:preference_update"));
        EXPECT_EQ(run.fixture.events[0].properties.value(QStringLiteral("preference_name")),
                  QStringLiteral("save_folder"));
        return;
    }
    EXPECT_EQ(problemLine->text(), problem);
    EXPECT_TRUE(problemLine->isVisibleTo(&run.fixture.window()));
    EXPECT_EQ(problemLine->palette().color(problemLine->foregroundRole()), SettingsLayout::failureColour);
    EXPECT_EQ(run.fixture.preferences.saveFolder(), run.saveFolder);
    EXPECT_EQ(run.label()->text(), run.saveFolder);
    EXPECT_TRUE(run.fixture.events.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Folders, DesktopFolderChoice, testing::ValuesIn(choiceRows), TestSupport::RowName());

// A portal without a file chooser refuses at once: Qt's panel shows
// instead, window-modal over Settings, in the save folder, and chooses.
TEST(DesktopFolderPanelRefused, QtsPanelShowsInstead) {
    FileChooserPortalService portal(FileChooserPortalService::Offer::refusal);
    FolderRun run;
    run.fixture.chooseFolder();
    EXPECT_TRUE(portal.refusedAQuestion());
    QFileDialog* panel = run.fixture.qtFolderPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(run.standIn(), nullptr);
    EXPECT_EQ(panel->parentWidget(), &run.fixture.window());
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Choose Save Folder"));
    EXPECT_EQ(panel->directory().absolutePath(), run.saveFolder);
    const QString chosen = TestSupport::newFolder(QStringLiteral("chosen-"));
    SettingsFixture::typeName(panel, chosen);
    static_cast<QDialog*>(panel)->accept();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return run.fixture.preferences.saveFolder() == chosen; }, TestSupport::stateDeadline));
    EXPECT_EQ(run.label()->text(), chosen);
}

// The desktop's panel is taken down with the Settings window, as the
// application ends.
TEST(DesktopFolderPanelOpen, IsClosedWithTheWindow) {
    FileChooserPortalService portal;
    auto run = std::make_unique<FolderRun>();
    run->fixture.chooseFolder();
    ASSERT_TRUE(portal.nextQuestion());
    run.reset();
    EXPECT_TRUE(portal.closed());
}

} // namespace
