#include "TestSupport.h"
#include "X11TestWindows.h"
#include "analytics/Analytics.h"
#include "app/AppDelegate.h"
#include "app/checks/ApplicationChecks.h"
#include "platform/DefaultsStore.h"
#include "platform/EmptyDesktop.h"
#include "selftest/SelfTests.h"

#include <QProcess>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// The failure's text form, or nothing: QCoro's waitFor does not return
// from a task that throws.
QCoro::Task<QString> failureOf(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const LabError& error) {
        co_return error.textForm();
    }
    co_return QString();
}

TEST(SelfCaptureChecks, ThePolicyGroupPassesItsTenChecks) {
    const qint64 before = SelfTests::checks;
    SelfTests::checkSelfCapturePolicy(SelfTests::baseTestImage(), [](std::shared_ptr<DefaultsStore> defaults) {
        return std::make_unique<AppDelegate>(
            AppDelegate::Services{std::make_unique<EmptyDesktop>(), std::move(defaults), false, &Analytics::shared()});
    });
    EXPECT_EQ(SelfTests::checks - before, 10);
}

TEST(SelfCaptureChecks, TheVerificationRunPassesItsFourteenChecksOnTheWindowManagersDisplay) {
    const qint64 before = SelfTests::checks;
    EXPECT_EQ(QCoro::waitFor(failureOf(SelfTests::verifySelfCapture())), QString());
    EXPECT_EQ(SelfTests::checks - before, 14);
}

TEST(SelfCaptureChecks, TheVerifyModePrintsItsMarkerWithFourteenChecksAndEndsWithZero) {
    QProcess process;
    process.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--self-capture-verify")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput(),
              "SELF_CAPTURE_VERIFIED: real active-window and area workflows, cancellation, transient exclusion and "
              "filter-cache isolation (14 checks)\n");
}

} // namespace
