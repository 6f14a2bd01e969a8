/*
 * Starts the application's executable as a child process under various flags and environments, and
 * judges it by its exit status, the text on its two output streams and the files it leaves. The
 * parameterized suites take their rows from tables: a row's flags go on the command line, and for
 * the runs that must fail its sentence is compared with the whole of standard error. Such a run
 * must also exit with 1 and print nothing to standard output. For the full self-test run the
 * printed counts are checked against each other and against the row in the metrics log.
 */
#include "TestSupport.h"
#include "platform/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The flags keep the order in which they reach the command line, since two rows differ in nothing
// else.
struct SelfTestOrderRow {
    const char* name;
    QStringList flags;
};

class SelfTestMode : public testing::TestWithParam<SelfTestOrderRow> {};

// With the UI preview's flag too, in either order, only the self-test runs:
// it ends by itself.
TEST_P(SelfTestMode, TheApplicationRunsItsChecksAndEndsWithTheMarker) {
    // The child gets this path through --metrics, so its rows can be read back here once it has
    // ended.
    const QString log = TestSupport::newFolder(QStringLiteral("self-test-")) + QStringLiteral("/metrics.jsonl");
    const QString snapshot = AppPaths::temporaryLocation() + QStringLiteral("/Vantrel-report-form-verification.png");
    // The picture's path is the same for each row, so a file left by an earlier run would be taken
    // for one this run wrote.
    QFile::remove(snapshot);
    QProcess process;
    process.start(QStringLiteral(VANTREL_PATH), GetParam().flags + QStringList{QStringLiteral("--metrics"), log});
    // A run that kept a preview open would not end by itself: the wait gives false after two
    // minutes and the test stops here.
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // Qt's offscreen platform warns about what it cannot do; on X11 the run
    // writes nothing at all to standard error.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), QString());
    // Exactly the seven lines, in their order, each count at least the one
    // before it.
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    // The split drops empty parts, so joining the lines again proves that there was no blank line
    // and that the output ended in exactly one newline. Empty output fails too, as the joined text
    // is then a lone newline.
    ASSERT_EQ(out, lines.join(u'\n') + u'\n');
    // The positions matter: countOf takes an index into this list, and the lines at 4 and 6 carry
    // no number.
    const QStringList shapes{
        QStringLiteral("Passed (\\d+) correctness checks"),
        QStringLiteral("Passed (\\d+) checks including durable reporting and simulated Linear delivery"),
        QStringLiteral("Passed (\\d+) checks including capture/copy recovery"),
        QStringLiteral("Passed (\\d+) checks including capture delivery"),
        QStringLiteral("Smart capture checks passed"),
        QStringLiteral("Passed (\\d+) checks including capture feedback"),
        QStringLiteral("SELF_TESTS_PASSED"),
    };
    // The loop below indexes shapes by the line's number, so a surplus line would read past the
    // end of the list.
    ASSERT_EQ(lines.size(), shapes.size()) << out.toStdString();
    qint64 previous = 0;
    for (qsizetype line = 0; line < lines.size(); ++line) {
        // Anchored, so the whole line has to match and not just a part of it.
        const QRegularExpressionMatch match =
            QRegularExpression(QRegularExpression::anchoredPattern(shapes[line])).match(lines[line]);
        ASSERT_TRUE(match.hasMatch()) << lines[line].toStdString();
        // A shape without a group has 0 as its last captured index; such a line leaves previous as
        // it was, and the next count is compared with the one before it.
        if (match.lastCapturedIndex() < 1) continue;
        EXPECT_GE(match.captured(1).toLongLong(), previous) << lines[line].toStdString();
        previous = match.captured(1).toLongLong();
    }
    // Needs no anchors, for the loop has already matched each line whole.
    const auto countOf = [&](qsizetype line) {
        return QRegularExpression(shapes[line]).match(lines[line]).captured(1).toLongLong();
    };
    // The checks' own operations write rows too; the run's row is found by its event.
    const QList<QByteArray> rows = TestSupport::fileContents(log).split('\n');
    // The piece after the log's last newline is empty and parses to an empty object, whose event
    // is an empty string, so it is passed over like the rows of other events.
    const auto row = std::find_if(rows.begin(), rows.end(), [](const QByteArray& line) {
        return QJsonDocument::fromJson(line).object().value(QStringLiteral("event")).toString() ==
               QStringLiteral("self_tests_passed");
    });
    // The iterator is dereferenced next, so the test has to stop when no row was found.
    ASSERT_NE(row, rows.end());
    // The logged number is that of the first printed line, the correctness checks, and not the
    // larger total of a later line.
    EXPECT_EQ(QJsonDocument::fromJson(*row).object().value(QStringLiteral("checks")).toInteger(), countOf(0));
    // The reporting suite adds its 33 checks; the delivery suite its 29 and
    // the report form's 6; the capture feedback suite, on X11 displays
    // without a notch, at least its 12 without the receipt's.
    EXPECT_EQ(countOf(1) - countOf(0), 33);
    EXPECT_EQ(countOf(3) - countOf(2), 35);
    EXPECT_GE(countOf(5) - countOf(3), 12);
    // The report form's picture, only when asked for.
    EXPECT_EQ(QFileInfo::exists(snapshot), GetParam().flags.contains(QStringLiteral("--render-ui-checks")));
    // A file that exists may still be cut short or empty; loading it shows that it holds a
    // picture.
    if (QFileInfo::exists(snapshot)) EXPECT_FALSE(QImage(snapshot).isNull());
}

