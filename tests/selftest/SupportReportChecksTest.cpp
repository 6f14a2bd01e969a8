/*
 * Runs the support report checks and the reporting suite for real and pins how many checks each
 * makes, so a check that is dropped or skipped shows up as a wrong count. Both must also remove
 * the folders they create. The suite is a coroutine and is awaited to its end before its output
 * and folders are looked at.
 */
#include "selftest/SupportReportChecks.h"
#include "platform/AppPaths.h"
#include "selftest/ReportingSuite.h"
#include "selftest/SelfTests.h"

#include "AwaitTask.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using TestSupport::awaitTask;

namespace {

// The check folders the groups make in the private temporary folder.
QStringList checkFolders() {
    QStringList names = TestSupport::folderEntries(AppPaths::temporaryDirectory());
    // Other entries of the shared temporary folder are ignored; only the two prefixes count as
    // leftovers.
    names.removeIf([](const QString& name) {
        return !name.startsWith(u"vantrel-support-tests-") && !name.startsWith(u"vantrel-report-tests-");
    });
    return names;
}

TEST(SupportReportChecks, PassWithTwentySixChecksAndLeaveNoFolder) {
    const qint64 before = SelfTests::checks;
    SelfTests::checkSupportReports();
    EXPECT_EQ(SelfTests::checks - before, 26);
    EXPECT_EQ(checkFolders(), QStringList());
}

TEST(ReportingSuite, PassesWithThirtyThreeChecksPrintsItsLineAndLeavesNoFolder) {
    const qint64 before = SelfTests::checks;
    testing::internal::CaptureStdout();
    awaitTask(SelfTests::runReportingChecks());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(SelfTests::checks - before, 33);
    // The printed number is the process-wide total, not the suite's own 33.
    EXPECT_EQ(printed, "Passed " + std::to_string(SelfTests::checks) +
                           " checks including durable reporting and simulated Linear delivery\n");
    EXPECT_EQ(checkFolders(), QStringList());
}

} // namespace
