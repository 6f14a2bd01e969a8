/*
 * Exercises PrivateFiles on real folders, files, links, FIFOs and a device, and checks contents,
 * permission bits and the errno of each refusal. The rules under test are that new files and
 * folders are private, that existing names are not replaced, and that a failed write leaves no
 * temporary file. The fixture clears the umask, and expectErrno checks each expected failure.
 * Tests work in new folders, so a listing shows just what the calls left there.
 */
#include "platform/PrivateFiles.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include <sys/stat.h>

namespace {

using TestSupport::fileContents;
using TestSupport::folderEntries;

QString newFolder() { return TestSupport::newFolder(QStringLiteral("files-")); }

// Expects body to throw std::system_error with the given errno.
template <typename Body>
void expectErrno(int expected, Body&& body) {
    try {
        body();
        ADD_FAILURE() << "no error thrown";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), expected) << error.what();
        EXPECT_STREQ(error.code().category().name(), "NSCocoaErrorDomain");
        // The right side belongs to the generic category, the thrown code to another one. They are
        // equal only if that category maps its values to the generic conditions, which lets
        // callers compare with std::errc.
        EXPECT_EQ(error.code(), std::error_condition(std::errc(expected)));
    }
}

// With a umask of 0 nothing is masked out: a file created with 0666 would show 0666, so a 0600
// found here was asked for. The fixture shares its name with the tested namespace, hence the
// leading :: in the calls.
class PrivateFiles : public testing::Test {
    // Modes must not depend on the umask of whoever runs the program.
    TestSupport::ScopedUmask m_umask{0};
};

TEST_F(PrivateFiles, NewFoldersArePrivateAndExistingOnesAreLeftAlone) {
    const QString folder = newFolder();
    // 0755 differs from the 0700 of new folders, so a changed mode would show. The second
    // makeFolders call below finds every folder present and must not throw.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ::PrivateFiles::makeFolders(folder + QStringLiteral("/a/b"));
    EXPECT_EQ(TestSupport::posixMode(folder), 0755);
    EXPECT_EQ(TestSupport::posixMode(folder + QStringLiteral("/a")), 0700);
    EXPECT_EQ(TestSupport::posixMode(folder + QStringLiteral("/a/b")), 0700);
    ::PrivateFiles::makeFolders(folder + QStringLiteral("/a/b"));

    ASSERT_TRUE(TestSupport::writeFile(folder + QStringLiteral("/plain"), "file"));
    // A regular file stands where a parent folder is needed.
    expectErrno(ENOTDIR, [&] { ::PrivateFiles::makeFolders(folder + QStringLiteral("/plain/c")); });
}

TEST_F(PrivateFiles, NewFilesArePrivateAndNeverReplaceAnythingOrFollowLinks) {
    const QString folder = newFolder();
    const QString path = folder + QStringLiteral("/new");
    ::PrivateFiles::createFile(path, "bytes");
    EXPECT_EQ(fileContents(path), QByteArray("bytes"));
    EXPECT_EQ(TestSupport::posixMode(path), 0600);

    expectErrno(EEXIST, [&] { ::PrivateFiles::createFile(path, "other"); });
    EXPECT_EQ(fileContents(path), QByteArray("bytes"));

    const QString link = folder + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/target"), link));
    // The link points to a target that does not exist. Following it would create that target, so
    // the link itself has to count as a taken name.
    expectErrno(EEXIST, [&] { ::PrivateFiles::createFile(link, "through"); });
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/target")));
}

TEST_F(PrivateFiles, WriteWithoutReplacingMovesTheWholeFileIntoPlace) {
    const QString folder = newFolder();
    const QString path = folder + QStringLiteral("/image.png");
    ::PrivateFiles::writeWithoutReplacing(folder + QStringLiteral("/.temporary"), path, "png bytes");
    EXPECT_EQ(fileContents(path), QByteArray("png bytes"));
    EXPECT_EQ(TestSupport::posixMode(path), 0600);
    // The temporary name is gone: the file was moved, not copied.
    EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("image.png")});
}

