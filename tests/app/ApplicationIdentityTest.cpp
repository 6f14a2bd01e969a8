/*
 * Checks that setApplicationIdentity() leaves the expected name and version with QCoreApplication;
 * EXPECTED_VERSION has to expand to a string literal.
 */
#include "app/ApplicationIdentity.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

TEST(ApplicationIdentity, NamesTheApplicationAndGivesItTheProjectsVersion) {
    setApplicationIdentity();
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Vantrel"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral(EXPECTED_VERSION));
}

} // namespace
