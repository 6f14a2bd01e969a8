#include "TestSupport.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

struct SelfTestOrderRow {
    const char* name;
    QStringList flags;
};

class SelfTestMode : public testing::TestWithParam<SelfTestOrderRow> {};

// With the UI preview's flag too, in either order, only the self-test runs:
// it ends by itself.
TEST_P(SelfTestMode, TheApplicationRunsItsChecksAndEndsWithTheMarker) {
    const QString log = TestSupport::newFolder(QStringLiteral("self-test-")) + QStringLiteral("/metrics.jsonl");
    QProcess process;
    process.start(QStringLiteral(VANTREL_PATH), GetParam().flags + QStringList{QStringLiteral("--metrics"), log});
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0);
    // Qt's offscreen platform warns about what it cannot do; on X11 the run
    // writes nothing to standard error but, now and then, Qt's own note that
    // the editor was shown again before the server had unmapped it (the
    // checks hide it for a capture and show it right after).
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        QStringList errors = QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        errors.removeAll(QStringLiteral("qt.qpa.xcb: internal error:  void QXcbWindow::setNetWmStateOnUnmappedWindow() "
                                        "called on mapped window"));
        EXPECT_EQ(errors, QStringList());
    }
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    const QRegularExpression first(QStringLiteral("^Passed (\\d+) correctness checks$"));
    const QRegularExpressionMatch count = first.match(lines.first());
    ASSERT_TRUE(count.hasMatch()) << lines.first().toStdString();
    // The checks' own operations write rows too; the run's row is found by its event.
    const QList<QByteArray> rows = TestSupport::fileContents(log).split('\n');
    const auto row = std::find_if(rows.begin(), rows.end(), [](const QByteArray& line) {
        return QJsonDocument::fromJson(line).object().value(QStringLiteral("event")).toString() ==
               QStringLiteral("self_tests_passed");
    });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(QJsonDocument::fromJson(*row).object().value(QStringLiteral("checks")).toInteger(),
              count.captured(1).toLongLong());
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
    // The reporting suite comes right after the correctness checks and adds
    // its 33; the copy recovery suite follows it.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], QStringLiteral("Passed %1 checks including durable reporting and simulated Linear delivery")
                            .arg(count.captured(1).toLongLong() + 33));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" checks including capture/copy recovery")));
}

INSTANTIATE_TEST_SUITE_P(
    Flags, SelfTestMode,
    testing::Values(
        SelfTestOrderRow{"alone", {QStringLiteral("--self-test")}},
        SelfTestOrderRow{"before_ui_preview", {QStringLiteral("--self-test"), QStringLiteral("--ui-preview")}},
        SelfTestOrderRow{"after_ui_preview", {QStringLiteral("--ui-preview"), QStringLiteral("--self-test")}}),
    TestSupport::RowName());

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

struct MissingModeRow {
    const char* name;
    QString flag;
    QString error;
};

class MissingMode : public testing::TestWithParam<MissingModeRow> {};

// A mode whose body this build lacks, or that cannot run here, fails the way
// its run would.
TEST_P(MissingMode, EndsWithItsFailureLineAndStatusOne) {
    QProcess process;
    process.start(QStringLiteral(VANTREL_PATH), {GetParam().flag, QStringLiteral("--self-test")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), GetParam().error + u'\n');
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
}

QString missing(const char* prefix, const char* what) {
    return QString::fromLatin1(prefix) +
           QStringLiteral("message(\"This build of Vantrel does not include %1.\")").arg(QString::fromLatin1(what));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MissingMode,
    testing::Values(
        MissingModeRow{"live_verify", QStringLiteral("--smart-capture-live-verify"),
                       missing("SMART_CAPTURE_LIVE_FAILED: ", "Smart Capture")},
        MissingModeRow{"target_verify", QStringLiteral("--smart-capture-target-verify"),
                       missing("SMART_CAPTURE_LIVE_FAILED: ", "Smart Capture")},
        MissingModeRow{"smart_rehearsal", QStringLiteral("--smart-capture-check"),
                       QStringLiteral("This build of Vantrel does not include Smart Capture.")},
        MissingModeRow{"analytics_without_a_service", QStringLiteral("--analytics-verify"),
                       QStringLiteral("ANALYTICS_VERIFICATION_FAILED: message(\"This build of Vantrel has no analytics "
                                      "service configured, so no validation events can be sent.\")")},
        MissingModeRow{"reporting", QStringLiteral("--reporting-verify"),
                       missing("REPORTING_VERIFICATION_FAILED: ", "problem reporting")}),
    TestSupport::RowName());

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
                    NoDisplayRow{"self_capture_verify",
                                 {QStringLiteral("--self-capture-verify")},
                                 {},
                                 {},
                                 u"SELF_CAPTURE_VERIFICATION_FAILED: message(\""_qs + notSet + u"\")"_qs},
                    NoDisplayRow{"analytics_verify",
                                 {QStringLiteral("--analytics-verify")},
                                 {},
                                 {},
                                 u"ANALYTICS_VERIFICATION_FAILED: message(\""_qs + notSet + u"\")"_qs},
                    NoDisplayRow{"reporting_verify",
                                 {QStringLiteral("--reporting-verify")},
                                 QStringLiteral(":4093"),
                                 {},
                                 u"REPORTING_VERIFICATION_FAILED: message(\""_qs + unreachable + u"\")"_qs},
                    NoDisplayRow{"smart_capture_live_verify",
                                 {QStringLiteral("--smart-capture-target-verify")},
                                 {},
                                 {},
                                 u"SMART_CAPTURE_LIVE_FAILED: message(\""_qs + notSet + u"\")"_qs},
                    // The rehearsals and previews have no failure line: the sentence alone.
                    NoDisplayRow{"ui_preview", {QStringLiteral("--ui-preview")}, {}, {}, notSet},
                    NoDisplayRow{"paste_back_check", {QStringLiteral("--paste-back-check")}, {}, {}, notSet},
                    NoDisplayRow{"normal_start", {}, {}, {}, notSet},
                    NoDisplayRow{
                        "normal_start_on_a_display_nobody_runs", {}, QStringLiteral(":4093"), {}, unreachable}),
    TestSupport::RowName());

TEST(SelfTestRun, RunsWithoutADisplayOnAPlatformThatNeedsNone) {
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
