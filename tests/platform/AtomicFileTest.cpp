/*
 * Checks that a write replaces a file whole, leaves it readable by its owner alone, and on failure
 * throws LabError without touching what was there. Each test works in a folder of its own, so a
 * listing of that folder shows any temporary file left behind.
 */
#include "platform/AtomicFile.h"

#include "document/LabError.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AtomicFile, WritesAndReplacesWithPrivatePermissions) {
    const QString folder = TestSupport::privateRoot() + QStringLiteral("/atomic");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/settings.json");
    AtomicFile::write(path, "first");
    EXPECT_EQ(contents(path), QByteArray("first"));
    AtomicFile::write(path, "second, longer");
    EXPECT_EQ(contents(path), QByteArray("second, longer"));
    // The mode is read after the second write, so it is that of the replacement and not of the
    // first file.
    EXPECT_EQ(TestSupport::posixMode(path), 0600);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.json")});
}

TEST(AtomicFile, FailureThrowsAndKeepsTheOldFile) {
    const QString folder = TestSupport::privateRoot() + QStringLiteral("/atomic-failure");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/kept");
    AtomicFile::write(path, "old");
    // A folder in the way of the rename makes the move fail.
    const QString blocked = folder + QStringLiteral("/blocked");
    QDir().mkpath(blocked + QStringLiteral("/inside"));
    EXPECT_THROW(AtomicFile::write(blocked, "new"), LabError);
    // Here the parent folder does not exist, so the write fails before there is anything to
    // rename.
    EXPECT_THROW(AtomicFile::write(folder + QStringLiteral("/missing/file"), "new"), LabError);
    EXPECT_EQ(contents(path), QByteArray("old"));
    // Hidden names are listed too, so a leftover starting with a dot would show; the folder named
    // blocked is not a file and stays out.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept")});
}

} // namespace
