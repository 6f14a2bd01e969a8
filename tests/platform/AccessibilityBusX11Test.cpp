// The accessibility bus a process of ours settles on at start, with a
// session bus and an accessibility bus of the test's own.
#include "AccessibilityBusLauncher.h"
#include "SessionBusDaemon.h"
#include "TestSupport.h"
#include "platform/AccessibilityBus.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

const char* const sessionVariable = "DBUS_SESSION_BUS_ADDRESS";
const char* const accessibilityVariable = "AT_SPI_BUS_ADDRESS";

struct SettleRow {
    const char* name;
    // Whether the launcher runs on the session bus, and what of it is
    // stopped.
    bool launched;
    AccessibilityBusLauncher::Stopped stopped;
    // Whether the bus's address is given in the environment rather than
    // asked of the launcher.
    bool given;
    bool said;
};

class AccessibilityBusSettle : public testing::TestWithParam<SettleRow> {
protected:
    void SetUp() override {
        session = qgetenv(sessionVariable);
        accessibility = qgetenv(accessibilityVariable);
    }
    void TearDown() override {
        qputenv(sessionVariable, session);
        if (accessibility.isEmpty())
            qunsetenv(accessibilityVariable);
        else
            qputenv(accessibilityVariable, accessibility);
    }

    QByteArray session;
    QByteArray accessibility;
};

TEST_P(AccessibilityBusSettle, LeavesOnlyABusThatAnswersInUse) {
    const SettleRow& row = GetParam();
    const SessionBusDaemon bus(false);
    ASSERT_TRUE(bus.listening);
    std::unique_ptr<AccessibilityBusLauncher> launcher;
    if (row.launched) {
        launcher = std::make_unique<AccessibilityBusLauncher>(bus.address, row.stopped);
        ASSERT_TRUE(launcher->ready);
    }
    qputenv(sessionVariable, bus.address.toUtf8());
    if (row.given)
        qputenv(accessibilityVariable, launcher->address.toUtf8());
    else
        qunsetenv(accessibilityVariable);

    const std::optional<QString> said = AccessibilityBus::settle();

    EXPECT_EQ(said, row.said ? std::optional(AccessibilityBus::unansweredMessage) : std::nullopt);
    EXPECT_EQ(AccessibilityBus::isAbsent(), row.said);
    if (!row.said) EXPECT_EQ(qEnvironmentVariable(accessibilityVariable), row.given ? launcher->address : QString());
}

using Stopped = AccessibilityBusLauncher::Stopped;

INSTANTIATE_TEST_SUITE_P(Table, AccessibilityBusSettle,
                         testing::Values(SettleRow{"no_launcher_running", false, Stopped::nothing, false, false},
                                         SettleRow{"a_bus_that_answers", true, Stopped::nothing, false, false},
                                         SettleRow{"a_stopped_bus_daemon", true, Stopped::busDaemon, false, true},
                                         SettleRow{"a_stopped_launcher", true, Stopped::launcher, false, true},
                                         SettleRow{"a_given_address_that_answers", true, Stopped::nothing, true, false},
                                         // Its launcher is not asked.
                                         SettleRow{"a_given_address_of_a_stopped_daemon", true, Stopped::busDaemon,
                                                   true, true}),
                         TestSupport::RowName());

} // namespace
