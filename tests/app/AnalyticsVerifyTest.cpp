/*
 * Runs the application as a child process and judges it from outside, by its exit status, its
 * standard output and the events that reach a FakeIngest in the test process. The child learns the
 * ingest's address and the path of its certificate from two environment variables, so both are
 * ready before it starts. The id it prints then picks its events out of what the ingest received.
 */
#include "FakeIngest.h"
#include "TestSupport.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// "--analytics-verify" of the application, its events going to an ingest on
// 127.0.0.1 in this process: two lines, the validation's events at the
// ingest under the id of the first, and status 0.
TEST(AnalyticsVerify, SendsTheValidationEventsAndPrintsTheirID) {
    FakeIngest ingest;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The certificate is handed over by path, so the file must be written and closed, which
    // flushes it, before the child starts.
    QFile authority(folder.filePath(QStringLiteral("ingest.pem")));
    ASSERT_TRUE(authority.open(QIODevice::WriteOnly));
    authority.write(LoopbackCertificate::shared().certificate.toPem());
    authority.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTREL_TEST_INGEST"), ingest.endpoint().toString());
    environment.insert(QStringLiteral("VANTREL_TEST_AUTHORITY"), authority.fileName());
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral(SERVICE_CHECK_PATH), {QStringLiteral("--analytics-verify")});
    // The ingest answers on this thread's event loop while the run goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.state() == QProcess::NotRunning; }, 120'000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    // \A and \z pin the pattern to the whole output, so an extra line before or after the two
    // fails the match.
    const QRegularExpressionMatch lines(
        QRegularExpression(QStringLiteral("\\AANALYTICS_VALIDATION_ID=([0-9A-F-]{36})\\n"
                                          "ANALYTICS_FLUSH_REQUESTED — verify ingestion in PostHog; flush alone is "
                                          "not proof\\n\\z"))
            .match(out));
    ASSERT_TRUE(lines.hasMatch()) << out.toStdString();
    EXPECT_FALSE(QUuid::fromString(lines.captured(1)).isNull());
    // Only events carrying the printed id count; others at the ingest are passed over.
    QStringList validated;
    for (const QJsonObject& event : ingest.events())
        if (event.value(QStringLiteral("properties")).toObject().value(QStringLiteral("validation_id")) ==
            lines.captured(1))
            validated.append(event.value(QStringLiteral("event")).toString());
    EXPECT_TRUE(validated.contains(QStringLiteral("analytics:validation_end"))) << validated.join(u' ').toStdString();
    QDir(AppPaths::dataDirectory() + QStringLiteral("/phc_") + QStringLiteral("Test").repeated(11)).removeRecursively();
}

} // namespace
