#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(SelfTestMode, TheApplicationRunsItsChecksAndEndsWithTheMarker) {
    QProcess process;
    process.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--self-test")});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Passed ")));
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" correctness checks")));
    EXPECT_EQ(lines.last(), QStringLiteral("SELF_TESTS_PASSED"));
}

} // namespace
