#include "AccessibilityBusLauncher.h"
#include "LeakCheckOff.h"
#include "OtherClient.h"
#include "Programs.h"
#include "SessionBusDaemon.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "app/SingleInstance.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/AppPaths.h"
#include "platform/DefaultsStore.h"
#include "settings/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The rows of a timing log with the given event.
QList<QJsonObject> rows(const QString& log, const QString& event) {
    QFile file(log);
    QList<QJsonObject> found;
    if (!file.open(QIODevice::ReadOnly)) return found;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject row = QJsonDocument::fromJson(line).object();
        if (row.value(QStringLiteral("event")).toString() == event) found.append(row);
    }
    return found;
}

using X11TestWindows::windowsOf;

// Ends a rehearsal or preview run with SIGTERM: it ends normally, having
// printed nothing.
void endQuietly(QProcess& run) {
    run.terminate();
    ASSERT_TRUE(run.waitForFinished(TestSupport::stateDeadline));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(run.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(run.readAllStandardError(), QByteArray());
}

// A normal start of the application with its own timing log; stopped with
// SIGTERM when the test ends.
struct RunningCopy {
    explicit RunningCopy(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
        : log(TestSupport::newFolder(QStringLiteral("launch-")) + QStringLiteral("/metrics.jsonl")) {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--metrics"), log});
    }
    ~RunningCopy() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        process.waitForFinished(TestSupport::stateDeadline);
    }
    // The launch line is written once the start is through.
    bool launched() {
        return QTest::qWaitFor([this] { return !rows(log, QStringLiteral("launch")).isEmpty(); },
                               TestSupport::stateDeadline);
    }

    QString log;
    QProcess process;
};

TEST(Launch, TheFirstCopyWritesOneLaunchLine) {
    RunningCopy first;
    ASSERT_TRUE(first.launched()) << first.process.readAllStandardError().toStdString();
    const QList<QJsonObject> launches = rows(first.log, QStringLiteral("launch"));
    ASSERT_EQ(launches.size(), 1);
    const QRegularExpression build(QStringLiteral("^\\d+(\\.\\d+)* \\(\\d+\\)$"));
    EXPECT_TRUE(build.match(launches[0].value(QStringLiteral("build")).toString()).hasMatch())
        << launches[0].value(QStringLiteral("build")).toString().toStdString();
    EXPECT_EQ(launches[0].value(QStringLiteral("display_count")).toInt(), 1);
}

TEST(Launch, ASecondCopyBringsTheFirstForwardAndEnds) {
    RunningCopy first;
    ASSERT_TRUE(first.launched());
    const QString secondLog = TestSupport::newFolder(QStringLiteral("second-")) + QStringLiteral("/metrics.jsonl");
    QProcess second;
    second.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--metrics"), secondLog});
    ASSERT_TRUE(second.waitForFinished(TestSupport::stateDeadline));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(rows(secondLog, QStringLiteral("launch")).isEmpty());
    EXPECT_EQ(rows(first.log, QStringLiteral("launch")).size(), 1);
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

TEST(Launch, ASocketLeftByACrashDoesNotStopTheFirstCopy) {
    const QString path = SingleInstance::socketPath();
    QFile::remove(path);
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    ASSERT_LT(size_t(bytes.size()), sizeof address.sun_path);
    std::copy(bytes.begin(), bytes.end(), address.sun_path);
    ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(stale);
    RunningCopy first;
    EXPECT_TRUE(first.launched()) << first.process.readAllStandardError().toStdString();
}

// Two starts close together take turns: the later one finds the first and
// ends; exactly one copy runs.
TEST(Launch, OfTwoStartsTwentyMillisecondsApartExactlyOneRuns) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        RunningCopy first;
        QThread::msleep(20);
        RunningCopy second;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return first.process.state() == QProcess::NotRunning || second.process.state() == QProcess::NotRunning;
            },
            TestSupport::stateDeadline));
        RunningCopy& ended = first.process.state() == QProcess::NotRunning ? first : second;
        RunningCopy& running = &ended == &first ? second : first;
        EXPECT_EQ(ended.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ended.process.exitCode(), 0) << ended.process.readAllStandardError().toStdString();
        ASSERT_TRUE(running.launched()) << running.process.readAllStandardError().toStdString();
        EXPECT_TRUE(rows(ended.log, QStringLiteral("launch")).isEmpty());
        EXPECT_EQ(running.process.state(), QProcess::Running);
        // The copy that ended removed nothing: a third start still finds the first.
        QProcess third;
        third.start(QStringLiteral(VANTREL_PATH),
                    {QStringLiteral("--metrics"),
                     TestSupport::newFolder(QStringLiteral("third-")) + QStringLiteral("/metrics.jsonl")});
        ASSERT_TRUE(third.waitForFinished(TestSupport::stateDeadline));
        EXPECT_EQ(third.exitCode(), 0);
        EXPECT_EQ(running.process.state(), QProcess::Running);
    }
}

