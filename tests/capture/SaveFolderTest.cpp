#include "capture/SaveFolder.h"

#include "AwaitTask.h"
#include "HungFileSystem.h"
#include "TestSupport.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using SaveFolder::Presence;
using TestSupport::awaitTask;

namespace {

// The threads that reach into save folders.
int folderThreads() { return TestSupport::threadsNamed("save folder"); }

// Those of an earlier test end once its file system is released.
testing::AssertionResult noFolderThreads() {
    if (QTest::qWaitFor([] { return folderThreads() == 0; }, TestSupport::stateDeadline))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << folderThreads() << " threads still reach into folders";
}

QCoro::Task<std::vector<Presence>> answers(std::vector<QCoro::Task<Presence>> looks) {
    std::vector<Presence> found;
    for (QCoro::Task<Presence>& look : looks)
        found.push_back(co_await look);
    co_return found;
}

struct LooksRow {
    const char* name;
    // Asked all at once, rather than each once the one before has answered.
    bool atOnce;
};

class ASilentSaveFolder : public testing::TestWithParam<LooksRow> {};

// A folder on a file system that stopped answering (a network share whose
// server went away) is looked at by one thread at a time: a look while it
// is out waits for it within its bound, or answers that the folder did not
// answer. However often the folder is looked at, one thread waits in it.
TEST_P(ASilentSaveFolder, HoldsOneThreadHoweverOftenItIsLookedAt) {
    HungFileSystem hung;
    SKIP_WITHOUT_HUNG_MOUNT(hung);
    ASSERT_TRUE(noFolderThreads());
    QObject guard;
    constexpr int looks = 4;
    std::vector<Presence> found;
    if (GetParam().atOnce) {
        std::vector<QCoro::Task<Presence>> asked;
        for (int look = 0; look < looks; ++look)
            asked.push_back(SaveFolder::look(hung.path(), &guard));
        found = awaitTask(answers(std::move(asked)));
    } else {
        for (int look = 0; look < looks; ++look) {
            found.push_back(awaitTask(SaveFolder::look(hung.path(), &guard)));
            EXPECT_EQ(folderThreads(), 1) << "after look " << look + 1;
        }
    }
    EXPECT_EQ(found, std::vector<Presence>(looks, Presence::silent));
    EXPECT_EQ(folderThreads(), 1);
    EXPECT_FALSE(hung.released()) << "a look waited for the file system";
}

INSTANTIATE_TEST_SUITE_P(Looks, ASilentSaveFolder,
                         testing::Values(LooksRow{"one_after_another", false}, LooksRow{"all_at_once", true}),
                         TestSupport::RowName());

// The thread a silent folder holds keeps no other folder waiting, and the
// folder is looked at again once that thread has ended.
TEST(SaveFolderTurns, ASilentFolderHoldsUpNoOtherAndIsLookedAtAgainOnceItsThreadEnds) {
    HungFileSystem hung;
    SKIP_WITHOUT_HUNG_MOUNT(hung);
    ASSERT_TRUE(noFolderThreads());
    QObject guard;
    EXPECT_EQ(awaitTask(SaveFolder::look(hung.path(), &guard)), Presence::silent);
    QTemporaryDir other;
    EXPECT_EQ(awaitTask(SaveFolder::look(other.path(), &guard)), Presence::folder);
    hung.release();
    ASSERT_TRUE(noFolderThreads());
    // Released, its every call fails: no folder is there.
    EXPECT_EQ(awaitTask(SaveFolder::look(hung.path(), &guard)), Presence::missing);
}

// A write as a slow share takes it: a part every fifth of a second, noted
// as it returns, the parts of five seconds in all (longer than a look's
// bound), or, stalling, a second's worth and then none until let go.
class SlowWrite {
public:
    explicit SlowWrite(bool stalls) : m_stalls(stalls) {}

    bool operator()(WriteProgress& progress) {
        constexpr int parts = 25;
        for (int part = 0; part < parts; ++part) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            progress.advance(64 * 1024);
            ++m_state->parts;
            if (m_stalls && part == 4) {
                std::unique_lock lock(m_state->mutex);
                m_state->going.wait_for(lock, std::chrono::milliseconds(TestSupport::stateDeadline),
                                        [this] { return m_state->let; });
                return false;
            }
        }
        return true;
    }

    int parts() const { return m_state->parts; }
    void let() {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->let = true;
        }
        m_state->going.notify_all();
    }

private:
    // Shared with the copy the write's thread runs.
    struct State {
        std::atomic<int> parts = 0;
        std::mutex mutex;
        std::condition_variable going;
        bool let = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    bool m_stalls;
};

struct SlowWriteRow {
    const char* name;
    bool stalls;
    Presence found;
};

class ALookBehindASlowWrite : public testing::TestWithParam<SlowWriteRow> {};

// A look at the folder while a long write into it is under way: a write
// that keeps moving is a folder answering, however long it takes, and the
// look finds the folder once it has ended; one that stops moving is a
// folder gone silent, which the look says at its bound.
TEST_P(ALookBehindASlowWrite, WaitsWhileTheWriteMoves) {
    QTemporaryDir folder;
    QObject guard;
    SlowWrite write(GetParam().stalls);
    QCoro::Task<bool> writing = SaveFolder::write(folder.path(), &guard, write);
    ASSERT_TRUE(QTest::qWaitFor([&] { return write.parts() > 0; }, TestSupport::stateDeadline));
    const Presence found = awaitTask(SaveFolder::look(folder.path(), &guard));
    write.let();
    EXPECT_EQ(found, GetParam().found);
    EXPECT_EQ(write.parts(), GetParam().stalls ? 5 : 25);
    EXPECT_EQ(awaitTask(std::move(writing)), !GetParam().stalls);
}

INSTANTIATE_TEST_SUITE_P(Writes, ALookBehindASlowWrite,
                         testing::Values(SlowWriteRow{"moving", false, Presence::folder},
                                         SlowWriteRow{"stalling", true, Presence::silent}),
                         TestSupport::RowName());

} // namespace
