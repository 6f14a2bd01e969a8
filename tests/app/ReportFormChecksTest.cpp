// The self-test's report form checks on a machine under load, where a new
// report's diagnostics take longer than a moment to gather.
#include "DelegateFixture.h"

#include "AwaitTask.h"
#include "TestSupport.h"
#include "app/checks/ApplicationChecks.h"
#include "app/reporting/ReportingController.h"
#include "app/reporting/SupportReportWindow.h"
#include "base/Sleep.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// The report window's outside, whose diagnostics come only after a pause
// longer than a check would once wait for the new report.
struct SlowDiagnostics final : SupportReportOutside {
    QMap<QString, QString> environment() const override { return {}; }
    QCoro::Task<Metrics::RecentRows> recentRows() override {
        co_await sleepFor(nullptr, std::chrono::milliseconds(1500));
        co_return Metrics::RecentRows{{}, true};
    }
    void openLink(const QUrl&) override {}
    void copyText(const QString&) override {}
    void openReportingSettings() override {}
};

// The blank composer that follows a confirmed delivery is waited for, not
// looked for once after a fixed time.
TEST(ReportFormChecks, WaitForTheBlankComposerAfterDelivery) {
    // Before the fixture, so that the window the checks leave on it goes
    // first.
    SlowDiagnostics outside;
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.reporting().window.make = [&delegate, &fixture, &outside]() -> std::unique_ptr<SupportReportController> {
        return std::make_unique<SupportReportWindow>(*delegate.reporting().outbox.get(), fixture.harness.analytics,
                                                     outside);
    };
    const QString folder = TestSupport::newFolder(QStringLiteral("report-form-checks-"));
    try {
        TestSupport::awaitTask(SelfTests::runReportFormChecks(delegate, folder));
    } catch (const LabError& failure) {
        FAIL() << failure.message().toStdString();
    }
}

} // namespace