TEST_F(PrivateFiles, ADocumentFollowsTheUmaskAndAPrivateFileDoesNot) {
    // Replaces the fixture's umask of 0 for this test. 0666 without the bits of 027 gives 0640 for
    // the document; 0600 has none of those bits and stays as it is.
    const TestSupport::ScopedUmask umask(027);
    const QString folder = newFolder();
    ::PrivateFiles::writeWithoutReplacing(folder + QStringLiteral("/.document"), folder + QStringLiteral("/document"),
                                          "document", ::PrivateFiles::Mode::fromUmask);
    ::PrivateFiles::createFile(folder + QStringLiteral("/private"), "private");
    EXPECT_EQ(TestSupport::posixMode(folder + QStringLiteral("/document")), 0640);
    EXPECT_EQ(TestSupport::posixMode(folder + QStringLiteral("/private")), 0600);

    ::PrivateFiles::createFile(folder + QStringLiteral("/other"), "other", ::PrivateFiles::Mode::fromUmask);
    EXPECT_EQ(TestSupport::posixMode(folder + QStringLiteral("/other")), 0640);
    // Choosing the mode from the umask must not loosen the rule against replacing.
    expectErrno(EEXIST, [&] {
        ::PrivateFiles::createFile(folder + QStringLiteral("/other"), "x", ::PrivateFiles::Mode::fromUmask);
    });
    EXPECT_EQ(fileContents(folder + QStringLiteral("/other")), QByteArray("other"));
}

TEST_F(PrivateFiles, AFileThatAppearsAfterTheNameWasChosenIsKept) {
    const QString folder = newFolder();
    const QString chosen = folder + QStringLiteral("/image.png");
    // Another program takes the chosen name before the move.
    ASSERT_TRUE(TestSupport::writeFile(chosen, "theirs"));
    expectErrno(EEXIST,
                [&] { ::PrivateFiles::writeWithoutReplacing(folder + QStringLiteral("/.temporary"), chosen, "ours"); });
    EXPECT_EQ(fileContents(chosen), QByteArray("theirs"));
    // The refusal comes only when the temporary file is moved, so that file has to be removed
    // again on the way out.
    EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("image.png")});
}

TEST_F(PrivateFiles, AFailedWriteLeavesNoTemporaryFile) {
    const QString folder = newFolder();
    // The two calls fail at different steps. Here the temporary file can be created and only the
    // move into the missing folder fails; in the second call the temporary file itself cannot be
    // created.
    expectErrno(ENOENT, [&] {
        ::PrivateFiles::writeWithoutReplacing(folder + QStringLiteral("/.temporary"),
                                              folder + QStringLiteral("/missing/image.png"), "bytes");
    });
    expectErrno(ENOENT, [&] {
        ::PrivateFiles::writeWithoutReplacing(folder + QStringLiteral("/missing/.temporary"),
                                              folder + QStringLiteral("/missing/image.png"), "bytes");
    });
    EXPECT_TRUE(folderEntries(folder).isEmpty());
}

TEST_F(PrivateFiles, MovingOntoAnExistingNameFailsAndKeepsBoth) {
    const QString folder = newFolder();
    ::PrivateFiles::createFile(folder + QStringLiteral("/from"), "from");
    ::PrivateFiles::createFile(folder + QStringLiteral("/to"), "to");
    expectErrno(EEXIST, [&] {
        ::PrivateFiles::moveWithoutReplacing(folder + QStringLiteral("/from"), folder + QStringLiteral("/to"));
    });
    EXPECT_EQ(fileContents(folder + QStringLiteral("/from")), QByteArray("from"));
    EXPECT_EQ(fileContents(folder + QStringLiteral("/to")), QByteArray("to"));
}

TEST_F(PrivateFiles, AppendSetsThePrivateModeAndNeverFollowsALink) {
    const QString folder = newFolder();
    const QString path = folder + QStringLiteral("/log");
    // Starts with a mode that others can read, to show that append tightens an existing file to
    // 0600 and not only a new one.
    ASSERT_TRUE(TestSupport::writeFile(path, "a\n", 0644));
    ::PrivateFiles::append(path, "b\n");
    EXPECT_EQ(fileContents(path), QByteArray("a\nb\n"));
    EXPECT_EQ(TestSupport::posixMode(path), 0600);

    const QString link = folder + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(path, link));
    // ELOOP is what opening with O_NOFOLLOW reports when the last part of the path is a link.
    expectErrno(ELOOP, [&] { ::PrivateFiles::append(link, "c\n"); });
    EXPECT_EQ(fileContents(path), QByteArray("a\nb\n"));
}

