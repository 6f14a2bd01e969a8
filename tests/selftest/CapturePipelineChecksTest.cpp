/*
 * Runs the capture pipeline checks under four conditions: the base image, an image of the wrong
 * size, file writes that fail, and settings that cannot be saved. Whether the group passes or
 * throws, its folders and settings suites must be gone afterwards.
 */
#include "selftest/CapturePipelineChecks.h"

#include "TestSupport.h"
#include "UnwritableSettings.h"
#include "document/LabError.h"
#include "platform/AppPaths.h"
#include "selftest/SelfTests.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <system_error>

#include <sys/resource.h>

namespace {

// What the group may leave behind: its folders in the private temporary
// folder and its settings suites.
QStringList leftovers() {
    return TestSupport::folderEntries(AppPaths::temporaryDirectory())
               .filter(QRegularExpression(QStringLiteral("^vantrel-test-"))) +
           TestSupport::folderEntries(AppPaths::configDirectory())
               .filter(QRegularExpression(QStringLiteral("^local\\.vantrel\\.tests\\.")));
}

TEST(CapturePipelineChecks, PassOnTheBaseImageCountFortyAndLeaveNothing) {
    // Put there first so that the last expectation can tell whether the group leaves the clipboard
    // as it found it.
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's text"));
    const qint64 before = SelfTests::checks;
    SelfTests::checkCapturePipeline(SelfTests::baseTestImage());
    EXPECT_EQ(SelfTests::checks - before, 40);
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's text"));
}

TEST(CapturePipelineChecks, AnotherImageFailsTheFramingCheckCountedAndLeavesNothing) {
    const QImage other = SelfTests::baseTestImage().copy(0, 0, 100, 100);
    const qint64 before = SelfTests::checks;
    try {
        SelfTests::checkCapturePipeline(other);
        FAIL() << "passed on a 100 × 100 image";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Window padding did not preserve pixel scale"));
    }
    // The failing check is counted too: seven passed before it, and the exception keeps the rest
    // from running.
    EXPECT_EQ(SelfTests::checks - before, 8);
    EXPECT_EQ(leftovers(), QStringList());
}

// No file may grow while it lives, so every file write fails with EFBIG.
class NoFileGrowth {
public:
    NoFileGrowth() {
        // Comes before the limit is set, because the default action of SIGXFSZ ends the process;
        // with the signal ignored, the write returns an error instead.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit none = m_saved;
        // Only the soft limit drops to 0. The hard limit stays as it was, so an unprivileged
        // process may raise the soft one again in the destructor.
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoFileGrowth() {
        // The limit is lifted before the handler returns, so no write can meet the default action
        // while growth is still barred.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_saved{};
    void (*m_previousHandler)(int);
};

TEST(CapturePipelineChecks, AFailedSaveEndsTheGroupAndRemovesItsFolder) {
    const qint64 before = SelfTests::checks;
    {
        // The limit holds for the whole process, so this block lifts it before the remaining
        // expectations run.
        const NoFileGrowth noFileGrowth;
        EXPECT_THROW(SelfTests::checkCapturePipeline(SelfTests::baseTestImage()), std::system_error);
    }
    EXPECT_EQ(SelfTests::checks - before, 34);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST(CapturePipelineChecks, PreferencesThatCannotBeSavedFailTheGroup) {
    {
        // Lives around the try so that failure() can still be asked in the handler, and ends
        // before the leftovers are listed.
        const UnwritableSettings unwritable;
        try {
            SelfTests::checkCapturePipeline(SelfTests::baseTestImage());
            FAIL() << "preferences that were never saved passed";
        } catch (const LabError& error) {
            EXPECT_EQ(error.message(), unwritable.failure());
        }
    }
    EXPECT_EQ(leftovers(), QStringList());
}

} // namespace