// Only the second row asks for the picture, so the other three prove that it is not written
// unasked.
INSTANTIATE_TEST_SUITE_P(
    Flags, SelfTestMode,
    testing::Values(
        SelfTestOrderRow{"alone", {QStringLiteral("--self-test")}},
        SelfTestOrderRow{"rendering_the_report_form",
                         {QStringLiteral("--self-test"), QStringLiteral("--render-ui-checks")}},
        SelfTestOrderRow{"before_ui_preview", {QStringLiteral("--self-test"), QStringLiteral("--ui-preview")}},
        SelfTestOrderRow{"after_ui_preview", {QStringLiteral("--ui-preview"), QStringLiteral("--self-test")}}),
    TestSupport::RowName());

struct NoDisplayRow {
    const char* name;
    QStringList arguments;
    // Unset when empty.
    QString display;
    // Left out of the child's environment when empty, as display is.
    QString platform;
    // The whole of standard error without its final newline, including the mode's failure marker
    // where it has one.
    QString error;
};

class NoDisplay : public testing::TestWithParam<NoDisplayRow> {};

TEST_P(NoDisplay, EndsWithAClearSentenceAndStatusOne) {
    const NoDisplayRow& row = GetParam();
    // The child keeps the rest of this process's environment; only the variables that could offer
    // it a display or a platform are dropped, and then the row's own values are put in. Without
    // this the result would depend on the session the tests run in.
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
    // Qt itself aborts the process when it cannot load a platform plugin, which would show here as
    // a crash and not as a normal exit.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    // Compared whole, so a further line, such as a warning of Qt's own about the display, fails
    // the row.
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), row.error + u'\n');
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
}

struct MissingServiceRow {
    const char* name;
    QString flag;
    QString error;
};

class MissingService : public testing::TestWithParam<MissingServiceRow> {};

// A mode that needs a service this build or this computer lacks ends with
// its failure line naming what is missing, before a later mode's flag counts.
TEST_P(MissingService, EndsWithItsFailureLineAndStatusOne) {
    QProcess process;
    // Had the second flag counted, the self-test's lines would be on standard output and the
    // status would not be 1.
    process.start(QStringLiteral(VANTREL_PATH), {GetParam().flag, QStringLiteral("--self-test")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), GetParam().error + u'\n');
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MissingService,
    testing::Values(MissingServiceRow{
        "analytics_without_a_service", QStringLiteral("--analytics-verify"),
        QStringLiteral("ANALYTICS_VERIFICATION_FAILED: message(\"This build of Vantrel has no analytics "
                       "service configured, so no validation events can be sent.\")")}),
    TestSupport::RowName());

const QString notSet = QStringLiteral("Vantrel needs an X display, but DISPLAY is not set.");
// The number in the sentence has to stay the same as in the rows' display; they count on no X
// server using it.
const QString unreachable = QStringLiteral("Vantrel cannot connect to the X display “:4093”.");

// The analytics_verify row shows that the display is looked at before the service: without a
// display the sentence is about DISPLAY, while MissingService gets the one about the service. Both
// Smart Capture verify modes share one failure marker.
INSTANTIATE_TEST_SUITE_P(
    Table, NoDisplay,
    testing::Values(
        NoDisplayRow{"self_test",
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
                     {QStringLiteral("--smart-capture-live-verify")},
                     QStringLiteral(":4093"),
                     {},
                     u"SMART_CAPTURE_LIVE_FAILED: message(\""_qs + unreachable + u"\")"_qs},
        NoDisplayRow{"smart_capture_target_verify",
                     {QStringLiteral("--smart-capture-target-verify")},
                     {},
                     {},
                     u"SMART_CAPTURE_LIVE_FAILED: message(\""_qs + notSet + u"\")"_qs},
        // The rehearsals and previews have no failure line: the sentence alone.
        NoDisplayRow{"ui_preview", {QStringLiteral("--ui-preview")}, {}, {}, notSet},
        NoDisplayRow{"paste_back_check", {QStringLiteral("--paste-back-check")}, {}, {}, notSet},
        NoDisplayRow{"smart_capture_check", {QStringLiteral("--smart-capture-check")}, {}, {}, notSet},
        NoDisplayRow{
            "feedback_preview", {QStringLiteral("--feedback-preview")}, QStringLiteral(":4093"), {}, unreachable},
        NoDisplayRow{"normal_start", {}, {}, {}, notSet},
        NoDisplayRow{"normal_start_on_a_display_nobody_runs", {}, QStringLiteral(":4093"), {}, unreachable}),
    TestSupport::RowName());

// The counterpart of the NoDisplay rows: DISPLAY is missing here too, but the platform named in
// the environment draws without an X server, so the same flag has to succeed.
TEST(SelfTestRun, RunsWithoutADisplayOnAPlatformThatNeedsNone) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--self-test")});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The end is enough here, as SelfTestMode pins the full shape of the output.
    EXPECT_TRUE(process.readAllStandardOutput().endsWith("SELF_TESTS_PASSED\n"));
}

} // namespace
