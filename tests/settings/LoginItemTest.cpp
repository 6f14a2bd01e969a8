#include "settings/LoginItem.h"
#include "settings/DesktopExec.h"

#include "document/LabError.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    const QString folder = TestSupport::uniquePath(u"autostart-"_qs);
    const QString file = folder + u"/local.vantrel.mac.desktop"_qs;
    const QString program = u"/opt/Vantrel Builds/100% ready/vantrel"_qs;
    const LoginItem item{file, program};
};

TEST_F(LoginItemFile, RegisteringWritesAnEntryThatRunsThisProgram) {
    EXPECT_EQ(item.status(), Status::notRegistered);
    item.registerItem();
    const QString entry = QString::fromUtf8(TestSupport::fileContents(file));
    EXPECT_TRUE(entry.startsWith(u"[Desktop Entry]\n"_qs)) << entry.toStdString();
    EXPECT_TRUE(entry.contains(u"\nType=Application\n"_qs));
    EXPECT_TRUE(entry.contains(u"\nExec=\"/opt/Vantrel Builds/100%% ready/vantrel\"\n"_qs)) << entry.toStdString();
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
    ASSERT_TRUE(TestSupport::writeFile(file,
                                       "[Desktop Entry]\nExec=\"/opt/Vantrel Builds/100%% ready/vantrel\" --other\n"
                                       "[Desktop Action again]\nExec=\"/opt/Vantrel Builds/100%% ready/vantrel\"\n"));
    EXPECT_EQ(item.status(), Status::notFound);
    // An unquoted space, even one written \s, separates arguments.
    ASSERT_TRUE(TestSupport::writeFile(file, "[Desktop Entry]\nExec=/opt/Vantrel\\sBuilds/100%%\\sready/vantrel\n"));
    EXPECT_EQ(item.status(), Status::notFound);
    // The same program written another valid way is ours.
    ASSERT_TRUE(
        TestSupport::writeFile(file, "[Desktop Entry]\nExec = \"/opt/Vantrel Builds/100%% ready/vantrel\"  \n"));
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

TEST(LoginItem, ThisApplicationsEntryIsInTheUsersAutostartFolderAndRunsThisExecutable) {
    const LoginItem item = LoginItem::forThisApplication();
    EXPECT_EQ(item.desktopFile(), qEnvironmentVariable("XDG_CONFIG_HOME") + u"/autostart/local.vantrel.mac.desktop"_qs);
    EXPECT_TRUE(QFileInfo(item.program()).isAbsolute());
    EXPECT_EQ(QFileInfo(item.program()).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

} // namespace
