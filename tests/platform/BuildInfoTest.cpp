#include "platform/BuildInfo.h"

#include <gtest/gtest.h>

namespace {

// The values the build was configured with: the project's version and the
// chosen or counted build number.
TEST(BuildInfo, CarriesTheConfiguredVersionAndBuildNumber) {
    EXPECT_EQ(BuildInfo::version(), QStringLiteral(EXPECTED_VERSION));
    EXPECT_EQ(BuildInfo::buildNumber(), QStringLiteral(EXPECTED_BUILD_NUMBER));
    EXPECT_FALSE(BuildInfo::version().isEmpty());
    EXPECT_FALSE(BuildInfo::buildNumber().isEmpty());
}

} // namespace
