#include "platform/AppPaths.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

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
    QDir(AppPaths::temporaryLocation()).removeRecursively();
    AppPaths::temporaryLocation();
    EXPECT_FALSE(QFileInfo::exists(AppPaths::temporaryLocation()));
}

} // namespace
