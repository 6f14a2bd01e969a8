/*
 * Checks where the program keeps its data, configuration and temporary files, and that those
 * folders are closed to other users. The directory functions must create the folder they return,
 * while asking for the temporary location must leave the disk as it is. Expected paths hang from a
 * private root given by the test support, or from a variable that one test redirects for its own
 * length. The last tests hand ensurePrivateDirectory folders that exist, refuse a new mode or
 * cannot be made, and expect LabError for the latter two.
 */
#include "platform/AppPaths.h"

#include "document/LabError.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(AppPaths, FoldersFollowTheXdgVariablesAndArePrivate) {
    const QString root = TestSupport::privateRoot();
    EXPECT_EQ(AppPaths::dataDirectory(), root + QStringLiteral("/data/Vantrel"));
    EXPECT_EQ(AppPaths::configDirectory(), root + QStringLiteral("/config/Vantrel"));
    EXPECT_EQ(AppPaths::temporaryDirectory(), root + QStringLiteral("/runtime/vantrel"));
    for (const QString& folder :
         {AppPaths::dataDirectory(), AppPaths::configDirectory(), AppPaths::temporaryDirectory()}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(TestSupport::posixMode(folder), 0700);
    }
}

TEST(AppPaths, LocationsAreNamedWithoutMakingTheFolders) {
    const QString root = TestSupport::privateRoot();
    EXPECT_EQ(AppPaths::dataLocation(), root + QStringLiteral("/data/Vantrel"));
    EXPECT_EQ(AppPaths::temporaryLocation(), root + QStringLiteral("/runtime/vantrel"));
    // An earlier test in the same process may have made this folder, so it goes first; otherwise
    // its presence at the end would prove nothing.
    QDir(AppPaths::temporaryLocation()).removeRecursively();
    AppPaths::temporaryLocation();
    EXPECT_FALSE(QFileInfo::exists(AppPaths::temporaryLocation()));
}

// Points an XDG variable elsewhere for as long as it lives.
class ScopedVariable {
public:
    // Only the pointer to the name is kept, so the name must outlive the object, as a string
    // literal does. The old value is saved before qputenv overwrites it.
    ScopedVariable(const char* name, const QString& value) : m_name(name), m_saved(qgetenv(name)) {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedVariable() { qputenv(m_name, m_saved); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    QByteArray m_saved;
};

TEST(AppPaths, MissingFoldersAreMadePrivateParentsIncludedWhateverTheUmask) {
    const QString base = TestSupport::uniquePath(QStringLiteral("missing"));
    const ScopedVariable config("XDG_CONFIG_HOME", base + QStringLiteral("/deeper/config"));
    // With a umask of 0 nothing is masked from a new folder's mode, so 0700 can only come from the
    // code that makes the folders.
    const TestSupport::ScopedUmask openUmask(0);
    EXPECT_EQ(AppPaths::configDirectory(), base + QStringLiteral("/deeper/config/Vantrel"));
    for (const QString& folder : {base, base + QStringLiteral("/deeper"), base + QStringLiteral("/deeper/config"),
                                  base + QStringLiteral("/deeper/config/Vantrel")}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_EQ(TestSupport::posixMode(folder), 0700);
    }
}

struct ExistingModeRow {
    const char* name;
    int mode;
    int expected;
};

class AppPathsExistingFolder : public testing::TestWithParam<ExistingModeRow> {};

// The expected mode is the old one with the bits of group and others cleared: 0755 becomes 0700,
// while 0500 stays 0500 because the owner's missing write bit is not given back.
TEST_P(AppPathsExistingFolder, LosesOnlyTheBitsOfOthers) {
    const QString folder = TestSupport::newFolder(QStringLiteral("existing"));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode_t(GetParam().mode)), 0);
    AppPaths::ensurePrivateDirectory(folder);
    EXPECT_EQ(TestSupport::posixMode(folder), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, AppPathsExistingFolder,
                         testing::Values(ExistingModeRow{"open_to_all", 0777, 0700},
                                         ExistingModeRow{"readable_by_others", 0755, 0700},
                                         ExistingModeRow{"made_stricter_by_the_user", 0500, 0500},
                                         ExistingModeRow{"private", 0700, 0700}),
                         TestSupport::RowName());

// The folders of /proc refuse a change of mode, root included.
TEST(AppPaths, AModeThatCannotBeSetIsAnError) {
    const QString link = TestSupport::uniquePath(QStringLiteral("proc"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self"), link));
    EXPECT_THROW(AppPaths::ensurePrivateDirectory(link), LabError);
}

// The parent of the requested folder is a regular file, so no folder can be made below it.
TEST(AppPaths, AFileInThePathIsAnError) {
    const QString file = TestSupport::uniquePath(QStringLiteral("file"));
    ASSERT_TRUE(TestSupport::writeFile(file, "not a folder"));
    EXPECT_THROW(AppPaths::ensurePrivateDirectory(file + QStringLiteral("/Vantrel")), LabError);
}

} // namespace
