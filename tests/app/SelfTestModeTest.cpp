#include "TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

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
    // The capture feedback suite runs last; X11 displays have no notch, so
    // it adds at least its 12 checks without the receipt's to the last count
    // before it (a suite printing no count may come in between).
    ASSERT_GE(lines.size(), 3);
    const QRegularExpression passed(QStringLiteral("^Passed (\\d+) "));
    const QString& feedback = lines[lines.size() - 2];
    ASSERT_TRUE(feedback.endsWith(QStringLiteral(" checks including capture feedback"))) << feedback.toStdString();
    const qint64 feedbackCount = passed.match(feedback).captured(1).toLongLong();
    qint64 previousCount = -1;
    for (qsizetype line = lines.size() - 3; line >= 0 && previousCount < 0; --line)
        if (const QRegularExpressionMatch match = passed.match(lines[line]); match.hasMatch())
            previousCount = match.captured(1).toLongLong();
    ASSERT_GE(previousCount, 0);
    EXPECT_GE(feedbackCount - previousCount, 12);
    // The delivery suite follows the copy recovery suite and adds its 29.
    const qsizetype delivery =
        lines.indexOf(QRegularExpression(QStringLiteral("^Passed \\d+ checks including capture delivery$")));
    ASSERT_GE(delivery, 1) << out.toStdString();
    EXPECT_TRUE(lines[delivery - 1].endsWith(QStringLiteral(" checks including capture/copy recovery")));
    EXPECT_EQ(passed.match(lines[delivery]).captured(1).toLongLong() -
                  passed.match(lines[delivery - 1]).captured(1).toLongLong(),
              29);
}

struct NoDisplayRow {
    const char* name;
    QStringList arguments;
    // Unset when empty.
    QString display;
    QString platform;
    QString error;
};

class NoDisplay : public testing::TestWithParam<NoDisplayRow> {};

TEST_P(NoDisplay, EndsWithAClearSentenceAndStatusOne) {
    const NoDisplayRow& row = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!row.display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), row.display);
    if (!row.platform.isEmpty()) environment.insert(QStringLiteral("QT_QPA_PLATFORM"), row.platform);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VANTREL_PATH), row.arguments);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), row.error + u'\n');
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
}

const QString notSet = QStringLiteral("Vantrel needs an X display, but DISPLAY is not set.");
const QString unreachable = QStringLiteral("Vantrel cannot connect to the X display “:4093”.");

INSTANTIATE_TEST_SUITE_P(
    Table, NoDisplay,
    testing::Values(NoDisplayRow{"self_test",
                                 {QStringLiteral("--self-test")},
                                 {},
                                 {},
                                 u"SELF_TESTS_FAILED: message(\""_qs + notSet + u"\")"_qs},
                    NoDisplayRow{"self_test_on_x11_asked_for",
                                 {QStringLiteral("--self-test")},
                                 {},
                                 QStringLiteral("xcb"),
                                 u"SELF_TESTS_FAILED: message(\""_qs + notSet + u"\")"_qs},
                    NoDisplayRow{"self_test_on_a_display_nobody_runs",
                                 {QStringLiteral("--self-test")},
                                 QStringLiteral(":4093"),
                                 {},
                                 u"SELF_TESTS_FAILED: message(\""_qs + unreachable + u"\")"_qs},
                    NoDisplayRow{"normal_start", {}, {}, {}, notSet},
                    NoDisplayRow{
                        "normal_start_on_a_display_nobody_runs", {}, QStringLiteral(":4093"), {}, unreachable}),
    TestSupport::RowName());

TEST(SelfTestMode, RunsWithoutADisplayOnAPlatformThatNeedsNone) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--self-test")});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().endsWith("SELF_TESTS_PASSED\n"));
}

} // namespace