// A runtime folder so deep that the socket's path passes what a socket
// address holds.
TEST(Launch, ARuntimeFolderTooDeepForASocketAddressStillKeepsOneCopy) {
    const QString runtime = TestSupport::newFolder(QStringLiteral("runtime-")) + u'/' + QString(90, u'r');
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    RunningCopy first(environment);
    ASSERT_TRUE(first.launched()) << first.process.readAllStandardError().toStdString();
    ASSERT_GT(QFile::encodeName(runtime + QStringLiteral("/vantrel/local.vantrel.mac.socket")).size(), 108);
    RunningCopy second(environment);
    ASSERT_TRUE(second.process.waitForFinished(TestSupport::stateDeadline));
    EXPECT_EQ(second.process.exitCode(), 0) << second.process.readAllStandardError().toStdString();
    EXPECT_TRUE(rows(second.log, QStringLiteral("launch")).isEmpty());
    EXPECT_EQ(first.process.state(), QProcess::Running);
}

// A folder of another user's for a run as that user: permission bits stop
// a non-root process, as they stop users.
struct UserFolder {
    explicit UserFolder(const QString& path, int mode = 0700) : path(path) {
        QDir().mkpath(path);
        ::chown(QFile::encodeName(path).constData(), nobody, nobody);
        ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
    }
    const QString path;
    static constexpr uid_t nobody = 65534;
};

// Whether log holds an operation_error of stage: what the user was told.
bool toldOf(const QString& log, QStringView stage) {
    for (const QJsonObject& row : rows(log, QStringLiteral("operation_error")))
        if (row.value(QStringLiteral("stage")).toString() == stage) return true;
    return false;
}

// A home of the user nobody whose settings folder holds one settings file,
// contents with mode, and cannot be written (0500); Vantrel runs in it as
// nobody, stopped with SIGTERM when the test ends.
struct ReadOnlySettingsHome {
    ReadOnlySettingsHome(const QByteArray& contents, int mode)
        : home(rootPath() + QStringLiteral("/home")), config(home.path + QStringLiteral("/config")),
          data(home.path + QStringLiteral("/data")), runtime(home.path + QStringLiteral("/runtime")),
          logs(home.path + QStringLiteral("/logs")), settings(config.path + QStringLiteral("/Vantrel")),
          file(settings + QStringLiteral("/local.vantrel.mac.json")), log(logs.path + QStringLiteral("/metrics.jsonl")),
          written(TestSupport::writeFile(file, contents, mode)) {
        for (const QString& path : {file, settings})
            ::chown(QFile::encodeName(path).constData(), UserFolder::nobody, UserFolder::nobody);
        ::chmod(QFile::encodeName(settings).constData(), 0500);
    }
    ~ReadOnlySettingsHome() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        process.waitForFinished(TestSupport::stateDeadline);
    }

    // Starts Vantrel as nobody in this home; true once it wrote its launch line.
    bool launch() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path);
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), data.path);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path);
        environment.insert(QStringLiteral("TMPDIR"), runtime.path);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                  QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                                  QStringLiteral(VANTREL_PATH), QStringLiteral("--metrics"), log});
        return QTest::qWaitFor([&] { return !rows(log, QStringLiteral("launch")).isEmpty(); },
                               TestSupport::stateDeadline);
    }

    // SIGTERM ends the run as Quit does.
    void endNormally() {
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(TestSupport::stateDeadline));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // Made before the folders in it, which nobody must be able to reach.
    QString rootPath() {
        ::chmod(QFile::encodeName(root.path()).constData(), 0755);
        return root.path();
    }

    QTemporaryDir root{QStringLiteral("/tmp/vantrel-read-only-XXXXXX")};
    const UserFolder home, config, data, runtime, logs;
    const QString settings, file, log;
    const bool written;
    QProcess process;
};

