// The self-test's Smart Capture suite: it passes on a sound delegate and
// fails, with the sentence of its step, for the faults its steps name.
#include "analytics/Analytics.h"
#include "app/AppDelegate.h"
#include "app/checks/ApplicationChecks.h"
#include "platform/DefaultsStore.h"
#include "platform/EmptyDesktop.h"

#include "AwaitTask.h"

#include <gtest/gtest.h>

namespace {

// Builds the delegate that the passing test and the fault rows both start from: an empty desktop,
// the caller's defaults store, no global registration and the shared analytics. It has the
// factory's signature, so it can go to failureOf as it is; the fault test wraps it and spoils the
// delegate or its store before the checks receive them.
std::unique_ptr<AppDelegate> soundDelegate(std::shared_ptr<DefaultsStore> defaults) {
    return std::make_unique<AppDelegate>(AppDelegate::Services{.provider = std::make_unique<EmptyDesktop>(),
                                                               .defaults = std::move(defaults),
                                                               .registerGlobally = false,
                                                               .analytics = &Analytics::shared()});
}

// Reduces a run of the suite to a string: empty when the checks return normally, the error's
// message when a step throws a LabError. No other exception type is caught here, so none can pass
// for a step's sentence.
QString failureOf(const SelfTests::DelegateFactory& makeDelegate) {
    try {
        TestSupport::awaitTask(SelfTests::runSmartCaptureChecks(makeDelegate));
    } catch (const LabError& error) {
        return error.message();
    }
    return {};
}

TEST(SmartCaptureChecks, PassOnTheApplicationsDelegate) { EXPECT_EQ(failureOf(soundDelegate), QString()); }

// The name becomes the suffix of the generated test's name, so it must be unique among the rows
// and hold just letters, digits and underscores.
struct FaultRow {
    const char* name;
    std::function<void(AppDelegate&, const std::shared_ptr<DefaultsStore>&)> fault;
    QString message;
};

class SmartCaptureChecksFault : public testing::TestWithParam<FaultRow> {};

TEST_P(SmartCaptureChecksFault, FailsWithItsStepsSentence) {
    const FaultRow& row = GetParam();
    EXPECT_EQ(failureOf([&row](std::shared_ptr<DefaultsStore> defaults) {
                  // The store is passed as a copy of the shared pointer, not moved, because the
                  // fault on the next line must reach the same store that the delegate uses.
                  std::unique_ptr<AppDelegate> delegate = soundDelegate(defaults);
                  row.fault(*delegate, defaults);
                  return delegate;
              }),
              row.message);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SmartCaptureChecksFault,
    testing::Values(FaultRow{"start_ignores_the_switch",
                             [](AppDelegate& delegate, const std::shared_ptr<DefaultsStore>&) {
                                 // Begins an operation on every request without asking whether the
                                 // feature is on, which is what the disabled step has to notice.
                                 QObject::connect(&delegate.smartCapture(), &SmartCaptureCommand::requested,
                                                  [&delegate](CaptureSource) { delegate.operations.begin(); });
                             },
                             QStringLiteral("Disabled feature must not start capture")},
                    // A Smart Capture that is not delivered with its own destinations:
                    // only the clipboard, while captures otherwise also save.
                    FaultRow{"delivery_not_the_smart_captures",
                             [](AppDelegate&, const std::shared_ptr<DefaultsStore>& defaults) {
                                 Preferences(defaults).setOutputOverride(CaptureOutput::clipboard,
                                                                         CaptureAction::smart);
                             },
                             QStringLiteral("Normal automatic file output must apply to Smart Capture")},
                    FaultRow{"rail_that_selects_nothing",
                             [](AppDelegate& delegate, const std::shared_ptr<DefaultsStore>&) {
                                 // The command keeps a handler, but an empty one, so the rail's
                                 // button can be pressed and no tool changes.
                                 delegate.commands.set(Command::changeToolFromRail, [](QObject*) {});
                             },
                             QStringLiteral("Vertical tool buttons must select the real canvas tool")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
