#include "app/SingleInstance.h"
#include "TestSupport.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sys/socket.h>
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

// Runs body in a child process as another user; returns its exit status.
template <typename Body>
int asOtherUser(Body body) {
    const pid_t child = fork();
    if (child == 0) _exit(setuid(nobody) == 0 ? body() : 99);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const int end : {ready[0], ready[1], done[0], done[1]})
        close(end);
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