// The settings folder cannot be written (0500, the files in it read-only),
// and what it holds needs no write: the start stores nothing and runs.
TEST(Launch, ASettingsFolderThatCannotBeWrittenDoesNotStopTheStart) {
    SKIP_UNLESS_ROOT("start Vantrel as the user nobody (setpriv)");
    const QByteArray stored = R"({"analyticsEnabled": {"bool": true}, "autoOpen": {"bool": false}})";
    ReadOnlySettingsHome home(stored, 0400);
    ASSERT_TRUE(home.root.isValid() && home.written);
    ASSERT_TRUE(home.launch()) << home.process.readAllStandardError().toStdString();
    EXPECT_EQ(home.process.state(), QProcess::Running);
    EXPECT_EQ(TestSupport::fileContents(home.file), stored);
    home.endNormally();
}

struct UnusableSettingsRow {
    const char* name;
    QByteArray contents;
    int mode;
};

class LaunchWithUnusableSettings : public testing::TestWithParam<UnusableSettingsRow> {};

// A settings file that cannot be read, in a settings folder that cannot be
// written, so it cannot be set aside either: the start runs on defaults,
// leaves the file as it is and tells the user, who may fix it.
TEST_P(LaunchWithUnusableSettings, InAFolderThatCannotBeWrittenStartsOnDefaultsAndSaysSo) {
    SKIP_UNLESS_ROOT("start Vantrel as the user nobody (setpriv)");
    ReadOnlySettingsHome home(GetParam().contents, GetParam().mode);
    ASSERT_TRUE(home.root.isValid() && home.written);
    ASSERT_TRUE(home.launch()) << home.process.readAllStandardError().toStdString();
    EXPECT_EQ(home.process.state(), QProcess::Running);
    // The user was shown what became of the settings.
    EXPECT_TRUE(QTest::qWaitFor([&] { return toldOf(home.log, u"settings_load"); }, TestSupport::stateDeadline));
    EXPECT_EQ(TestSupport::folderEntries(home.settings), QStringList{QStringLiteral("local.vantrel.mac.json")});
    EXPECT_EQ(TestSupport::fileContents(home.file), GetParam().contents);
    home.endNormally();
}

INSTANTIATE_TEST_SUITE_P(Table, LaunchWithUnusableSettings,
                         testing::Values(UnusableSettingsRow{"corrupt", "{\"autoOpen\": {\"bool\": fal", 0400},
                                         UnusableSettingsRow{"unreadable", R"({"autoOpen": {"bool": false}})", 0}),
                         TestSupport::RowName());

// Without HOME, Qt takes the root folder for home: the start is refused
// with a sentence, before anything is written. Run as nobody, so a start
// that goes on cannot write at the root of this machine either.
TEST(Launch, WithoutAHomeFolderTheStartIsRefusedWithASentence) {
    SKIP_UNLESS_ROOT("start Vantrel as the user nobody (setpriv)");
    QTemporaryDir folder(QStringLiteral("/tmp/vantrel-no-home-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    ::chmod(QFile::encodeName(folder.path()).constData(), 0777);
    const bool rootConfigBefore = QFileInfo::exists(QStringLiteral("/.config/Vantrel"));
    for (const QString& home : {QString(), QStringLiteral("relative/home")}) {
        SCOPED_TRACE(home.toStdString());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            environment.remove(QString::fromLatin1(name));
        if (!home.isNull()) environment.insert(QStringLiteral("HOME"), home);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral("setpriv"),
                      {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), QStringLiteral("--"), QStringLiteral(VANTREL_PATH)});
        ASSERT_TRUE(process.waitForFinished(TestSupport::stateDeadline));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
                  u"Vantrel cannot start without a home folder: HOME is not set to one. Set HOME to your home folder "
                  u"and start Vantrel again.\n"_qs);
        EXPECT_EQ(TestSupport::folderEntries(folder.path()), QStringList());
    }
    if (!rootConfigBefore) EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/.config/Vantrel")));
}

