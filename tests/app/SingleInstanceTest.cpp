#include "app/SingleInstance.h"
#include "Programs.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;

sockaddr_un addressOf(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return address;
}

// A folder every user may make sockets in, so a child running as another
// user can reach the socket.
struct SharedFolder {
    SharedFolder() { QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7777)); }
    QString socket() const { return folder.filePath(QStringLiteral("instance.socket")); }
    QTemporaryDir folder{QStringLiteral("/tmp/vantrel-instance-test-XXXXXX")};
};

// Runs body in a child process as another user; returns its exit status, or
// -1 when it did not exit.
template <typename Body>
int asOtherUser(Body body) {
    const pid_t child = fork();
    if (child == 0) _exit(setuid(nobody) == 0 ? body() : 99);
    int status = 0;
    const ::testing::AssertionResult ended = TestSupport::awaitChild(child, status);
    EXPECT_TRUE(ended);
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, ALaterCopyBringsTheFirstForward) {
    SharedFolder shared;
    int activations = 0;
    SingleInstance first(shared.socket(), [&] { ++activations; });
    EXPECT_TRUE(SingleInstance::activateRunningCopy(shared.socket()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, TestSupport::stateDeadline));
}

TEST(SingleInstance, NobodyListeningMeansThisIsTheFirstCopy) {
    SharedFolder shared;
    EXPECT_FALSE(SingleInstance::activateRunningCopy(shared.socket()));
}

TEST(SingleInstance, ASocketLeftByACrashIsReplaced) {
    SharedFolder shared;
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = addressOf(shared.socket());
    ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(stale);
    ASSERT_TRUE(QFile::exists(shared.socket()));
    EXPECT_FALSE(SingleInstance::activateRunningCopy(shared.socket()));
    int activations = 0;
    SingleInstance first(shared.socket(), [&] { ++activations; });
    EXPECT_TRUE(SingleInstance::activateRunningCopy(shared.socket()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, TestSupport::stateDeadline));
}

TEST(SingleInstance, AnotherUsersMessageIsRefused) {
    SKIP_UNLESS_ROOT("connect as the user nobody (setuid)");
    SharedFolder shared;
    int activations = 0;
    SingleInstance first(shared.socket(), [&] { ++activations; });
    const QString path = shared.socket();
    // Past the socket file's own owner-only mode, as a socket made by other
    // means might be.
    QFile::setPermissions(path, QFileDevice::Permissions(0x7777));
    // The server answers only while our event loop runs, so the child just
    // connects and writes; the kernel queues both.
    EXPECT_EQ(asOtherUser([&] {
                  const int peer = socket(AF_UNIX, SOCK_STREAM, 0);
                  const sockaddr_un address = addressOf(path);
                  if (connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 1;
                  return write(peer, "activate\n", 9) == 9 ? 0 : 2;
              }),
              0);
    // Our own message comes after the other user's, so once it has acted the
    // other one has been dealt with.
    EXPECT_TRUE(SingleInstance::activateRunningCopy(path));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations > 0; }, TestSupport::stateDeadline));
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, AnotherUsersSocketIsNotTakenForARunningCopy) {
    SKIP_UNLESS_ROOT("listen as the user nobody (setuid)");
    SharedFolder shared;
    const QString path = shared.socket();
    std::array<int, 2> ready{};
    std::array<int, 2> done{};
    ASSERT_EQ(pipe(ready.data()), 0);
    ASSERT_EQ(pipe(done.data()), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (setuid(nobody) != 0) _exit(99);
        const int server = socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(path);
        if (bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(server, 4) != 0)
            _exit(1);
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(2);
        // Stays listening until the parent has tried.
        if (read(done[0], &byte, 1) < 0) _exit(3);
        _exit(0);
    }
    // Only the child writes to ready and reads done, so a child that ends
    // early ends the read below.
    close(ready[1]);
    close(done[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_FALSE(SingleInstance::activateRunningCopy(path));
    // The squatter's socket goes and this copy listens in its place.
    int activations = 0;
    {
        SingleInstance first(path, [&] { ++activations; });
        EXPECT_TRUE(SingleInstance::activateRunningCopy(path));
        EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, TestSupport::stateDeadline));
    }
    ASSERT_EQ(write(done[1], &byte, 1), 1);
    int status = 0;
    ASSERT_TRUE(TestSupport::awaitChild(child, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const int end : {ready[0], done[1]})
        close(end);
}

TEST(SingleInstance, AStartThatFindsACopyRunningClaimsNothing) {
    SharedFolder shared;
    const std::unique_ptr<SingleInstance> first = SingleInstance::claim(shared.socket());
    ASSERT_NE(first, nullptr);
    int activations = 0;
    first->onActivate = [&] { ++activations; };
    EXPECT_EQ(SingleInstance::claim(shared.socket()), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, TestSupport::stateDeadline));
    EXPECT_TRUE(QFile::exists(shared.socket()));
}

