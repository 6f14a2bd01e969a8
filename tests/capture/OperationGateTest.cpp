/*
 * Checks that OperationGate lets one operation in at a time and tells operations apart by the
 * token that begin() returns.
 */
#include "capture/OperationGate.h"

#include <gtest/gtest.h>

namespace {

TEST(OperationGate, SecondBeginIsRefusedWhileBusy) {
    OperationGate gate;
    EXPECT_FALSE(gate.isBusy());
    const auto first = gate.begin();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(gate.begin().has_value());
    EXPECT_TRUE(gate.isBusy());
    EXPECT_TRUE(gate.isCurrent(*first));
}

TEST(OperationGate, FinishFreesTheGateAndTheNextTokenIsNew) {
    OperationGate gate;
    const QUuid first = *gate.begin();
    gate.finish(first);
    EXPECT_FALSE(gate.isBusy());
    EXPECT_FALSE(gate.isCurrent(first));
    const auto second = gate.begin();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, first);
}

TEST(OperationGate, StaleFinishLeavesTheNewerOperationCurrent) {
    OperationGate gate;
    const QUuid first = *gate.begin();
    gate.finish(first);
    const QUuid second = *gate.begin();
    // The first operation finishes a second time, after another has begun. Its token no longer
    // matches, so the call must not free the gate.
    gate.finish(first);
    EXPECT_TRUE(gate.isBusy());
    EXPECT_TRUE(gate.isCurrent(second));
    EXPECT_FALSE(gate.isCurrent(first));
}

TEST(OperationGate, IdleGateKnowsNoToken) {
    OperationGate gate;
    EXPECT_FALSE(gate.isCurrent(QUuid::createUuid()));
    // A null id must not pass for the current token merely because no operation is under way.
    EXPECT_FALSE(gate.isCurrent(QUuid()));
    gate.finish(QUuid::createUuid());
    EXPECT_FALSE(gate.isBusy());
}

} // namespace
