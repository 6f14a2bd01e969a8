#include "Programs.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(AwaitChild, GivesTheStatusOfAChildThatEnds) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(3);
    int status = 0;
    ASSERT_TRUE(TestSupport::awaitChild(child, status));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

// Short, since the child never ends: what is tested is that the bound ends
// the wait, not how long it is.
constexpr int hungChildBound = 200;

// A child that never ends is a failure line naming it at the bound, instead
// of the test program's time-out, and does not outlive the failure.
TEST(AwaitChild, AChildStillRunningAtTheBoundFailsAndIsKilled) {
    const pid_t child = ::fork();
    if (child == 0) {
        for (;;)
            ::pause();
    }
    int status = 0;
    const ::testing::AssertionResult hung = TestSupport::awaitChild(child, status, hungChildBound);
    ASSERT_FALSE(hung);
    EXPECT_EQ(std::string(hung.message()), "the child " + std::to_string(child) + " did not end within " +
                                               std::to_string(hungChildBound) + " ms and was killed");
    ASSERT_TRUE(TestSupport::awaitChild(child, status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

} // namespace