// Whether /proc/locks lists a request for a lock on the file with that
// inode waiting behind another's.
bool lockRequestWaits(ino_t inode) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return false;
    const QByteArray suffix = ':' + QByteArray::number(quint64(inode)) + ' ';
    for (const QByteArray& line : locks.readAll().split('\n'))
        if (line.contains("-> FLOCK") && line.contains(suffix)) return true;
    return false;
}

// A start waits while another holds its turn (the lock beside the socket),
// and then finds the copy that other start made rather than making its own.
TEST(SingleInstance, AStartWaitsForTheTurnOfAnotherAndThenFindsItsCopy) {
    SharedFolder shared;
    const QByteArray lockName = QFile::encodeName(shared.socket() + u".lock"_qs);
    const int lock = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    struct stat file {};
    ASSERT_EQ(::fstat(lock, &file), 0);

    std::atomic<bool> done = false;
    std::atomic<bool> claimed = false;
    std::thread later([&] {
        claimed = SingleInstance::claim(shared.socket()) != nullptr;
        done = true;
    });
    const bool waited =
        QTest::qWaitFor([&] { return done || lockRequestWaits(file.st_ino); }, TestSupport::stateDeadline);
    const bool blocked = !done;
    int activations = 0;
    // The other start, during its turn, makes its socket.
    SingleInstance first(shared.socket(), [&] { ++activations; });
    ::close(lock);
    later.join();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(blocked);
    EXPECT_FALSE(claimed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, TestSupport::stateDeadline));
}

// A copy that ends removes its socket, but not one that another copy made
// in its place meanwhile.
TEST(SingleInstance, OnlyTheSocketItMadeIsRemovedWhenItEnds) {
    SharedFolder shared;
    {
        SingleInstance first(shared.socket());
        ASSERT_TRUE(QFile::exists(shared.socket()));
    }
    EXPECT_FALSE(QFile::exists(shared.socket()));
    int activations = 0;
    auto first = std::make_unique<SingleInstance>(shared.socket());
    ASSERT_TRUE(QFile::remove(shared.socket()));
    SingleInstance second(shared.socket(), [&] { ++activations; });
    first.reset();
    EXPECT_TRUE(QFile::exists(shared.socket()));
    EXPECT_TRUE(SingleInstance::activateRunningCopy(shared.socket()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, TestSupport::stateDeadline));
}

// A runtime folder so deep that the socket's path passes the 108 bytes a
// socket address holds: the socket is still made there and reached.
TEST(SingleInstance, ASocketPathTooLongForASocketAddressStillWorks) {
    SharedFolder shared;
    const QString deep = shared.folder.filePath(QString(60, u'r') + u'/' + QString(60, u'u'));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString path = deep + u"/local.vantrel.mac.socket"_qs;
    ASSERT_GT(QFile::encodeName(path).size(), 108);
    const std::unique_ptr<SingleInstance> first = SingleInstance::claim(path);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(QFileInfo(path).exists());
    int activations = 0;
    first->onActivate = [&] { ++activations; };
    EXPECT_EQ(SingleInstance::claim(path), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, TestSupport::stateDeadline));
}

TEST(SingleInstance, OnlyTheActivateMessageIsUnderstood) {
    SharedFolder shared;
    int activations = 0;
    SingleInstance first(shared.socket(), [&] { ++activations; });
    QLocalSocket other;
    other.connectToServer(shared.socket());
    ASSERT_TRUE(other.waitForConnected(TestSupport::stateDeadline));
    other.write("quit-everything\n");
    ASSERT_TRUE(other.waitForBytesWritten(TestSupport::stateDeadline));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return other.state() == QLocalSocket::UnconnectedState; }, TestSupport::stateDeadline));
    EXPECT_TRUE(SingleInstance::activateRunningCopy(shared.socket()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations > 0; }, TestSupport::stateDeadline));
    EXPECT_EQ(activations, 1);
}

} // namespace