TEST(Launch, ClosingEveryWindowKeepsTheApplicationAndSIGTERMEndsItNormally) {
    RunningCopy first;
    ASSERT_TRUE(first.launched());
    // Without a tray host the editor window shows; closing it ends nothing.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !windowsOf(first.process.processId()).isEmpty(); }, TestSupport::stateDeadline));
    // Each window is asked once, as a user clicks its close button once: the
    // window manager ends a client that it asks again while the client is
    // slow to answer. The consent question may be in front and keep the
    // editor open; when a window has gone, the rest are asked again.
    OtherClient other;
    QStringList shown;
    QSet<QString> asked;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList windows = windowsOf(first.process.processId());
            if (windows != shown) asked.clear();
            shown = windows;
            for (const QString& window : windows)
                if (!asked.contains(window)) {
                    other.closeWindow(window.toUInt());
                    asked.insert(window);
                }
            return windows.isEmpty();
        },
        TestSupport::stateDeadline));
    // A second launch reaches the first copy only while it runs.
    QProcess second;
    second.start(QStringLiteral(VANTREL_PATH),
                 {QStringLiteral("--metrics"),
                  TestSupport::newFolder(QStringLiteral("reopen-")) + QStringLiteral("/metrics.jsonl")});
    ASSERT_TRUE(second.waitForFinished(TestSupport::stateDeadline));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.process.state(), QProcess::Running);
    first.process.terminate();
    ASSERT_TRUE(first.process.waitForFinished(TestSupport::stateDeadline));
    EXPECT_EQ(first.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process.exitCode(), 0);
}

// Starts a copy on the session bus at sessionBus, where a bus does not
// answer, and checks that it runs without that bus, says so with an
// operation_error of stage, and ends on SIGTERM as always. Gives what the copy
// wrote on stderr.
QByteArray runWithoutTheSilentBus(const QString& sessionBus, QStringView stage) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    RunningCopy copy(environment);
    if (!copy.launched()) {
        ADD_FAILURE() << "the copy did not start: " << copy.process.readAllStandardError().toStdString();
        return {};
    }
    // The user is told.
    EXPECT_TRUE(QTest::qWaitFor([&] { return toldOf(copy.log, stage); }, TestSupport::stateDeadline))
        << "no operation_error of stage " << stage.toString().toStdString();
    copy.process.terminate();
    EXPECT_TRUE(copy.process.waitForFinished(TestSupport::stateDeadline));
    const QByteArray errors = copy.process.readAllStandardError();
    EXPECT_EQ(copy.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.process.exitCode(), 0) << errors.toStdString();
    return errors;
}

// A session bus that never answers holds the start only as long as the
// greeting's bound: the application runs without the bus (its accessibility
// bridge included).
TEST(Launch, AFrozenSessionBusDoesNotHoldTheStart) {
    const SessionBusDaemon bus(true);
    ASSERT_TRUE(bus.listening);
    runWithoutTheSilentBus(bus.address, u"session_bus");
}

struct SilentAccessibilityRow {
    const char* name;
    AccessibilityBusLauncher::Stopped stopped;
};

class SilentAccessibilityBus : public testing::TestWithParam<SilentAccessibilityRow> {};