TEST_F(PrivateFiles, ReadRegularFileFollowsALinkOnlyWhenAskedAndRefusesWhatIsNoFile) {
    const QString folder = newFolder();
    const QString path = folder + QStringLiteral("/data");
    ::PrivateFiles::createFile(path, "0123456789");
    const QString link = folder + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_EQ(::PrivateFiles::readRegularFile(path, 10), QByteArray("0123456789"));
    // The limit is inclusive: ten bytes pass with a limit of 10 and fail with 9, instead of being
    // cut short.
    expectErrno(EFBIG, [&] { ::PrivateFiles::readRegularFile(path, 9); });
    expectErrno(ELOOP, [&] { ::PrivateFiles::readRegularFile(link, 10); });
    EXPECT_EQ(::PrivateFiles::readRegularFile(link, 10, ::PrivateFiles::Links::follow), QByteArray("0123456789"));

    // Refused before anything is read, so nothing waits for a writer.
    const QString fifo = folder + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoLink = folder + QStringLiteral("/fifo-link");
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    // Following the link is allowed here, so the refusal concerns what it leads to. A folder gets
    // the same EINVAL.
    expectErrno(EINVAL, [&] { ::PrivateFiles::readRegularFile(fifoLink, 10, ::PrivateFiles::Links::follow); });
    expectErrno(EINVAL, [&] { ::PrivateFiles::readRegularFile(folder, 10, ::PrivateFiles::Links::follow); });
}

// Whether body ends within the shared deadline: a call that waits on a
// FIFO would wait for ever, so it runs on a thread of its own that a
// failing test leaves behind.
bool endsInTime(std::function<void()> body) {
    // Shared with the thread, because after a timeout this function returns while the thread may
    // still set the promise.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread([body = std::move(body), ended] {
        try {
            // An exception leaving a thread would terminate the whole test program. A body that
            // throws has ended too, so it counts as in time.
            body();
        } catch (...) {
        }
        ended->set_value();
    }).detach();
    return done.wait_for(std::chrono::milliseconds(TestSupport::stateDeadline)) == std::future_status::ready;
}

// Something that is no file (a FIFO with nobody at its other end, a
// device) is refused by append and readTail before they wait on it or
// change it.
TEST_F(PrivateFiles, AppendAndTailRefuseWhatIsNoFileWithoutWaiting) {
    const QString fifo = newFolder() + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // A FIFO that nobody reads cannot even be opened for writing (ENXIO).
    const struct {
        QString path;
        int appendError;
    } refused[] = {{fifo, ENXIO}, {QStringLiteral("/dev/null"), EINVAL}};
    for (const auto& row : refused) {
        SCOPED_TRACE(row.path.toStdString());
        ASSERT_TRUE(
            endsInTime([&] { expectErrno(row.appendError, [&] { ::PrivateFiles::append(row.path, "line\n"); }); }));
        // Both paths give EINVAL here: unlike writing, opening a FIFO for reading without blocking
        // succeeds with nobody at the other end, so it is refused for its type.
        ASSERT_TRUE(endsInTime([&] { expectErrno(EINVAL, [&] { ::PrivateFiles::readTail(row.path, 100); }); }));
    }
    // append would have set 0600 on a file it accepts, so 0644 shows that the refusal came before
    // any change of mode.
    EXPECT_EQ(TestSupport::posixMode(fifo), 0644);
}

TEST_F(PrivateFiles, StatusAndTailDescribeTheFileItself) {
    const QString folder = newFolder();
    const QString path = folder + QStringLiteral("/data");
    ::PrivateFiles::createFile(path, "0123456789");
    const std::optional<::PrivateFiles::Status> status = ::PrivateFiles::status(path);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->size, 10);
    EXPECT_TRUE(status->isRegularFile);
    // Allows five seconds either way, which still catches a local time taken for UTC.
    EXPECT_LE(qAbs(status->modified.secsTo(QDateTime::currentDateTimeUtc())), 5);
    // A missing file is an empty result here and not an exception, unlike in remove below.
    EXPECT_FALSE(::PrivateFiles::status(folder + QStringLiteral("/missing")));

    // The last 4 of 10 bytes start at 10 - 4 = 6, and offset gives that position in the file. A
    // limit of 40 exceeds the size, so the whole file comes back with offset 0.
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
