#include "settings/LoginItem.h"
#include "settings/DesktopExec.h"

#include "document/LabError.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using Status = LoginItem::Status;

struct ExecRow {
    const char* name;
    const char16_t* program;
    const char16_t* value;
};

class DesktopExecValue : public testing::TestWithParam<ExecRow> {};

TEST_P(DesktopExecValue, IsWrittenByTheDesktopEntryRulesAndReadBack) {
    const ExecRow& row = GetParam();
    const QString program = QString::fromUtf16(row.program);
    EXPECT_EQ(DesktopExec::value(program), QString::fromUtf16(row.value));
    EXPECT_EQ(DesktopExec::arguments(DesktopExec::value(program)), QStringList{program});
}

INSTANTIATE_TEST_SUITE_P(
    Table, DesktopExecValue,
    testing::Values(ExecRow{"plain", u"/usr/bin/vantrel", u"/usr/bin/vantrel"},
                    ExecRow{"space", u"/opt/My Apps/vantrel", u"\"/opt/My Apps/vantrel\""},
                    ExecRow{"percent", u"/opt/100%/vantrel", u"/opt/100%%/vantrel"},
                    ExecRow{"space_and_percent", u"/opt/100% ready/vantrel", u"\"/opt/100%% ready/vantrel\""},
                    ExecRow{"quote", u"/opt/say \"hi\"/vantrel", u"\"/opt/say \\\\\"hi\\\\\"/vantrel\""},
                    ExecRow{"backslash", u"/opt/a\\b/vantrel", u"\"/opt/a\\\\\\\\b/vantrel\""},
                    ExecRow{"dollar_and_backtick", u"/opt/$x`y/vantrel", u"\"/opt/\\\\$x\\\\`y/vantrel\""},
                    ExecRow{"apostrophe", u"/opt/it's/vantrel", u"\"/opt/it's/vantrel\""}),
    TestSupport::RowName());

TEST(DesktopExec, ReadsArgumentsAndRefusesWhatTheRulesCannotRead) {
    EXPECT_EQ(DesktopExec::arguments(u"/usr/bin/vantrel --hidden  %U"_qs),
              (QStringList{u"/usr/bin/vantrel"_qs, u"--hidden"_qs, u"%U"_qs}));
    EXPECT_EQ(DesktopExec::arguments(u"\"/open quote"_qs), std::nullopt);
    EXPECT_EQ(DesktopExec::arguments(u"\"/bad \\\\q escape\""_qs), std::nullopt);
    EXPECT_EQ(DesktopExec::arguments(u"trailing\\"_qs), std::nullopt);
}

class LoginItemFile : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(TestSupport::writeFile(program, "#!/bin/sh\n", 0755)); }

    // An entry's Exec line naming the program, as the rules write it.
    QByteArray exec(const char* rest = "") const {
        return "Exec=\"" + TestSupport::privateRoot().toUtf8() + "/Vantrel Builds/100%% ready/vantrel\"" + rest;
    }

    const QString folder = TestSupport::uniquePath(u"autostart-"_qs);
    const QString file = folder + u"/local.vantrel.mac.desktop"_qs;
    // A program whose path the entry must quote and escape.
    const QString program = TestSupport::privateRoot() + u"/Vantrel Builds/100% ready/vantrel"_qs;
    const LoginItem item{file, program};
};

TEST_F(LoginItemFile, RegisteringWritesAnEntryThatRunsThisProgram) {
    EXPECT_EQ(item.status(), Status::notRegistered);
    item.registerItem();
    const QString entry = QString::fromUtf8(TestSupport::fileContents(file));
    EXPECT_TRUE(entry.startsWith(u"[Desktop Entry]\n"_qs)) << entry.toStdString();
    EXPECT_TRUE(entry.contains(u"\nType=Application\n"_qs));
    EXPECT_TRUE(entry.contains(u'\n' + QString::fromUtf8(exec("\n")))) << entry.toStdString();
    // The desktop shows it with the application's icon, which cmake
    // --install puts in the icon theme under this name.
    EXPECT_TRUE(entry.contains(u"\nIcon=vantrel\n"_qs));
    EXPECT_EQ(item.status(), Status::enabled);
    // Written through a temporary file: nothing else is left in the folder.
    EXPECT_EQ(TestSupport::folderEntries(folder), QStringList{u"local.vantrel.mac.desktop"_qs});
    item.unregisterItem();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(item.status(), Status::notRegistered);
}