// An accessibility bus whose daemon or launcher never answers holds the
// start only as long as the bounds: the application runs without it (Qt's
// accessibility bridge included), quietly apart from saying so.
TEST_P(SilentAccessibilityBus, DoesNotHoldTheStart) {
    const SessionBusDaemon session(false);
    ASSERT_TRUE(session.listening);
    const AccessibilityBusLauncher accessibility(session.address, GetParam().stopped);
    ASSERT_TRUE(accessibility.ready);
    EXPECT_EQ(runWithoutTheSilentBus(session.address, u"accessibility_bus"), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SilentAccessibilityBus,
    testing::Values(SilentAccessibilityRow{"stopped_bus_daemon", AccessibilityBusLauncher::busDaemon},
                    SilentAccessibilityRow{"stopped_launcher", AccessibilityBusLauncher::launcher}),
    TestSupport::RowName());

// Without a session bus address no part of the application opens a bus:
// libdbus and GLib would start one of their own (dbus-launch), forking the
// application from whichever thread asked first.
TEST(Launch, WithoutABusAddressNoBusIsStarted) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    // LeakSanitizer cannot work under ptrace: in a sanitizer build its check
    // at exit would end the traced run with an error of its own.
    TestSupport::withoutLeakCheck(environment);
    const QString trace = TestSupport::uniquePath(QStringLiteral("trace-"));
    const QString log = TestSupport::newFolder(QStringLiteral("launch-")) + QStringLiteral("/metrics.jsonl");
    QProcess traced;
    traced.setProcessEnvironment(environment);
    traced.start(QStringLiteral("strace"),
                 {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"), QStringLiteral("trace=execve"),
                  QStringLiteral("-o"), trace, QStringLiteral(VANTREL_PATH), QStringLiteral("--metrics"), log});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !rows(log, QStringLiteral("launch")).isEmpty(); }, TestSupport::stateDeadline))
        << traced.readAllStandardError().toStdString();
    // The trace's first line is the application's own start: "PID execve(...".
    const QByteArray lines = TestSupport::fileContents(trace);
    const qint64 application = lines.left(lines.indexOf(' ')).toLongLong();
    ASSERT_GT(application, 0) << lines.toStdString();
    ::kill(pid_t(application), SIGTERM);
    ASSERT_TRUE(traced.waitForFinished(TestSupport::stateDeadline));
    EXPECT_EQ(traced.exitCode(), 0) << traced.readAllStandardError().toStdString();
    EXPECT_FALSE(TestSupport::fileContents(trace).contains("dbus-launch")) << lines.toStdString();
}

} // namespace

namespace {

struct PreviewRow {
    const char* name;
    QStringList arguments;
    // The appearance the run stores in its own suite.
    QString appearance;
};

class UIPreview : public testing::TestWithParam<PreviewRow> {};

// The preview stays up with its windows over a suite of its own, seeded with
// the default shortcuts, and ends normally on SIGTERM.
TEST_P(UIPreview, ShowsItsWindowsOverItsOwnSuite) {
    QProcess preview;
    preview.start(QStringLiteral(VANTREL_PATH), QStringList{QStringLiteral("--ui-preview")} + GetParam().arguments);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windowsOf(preview.processId()).isEmpty(); }, TestSupport::stateDeadline))
        << preview.readAllStandardError().toStdString();
    const std::shared_ptr<DefaultsStore> suite = DefaultsStore::fromFile(QStringLiteral("local.vantrel.ui.preview"));
    EXPECT_EQ(suite->string(QStringLiteral("appearanceMode")).value_or(QString()), GetParam().appearance);
    const std::optional<QByteArray> table = suite->data(QStringLiteral("shortcutsV2"));
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(decodeBindings(*table), HotkeyManager::defaultBindings());
    EXPECT_FALSE(DefaultsStore::fromFile(QStringLiteral("local.vantrel.mac"))->data(QStringLiteral("shortcutsV2")));
    endQuietly(preview);
}

INSTANTIATE_TEST_SUITE_P(Table, UIPreview,
                         testing::Values(PreviewRow{"plain", {}, {}},
                                         PreviewRow{"light", {QStringLiteral("--light")}, QStringLiteral("light")},
                                         PreviewRow{"dark_wins",
                                                    {QStringLiteral("--dark"), QStringLiteral("--light")},
                                                    QStringLiteral("dark")},
                                         PreviewRow{"settings", {QStringLiteral("--settings-preview")}, {}},
                                         PreviewRow{"copy_failure", {QStringLiteral("--copy-failure-preview")}, {}}),
                         TestSupport::RowName());

} // namespace

namespace {

// The privacy preview's Settings window takes the place of the one the
// settings preview showed: one Settings window, not two.
TEST(UIPreviewSettings, ThePrivacyPreviewReusesTheOneSettingsWindow) {
    QProcess preview;
    preview.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--ui-preview"), QStringLiteral("--settings-preview"),
                                                 QStringLiteral("--privacy-preview")});
    const QString title = QStringLiteral("Vantrel Settings");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !windowsOf(preview.processId(), title).isEmpty(); }, TestSupport::stateDeadline))
        << preview.readAllStandardError().toStdString();
    // The Settings window seen may be the first one, shown and replaced
    // before the event loop runs: count once the loop has answered a ping.
    // A window pinged may go before it answers, so each new one is pinged.
    OtherClient client;
    QStringList pinged;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString& window : windowsOf(preview.processId()))
                if (!pinged.contains(window)) {
                    client.ping(window.toUInt());
                    pinged.append(window);
                }
            return client.receivedPingAnswer();
        },
        TestSupport::stateDeadline));
    EXPECT_EQ(windowsOf(preview.processId(), title, false).size(), 1);
    endQuietly(preview);
}

