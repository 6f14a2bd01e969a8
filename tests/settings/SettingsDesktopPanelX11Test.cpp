// Settings' "Choose…" with the desktop's own panel: xdg-desktop-portal with
// its GTK backend, which the test's session bus starts, typed into as a
// user does.
#include "settings/SettingsController.h"

#include "Programs.h"
#include "SettingsFixture.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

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

// A folder typed into the desktop's panel is the save folder once the
// panel closes, and the Settings window takes input again.
TEST(DesktopPortal, SettingsChoosesAFolderTypedIntoItsPanel) {
    SettingsFixture fixture;
    fixture.preferences.setSaveFolder(TestSupport::newFolder(QStringLiteral("saves-")));
    fixture.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fixture.window(), TestSupport::stateDeadline));
    fixture.chooseFolder();
    QStringList panels;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !(panels = windowsTitled(QStringLiteral("Choose Save Folder"))).isEmpty(); },
                        TestSupport::stateDeadline))
        << "the desktop's panel did not show";
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), panels.first()}));
    const QString folder = TestSupport::newFolder(QStringLiteral("chosen-"));
    // This portal's open panel starts among the recent files whatever folder
    // it is given, and takes a typed folder only in a folder: the home
    // folder first (Alt+Home), then the location typed (Ctrl+L).
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("alt+Home")}));
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+l")}));
    ASSERT_TRUE(
        TestSupport::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), folder}));
    ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.preferences.saveFolder() == folder; }, TestSupport::stateDeadline))
        << fixture.preferences.saveFolder().value_or(QString()).toStdString();
    EXPECT_EQ(fixture.find<QLabel>(QStringLiteral("folderLabel"))->text(), folder);
    EXPECT_EQ(fixture.find<QDialog>(QStringLiteral("desktopPanel")), nullptr);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activeWindow() == &fixture.window(); }, TestSupport::stateDeadline));
}

} // namespace
