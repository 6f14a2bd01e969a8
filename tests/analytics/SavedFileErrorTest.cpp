/*
 * Makes a real save fail on a folder that does not exist and checks how its exception is
 * classified.
 */
#include "analytics/Analytics.h"
#include "capture/ImageFiles.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(SavedFileError, AFailedSaveCountsAsAFileFailureWithItsCode) {
    const QString missing = TestSupport::uniquePath(QStringLiteral("missing-"));
    try {
        ImageFiles::write("bytes", missing, CaptureFileFormat::png);
        ADD_FAILURE() << "saving into a missing folder succeeded";
    } catch (const std::exception& error) {
        // The save's ENOENT counts as a file failure, though the same number in the generic
        // category does not.
        EXPECT_EQ(Analytics::classifyError(error), QStringLiteral("file_or_encoding"));
        EXPECT_EQ(Analytics::errorCode(error), ENOENT);
    }
}

} // namespace
