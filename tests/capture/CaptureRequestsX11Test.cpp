#include "capture/CaptureEngine.h"

#include "AwaitTask.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "platform/X11CaptureProvider.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using TestSupport::awaitTask;

namespace {

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// A display of its own in front of the test's X server, through xtrace,
// which writes every request it passes on to a log. Connections opened
// while it is the DISPLAY are the only ones it sees.
class RequestLog {
public:
    RequestLog() : m_log(TestSupport::uniquePath(QStringLiteral("xtrace")) + QStringLiteral(".log")) {
        int number = 400;
        while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            ++number;
        m_display = QStringLiteral(":%1").arg(number);
        m_socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        // It says hello for every connection; its log is what counts.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("xtrace"), {QStringLiteral("-n"), QStringLiteral("-k"), QStringLiteral("-d"),
                                                   qEnvironmentVariable("DISPLAY"), QStringLiteral("-D"), m_display,
                                                   QStringLiteral("-o"), m_log});
        m_ready = m_process.waitForStarted(TestSupport::stateDeadline) &&
                  QTest::qWaitFor([&] { return QFile::exists(m_socket); }, TestSupport::stateDeadline);
    }
    // xtrace leaves its socket behind whichever way it ends, and the next
    // run would take the next display number: it goes once xtrace has.
    ~RequestLog() {
        m_process.kill();
        if (m_process.waitForFinished(TestSupport::stateDeadline)) QFile::remove(m_socket);
        QFile::remove(m_log);
    }

    bool ready() const { return m_ready; }
    const QString& display() const { return m_display; }
    qint64 size() const { return QFileInfo(m_log).size(); }
    // The request lines logged after offset.
    QString requestsSince(qint64 offset) const {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) return {};
        return QString::fromLatin1(file.readAll());
    }

private:
    QString m_log;
    QString m_display;
    QString m_socket;
    QProcess m_process;
    bool m_ready = false;
};

// Opens the provider's connections through the log's display.
std::unique_ptr<X11CaptureProvider> tracedProvider(const RequestLog& log) {
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", log.display().toLatin1());
    auto provider = std::make_unique<X11CaptureProvider>();
    qputenv("DISPLAY", display);
    return provider;
}

struct MethodRow {
    std::string name;
    CaptureEngine::Backend backend;
    bool clean;
    bool composes; // builds the picture from the windows' own pixmaps
};

class CaptureRequestsTest : public testing::TestWithParam<MethodRow> {};

// Each capture method is what it says to the server: the rectangle grab
// copies the root window's pixels into shared memory, the Composite method
// builds the picture there from every window's own pixmap.
TEST_P(CaptureRequestsTest, TheMethodChosenIsTheOneTheServerIsAskedFor) {
    const MethodRow& row = GetParam();
    const X11TestWindows::TestWindow helper(Qt::blue, {100, 100, 400, 300});
    RequestLog log;
    ASSERT_TRUE(log.ready()) << "xtrace did not start";
    const std::unique_ptr<X11CaptureProvider> provider = tracedProvider(log);
    CaptureEngine engine(*provider);
    engine.setBackend(row.backend);

    const qint64 before = log.size();
    const QImage image =
        awaitTask(engine.captureDisplay(*QGuiApplication::primaryScreen(), row.clean, CaptureWindowPolicy::none()));
    ASSERT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_EQ(TestSupport::pixel(image, 300, 250), QColor(Qt::blue));

    // Every request that has a reply was logged before its reply came back.
    const QString requests = log.requestsSince(before);
    const auto asked = [&](const QString& pattern) { return requests.contains(QRegularExpression(pattern)); };
    EXPECT_TRUE(asked(QStringLiteral("MIT-SHM-Request\\(\\d+,5\\): CreatePixmap"))) << requests.toStdString();
    EXPECT_EQ(asked(QStringLiteral("Composite-Request\\(\\d+,6\\): NameWindowPixmap")), row.composes)
        << requests.toStdString();
    // The rectangle grab asks nothing of the Composite extension at all.
    EXPECT_EQ(asked(QStringLiteral("Composite-Request")), row.composes) << requests.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Methods, CaptureRequestsTest,
    testing::Values(MethodRow{"shmGrabsTheRoot", CaptureEngine::Backend::rectangle, false, false},
                    MethodRow{"compositeComposesTheDisplay", CaptureEngine::Backend::configured, false, true},
                    MethodRow{"compositeComposesACleanDisplay", CaptureEngine::Backend::configured, true, true}),
    TestSupport::RowName());

} // namespace
