#include "platform/PrivateFiles.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

namespace {

QString newFolder() {
    const QString folder =
        TestSupport::privateRoot() + QStringLiteral("/files-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(folder);
    return folder;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Expects body to throw std::system_error with the given errno.
template <typename Body>
void expectErrno(int expected, Body&& body) {
    try {
        body();
        ADD_FAILURE() << "no error thrown";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), expected) << error.what();
    }
}

class PrivateFiles : public testing::Test {
protected:
    // Modes must not depend on the umask of whoever runs the program.
    void SetUp() override { m_saved = ::umask(0); }
    void TearDown() override { ::umask(m_saved); }

private:
    mode_t m_saved = 0;
};

TEST_F(PrivateFiles, NewFoldersArePrivateAndExistingOnesAreLeftAlone) {
    const QString folder = newFolder();
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ::PrivateFiles::makeFolders(folder + QStringLiteral("/a/b"));
    EXPECT_EQ(TestSupport::posixMode(folder), 0755);
    EXPECT_EQ(TestSupport::posixMode(folder + QStringLiteral("/a")), 0700);
    EXPECT_EQ(TestSupport::posixMode(folder + QStringLiteral("/a/b")), 0700);
    ::PrivateFiles::makeFolders(folder + QStringLiteral("/a/b"));

    QFile(folder + QStringLiteral("/plain")).open(QIODevice::WriteOnly);
    expectErrno(ENOTDIR, [&] { ::PrivateFiles::makeFolders(folder + QStringLiteral("/plain/c")); });
}

TEST_F(PrivateFiles, NewFilesArePrivateAndNeverReplaceAnythingOrFollowLinks) {
    const QString folder = newFolder();
    const QString path = folder + QStringLiteral("/new");
    ::PrivateFiles::createFile(path, "bytes");
    EXPECT_EQ(contents(path), QByteArray("bytes"));
    EXPECT_EQ(TestSupport::posixMode(path), 0600);

    expectErrno(EEXIST, [&] { ::PrivateFiles::createFile(path, "other"); });
    EXPECT_EQ(contents(path), QByteArray("bytes"));

    const QString link = folder + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/target"), link));
    expectErrno(EEXIST, [&] { ::PrivateFiles::createFile(link, "through"); });
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/target")));
}

TEST_F(PrivateFiles, WriteWithoutReplacingMovesTheWholeFileIntoPlace) {
    const QString folder = newFolder();
    const QString path = folder + QStringLiteral("/image.png");
    ::PrivateFiles::writeWithoutReplacing(folder + QStringLiteral("/.temporary"), path, "png bytes");
    EXPECT_EQ(contents(path), QByteArray("png bytes"));
    EXPECT_EQ(TestSupport::posixMode(path), 0600);
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("image.png")});
}

TEST_F(PrivateFiles, AFileThatAppearsAfterTheNameWasChosenIsKept) {
    const QString folder = newFolder();
    const QString chosen = folder + QStringLiteral("/image.png");
    // Another program takes the chosen name before the move.
    QFile other(chosen);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("theirs");
    other.close();
    expectErrno(EEXIST,
                [&] { ::PrivateFiles::writeWithoutReplacing(folder + QStringLiteral("/.temporary"), chosen, "ours"); });
    EXPECT_EQ(contents(chosen), QByteArray("theirs"));
    EXPECT_EQ(entries(folder), QStringList{QStringLiteral("image.png")});
}

TEST_F(PrivateFiles, AFailedWriteLeavesNoTemporaryFile) {
    const QString folder = newFolder();
    expectErrno(ENOENT, [&] {
        ::PrivateFiles::writeWithoutReplacing(folder + QStringLiteral("/.temporary"),
                                              folder + QStringLiteral("/missing/image.png"), "bytes");
    });
    expectErrno(ENOENT, [&] {
        ::PrivateFiles::writeWithoutReplacing(folder + QStringLiteral("/missing/.temporary"),
                                              folder + QStringLiteral("/missing/image.png"), "bytes");
    });
    EXPECT_TRUE(entries(folder).isEmpty());
}

TEST_F(PrivateFiles, MovingOntoAnExistingNameFailsAndKeepsBoth) {
    const QString folder = newFolder();
    ::PrivateFiles::createFile(folder + QStringLiteral("/from"), "from");
    ::PrivateFiles::createFile(folder + QStringLiteral("/to"), "to");
    expectErrno(EEXIST, [&] {
        ::PrivateFiles::moveWithoutReplacing(folder + QStringLiteral("/from"), folder + QStringLiteral("/to"));
    });
    EXPECT_EQ(contents(folder + QStringLiteral("/from")), QByteArray("from"));
    EXPECT_EQ(contents(folder + QStringLiteral("/to")), QByteArray("to"));
}

TEST_F(PrivateFiles, AppendSetsThePrivateModeAndNeverFollowsALink) {
    const QString folder = newFolder();
    const QString path = folder + QStringLiteral("/log");
    QFile wide(path);
    ASSERT_TRUE(wide.open(QIODevice::WriteOnly));
    wide.write("a\n");
    wide.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ::PrivateFiles::append(path, "b\n");
    EXPECT_EQ(contents(path), QByteArray("a\nb\n"));
    EXPECT_EQ(TestSupport::posixMode(path), 0600);

    const QString link = folder + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(path, link));
    expectErrno(ELOOP, [&] { ::PrivateFiles::append(link, "c\n"); });
    EXPECT_EQ(contents(path), QByteArray("a\nb\n"));
}

TEST_F(PrivateFiles, StatusAndTailDescribeTheFileItself) {
    const QString folder = newFolder();
    const QString path = folder + QStringLiteral("/data");
    ::PrivateFiles::createFile(path, "0123456789");
    const std::optional<::PrivateFiles::Status> status = ::PrivateFiles::status(path);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->size, 10);
    EXPECT_TRUE(status->isRegularFile);
    EXPECT_LE(qAbs(status->modified.secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_FALSE(::PrivateFiles::status(folder + QStringLiteral("/missing")));

    const ::PrivateFiles::Tail tail = ::PrivateFiles::readTail(path, 4);
    EXPECT_EQ(tail.bytes, QByteArray("6789"));
    EXPECT_EQ(tail.offset, 6);
    EXPECT_EQ(::PrivateFiles::readTail(path, 40).bytes, QByteArray("0123456789"));
    EXPECT_EQ(::PrivateFiles::readTail(path, 40).offset, 0);

    ::PrivateFiles::remove(path);
    EXPECT_FALSE(QFileInfo::exists(path));
    expectErrno(ENOENT, [&] { ::PrivateFiles::remove(path); });
}

} // namespace