TEST(FeedbackPreview, ShowsItsWindowAndEndsNormally) {
    QProcess preview;
    preview.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--feedback-preview")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return windowsOf(preview.processId(), QStringLiteral("Vantrel · Capture Feedback Preview")).size() == 1;
        },
        TestSupport::stateDeadline))
        << preview.readAllStandardError().toStdString();
    endQuietly(preview);
}

} // namespace

namespace {

// Each run empties its suite first, so whatever was stored before, it starts
// with exactly the two test shortcuts; then it shows its Settings window.
TEST(PasteBackCheck, EveryRunStoresExactlyTheTwoTestShortcuts) {
    const QString suite = QStringLiteral("local.vantrel.paste.check");
    const Bindings testShortcuts{
        {CaptureAction::fullPaste, {29, 0x1800, QStringLiteral("0")}},
        {CaptureAction::areaPaste, {25, 0x1800, QStringLiteral("9")}},
    };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        HotkeyManager(DefaultsStore::suite(suite), false).save(HotkeyManager::defaultBindings());
        QProcess rehearsal;
        rehearsal.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--paste-back-check")});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !windowsOf(rehearsal.processId(), QStringLiteral("Vantrel Settings")).isEmpty(); },
            TestSupport::stateDeadline))
            << rehearsal.readAllStandardError().toStdString();
        const std::optional<QByteArray> table = DefaultsStore::fromFile(suite)->data(QStringLiteral("shortcutsV2"));
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(decodeBindings(*table), testShortcuts);
        endQuietly(rehearsal);
    }
}

} // namespace

namespace {

// The rehearsal freezes its live test screen in Smart Capture over settings of
// its own; a crop confirmed with Return lands in its file, not on the
// clipboard. It prints nothing and ends normally on SIGTERM.
TEST(SmartCaptureCheck, FreezesTheTestScreenAndConfirmsIntoItsFile) {
    const QString copies = AppPaths::temporaryDirectory() + QStringLiteral("/Vantrel-smart-rehearsal.png");
    QFile::remove(copies);
    QProcess rehearsal;
    rehearsal.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--smart-capture-check")});
    QStringList windows;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            windows = windowsOf(rehearsal.processId(), QStringLiteral("Smart Capture — Synthetic fixture"));
            return windows.size() == 1;
        },
        TestSupport::stateDeadline))
        << rehearsal.readAllStandardError().toStdString();
    const Preferences preferences(DefaultsStore::fromFile(QStringLiteral("local.vantrel.smart.rehearsal")));
    EXPECT_TRUE(preferences.experimentalSmartCapture());
    EXPECT_TRUE(preferences.autoOpen());
    EXPECT_EQ(preferences.captureOutput(), CaptureOutput::clipboard);

    // A drag over the frozen picture (the window shows once it is ready for
    // one), then Return. The window manager holds a click in a window until
    // it has focused and raised it, while keys go straight to the focused
    // window: once it has answered a question asked after the drag, it has
    // passed the drag on, and Return comes after it.
    const QString& window = windows.front();
    ASSERT_TRUE(TestSupport::xdotool(
        {"windowactivate", "--sync", window,      "mousemove", "--window", window, "250", "200",
         "mousedown",      "1",      "mousemove", "--window",  window,     "450",  "300", "mousemove",
         "--window",       window,   "650",       "420",       "mouseup",  "1"}));
    ASSERT_TRUE(X11TestWindows::windowManagerAnswers());
    ASSERT_TRUE(TestSupport::xdotool({"key", "Return"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !QImage(copies).isNull(); }, TestSupport::stateDeadline));
    endQuietly(rehearsal);
    QFile::remove(copies);
}

} // namespace