TEST_F(LoginItemFile, AnEntryOfAnotherProgramIsNotOurs) {
    ASSERT_TRUE(TestSupport::writeFile(file, "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n"));
    EXPECT_EQ(item.status(), Status::notFound);
    ASSERT_TRUE(TestSupport::writeFile(file, "[Desktop Entry]\nType=Application\nName=Vantrel\n"));
    EXPECT_EQ(item.status(), Status::notFound);
    // Our program with an argument, or only in another group, is not our entry either.
    ASSERT_TRUE(TestSupport::writeFile(file, "[Desktop Entry]\n" + exec(" --other\n") + "[Desktop Action again]\n" +
                                                 exec("\n")));
    EXPECT_EQ(item.status(), Status::notFound);
    // An unquoted space, even one written \s, separates arguments.
    ASSERT_TRUE(TestSupport::writeFile(file, "[Desktop Entry]\nExec=" + TestSupport::privateRoot().toUtf8() +
                                                 "/Vantrel\\sBuilds/100%%\\sready/vantrel\n"));
    EXPECT_EQ(item.status(), Status::notFound);
    // The same program written another valid way is ours.
    ASSERT_TRUE(TestSupport::writeFile(file, "[Desktop Entry]\n" + exec().replace("Exec=", "Exec = ") + "  \n"));
    EXPECT_EQ(item.status(), Status::enabled);
}

// The desktop's startup settings turn an entry off by marking it, not by
// deleting it; registering again writes an entry that starts.
TEST_F(LoginItemFile, AnEntryTheDesktopTurnedOffIsNotRegistered) {
    for (const QByteArray& off : {QByteArray("Hidden=true\n"), QByteArray("X-GNOME-Autostart-enabled=false\n")}) {
        SCOPED_TRACE(off.toStdString());
        ASSERT_TRUE(TestSupport::writeFile(file, "[Desktop Entry]\nType=Application\n" + exec("\n") + off));
        EXPECT_EQ(item.status(), Status::notRegistered);
        item.registerItem();
        EXPECT_EQ(item.status(), Status::enabled);
    }
    ASSERT_TRUE(TestSupport::writeFile(file, "[Desktop Entry]\n" + exec("\n") +
                                                 "Hidden=false\nX-GNOME-Autostart-enabled=true\n"));
    EXPECT_EQ(item.status(), Status::enabled);
    // Only the main group's keys count.
    ASSERT_TRUE(TestSupport::writeFile(file, "[Desktop Entry]\n" + exec("\n") + "[Desktop Action x]\nHidden=true\n"));
    EXPECT_EQ(item.status(), Status::enabled);
}

TEST_F(LoginItemFile, AnEntryThatCannotBeReadIsUnavailable) {
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_EQ(item.status(), Status::unavailable);
    EXPECT_THROW(item.registerItem(), LabError);
    EXPECT_THROW(item.unregisterItem(), LabError);
    QDir(file).removeRecursively();
    ASSERT_TRUE(TestSupport::writeFile(file, QByteArray(100 * 1024, '#')));
    EXPECT_EQ(item.status(), Status::unavailable);
}

struct MissingProgramRow {
    const char* name;
    // The program path the entry would run, given the folder of a real one.
    std::function<QString(const QString& folder)> program;
};

class LoginItemProgram : public testing::TestWithParam<MissingProgramRow> {};

// /proc/self/exe names a replaced executable "… (deleted)", and its bytes
// need not be valid text: an entry that cannot start is never written, and
// the failure says so.
TEST_P(LoginItemProgram, ThatIsNotThereIsRefusedAndNoEntryIsWritten) {
    const QString folder = TestSupport::newFolder(u"programs-"_qs);
    ASSERT_TRUE(TestSupport::writeFile(folder + u"/vantrel"_qs, "#!/bin/sh\n", 0755));
    // A program file whose name is no valid UTF-8.
    const int odd = ::open((QFile::encodeName(folder) + "/vantrel-\xff").constData(), O_CREAT | O_WRONLY, 0755);
    ASSERT_GE(odd, 0);
    ::close(odd);
    const QString file = TestSupport::uniquePath(u"autostart-"_qs) + u"/local.vantrel.mac.desktop"_qs;
    const LoginItem item(file, GetParam().program(folder));
    try {
        item.registerItem();
        ADD_FAILURE() << "an entry for a program that is not there was written";
    } catch (const LabError& error) {
        EXPECT_TRUE(error.message().startsWith(u"Vantrel cannot start at login from “"_qs))
            << error.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(item.status(), Status::notRegistered);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoginItemProgram,
    testing::Values(MissingProgramRow{"replaced_while_running",
                                      [](const QString& folder) { return folder + u"/vantrel (deleted)"_qs; }},
                    MissingProgramRow{"name_that_is_no_text",
                                      [](const QString& folder) {
                                          return QFile::decodeName(QFile::encodeName(folder) + "/vantrel-\xff");
                                      }},
                    MissingProgramRow{"gone", [](const QString& folder) { return folder + u"/gone/vantrel"_qs; }},
                    MissingProgramRow{"a_folder", [](const QString& folder) { return folder; }}),
    TestSupport::RowName());

TEST(LoginItem, ThisApplicationsEntryIsInTheUsersAutostartFolderAndRunsThisExecutable) {
    const LoginItem item = LoginItem::forThisApplication();
    EXPECT_EQ(item.desktopFile(), qEnvironmentVariable("XDG_CONFIG_HOME") + u"/autostart/local.vantrel.mac.desktop"_qs);
    EXPECT_TRUE(QFileInfo(item.program()).isAbsolute());
    EXPECT_EQ(QFileInfo(item.program()).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

} // namespace
