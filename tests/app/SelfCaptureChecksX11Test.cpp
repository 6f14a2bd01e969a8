#include "AwaitTask.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "analytics/Analytics.h"
#include "app/AppDelegate.h"
#include "app/checks/ApplicationChecks.h"
#include "platform/DefaultsStore.h"
#include "platform/EmptyDesktop.h"
#include "selftest/SelfTests.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// The failure's text form, or nothing: QCoro's waitFor does not return
// from a task that throws.
QCoro::Task<QString> failureOf(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const LabError& error) {
        co_return error.textForm();
    }
    co_return QString();
}

TEST(SelfCaptureChecks, ThePolicyGroupPassesItsTenChecks) {
    const qint64 before = SelfTests::checks;
    SelfTests::checkSelfCapturePolicy(SelfTests::baseTestImage(), [](std::shared_ptr<DefaultsStore> defaults) {
        return std::make_unique<AppDelegate>(AppDelegate::Services{.provider = std::make_unique<EmptyDesktop>(),
                                                                   .defaults = std::move(defaults),
                                                                   .registerGlobally = false,
                                                                   .analytics = &Analytics::shared()});
    });
    EXPECT_EQ(SelfTests::checks - before, 10);
}

TEST(SelfCaptureChecks, TheVerificationRunPassesItsFourteenChecksOnTheWindowManagersDisplay) {
    const qint64 before = SelfTests::checks;
    EXPECT_EQ(TestSupport::awaitTask(failureOf(SelfTests::verifySelfCapture())), QString());
    EXPECT_EQ(SelfTests::checks - before, 14);
}

TEST(SelfCaptureChecks, TheVerifyModePrintsItsMarkerWithFourteenChecksAndEndsWithZero) {
    QProcess process;
    process.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--self-capture-verify")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput(),
              "SELF_CAPTURE_VERIFIED: real active-window and area workflows, cancellation, transient exclusion and "
              "filter-cache isolation (14 checks)\n");
}

// An X server of its own that checks keys, and a key to it that the server
// does not trust, as a remote shell hands out: a client with that key is let
// in but may not read the screen.
class UntrustedDisplay {
public:
    UntrustedDisplay() {
        QString cookie;
        for (int i = 0; i < 4; ++i)
            cookie += QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!xauth(trusted(), {QStringLiteral("add"), QStringLiteral(":0"), QStringLiteral("."), cookie})) return;
        // A server that starts beside another one may pick the same display
        // number and end; it is started again.
        QFile number(m_dir.filePath(QStringLiteral("display")));
        bool listening = false;
        for (int attempt = 0; attempt < 3 && !listening; ++attempt) {
            // -noreset: the untrusted key lives only as long as the server's first generation.
            m_server.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                                  QStringLiteral("exec Xvfb -displayfd 3 -noreset -nolisten tcp -auth "
                                                                 "\"$1\" -screen 0 800x600x24 3>\"$2\" 2>/dev/null"),
                                                  QStringLiteral("sh"), trusted(), number.fileName()});
            const bool settled = QTest::qWaitFor(
                [&] {
                    number.close();
                    // The server writes its number and a newline once it listens; :0 is a number too.
                    listening = number.open(QIODevice::ReadOnly) && number.readAll().endsWith('\n');
                    return listening || m_server.state() == QProcess::NotRunning;
                },
                TestSupport::stateDeadline);
            // A server that runs without listening is not started again.
            if (!settled) break;
        }
        if (!listening) return;
        number.seek(0);
        m_display = u':' + QString::fromLatin1(number.readAll().trimmed());
        if (!xauth(trusted(), {QStringLiteral("add"), m_display, QStringLiteral("."), cookie})) return;
        m_ready = xauth(untrusted(), {QStringLiteral("generate"), m_display, QStringLiteral("."),
                                      QStringLiteral("untrusted"), QStringLiteral("timeout"), QStringLiteral("3600")});
    }
    ~UntrustedDisplay() {
        m_server.terminate();
        m_server.waitForFinished(TestSupport::stateDeadline);
    }

    bool ready() const { return m_ready; }
    // The environment of a client that connects with the untrusted key.
    QProcessEnvironment untrustedClient() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("XAUTHORITY"), untrusted());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

private:
    QString trusted() const { return m_dir.filePath(QStringLiteral("trusted")); }
    QString untrusted() const { return m_dir.filePath(QStringLiteral("untrusted")); }
    // Runs xauth on a key file, as a client with the trusted key.
    bool xauth(const QString& file, const QStringList& command) const {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XAUTHORITY"), trusted());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("xauth"), QStringList{QStringLiteral("-q"), QStringLiteral("-f"), file} + command);
        return process.waitForFinished(TestSupport::stateDeadline) && process.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_display;
    bool m_ready = false;
};

TEST(SelfCaptureChecks, TheVerifyModeStopsBeforeAnyWindowWhenTheXServerRefusesTheScreen) {
    const UntrustedDisplay display;
    ASSERT_TRUE(display.ready());
    QProcess process;
    process.setProcessEnvironment(display.untrustedClient());
    process.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--self-capture-verify")});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
    // Qt may first warn of what the server hides from an untrusted client.
    const QByteArray errors = process.readAllStandardError();
    EXPECT_TRUE(errors.endsWith("SELF_CAPTURE_VERIFICATION_FAILED: message(\"Native self-capture verification "
                                "requires a display whose screen the X server lets Vantrel read.\")\n"))
        << errors.toStdString();
}

} // namespace
