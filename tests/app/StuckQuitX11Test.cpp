// Whole runs of the application where something outside it would hold up
// its end: another program that sends the clipboard a little at a time, an
// image that takes its decoder minutes, a FIFO where the timing log would
// go, and a save folder on a file system that does not answer. Each run has
// a private home
// whose analytics question is answered, so the editor (shown when no tray
// takes the icon) is its only window.
#include "HungFileSystem.h"
#include "JpegFixtures.h"
#include "LeakCheckOff.h"
#include "OtherClipboardOwner.h"
#include "PrivateRun.h"
#include "Programs.h"
#include "SlowClipboardOwner.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "Xclip.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

using TestSupport::xdotool;

struct Quitting {
    std::string name;
    std::function<void(PrivateRun& run, const QString& editor)> quit;
};

class QuitWhilePasting : public testing::TestWithParam<Quitting> {};

// Paste Image reads from an owner that sends 4 KiB every 1.5 s, which
// would take hours; quitting ends the read and the run at once.
TEST_P(QuitWhilePasting, EndsTheRunAtOnce) {
    PrivateRun run({QStringLiteral("--metrics"),
                    TestSupport::newFolder(QStringLiteral("stuck-log-")) + QStringLiteral("/metrics.jsonl")});
    run.start();
    const QString editor = run.editorWindow();
    ASSERT_FALSE(editor.isEmpty()) << run.process.readAllStandardError().toStdString();
    SlowClipboardOwner owner("image/png", 4096, 1500ms);
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", editor, "key", "ctrl+v"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.transfersStarted() == 1; }, TestSupport::stateDeadline))
        << "the paste did not ask the owner";
    GetParam().quit(run, editor);
    run.expectEndsNormally();
}

const Quitting quitWithCtrlQ{"ctrl_q", [](PrivateRun&, const QString& editor) {
                                 ASSERT_TRUE(xdotool({"windowactivate", "--sync", editor, "key", "ctrl+q"}));
                             }};
const Quitting quitWithSigterm{"sigterm", [](PrivateRun& run, const QString&) { run.process.terminate(); }};
const auto quittingWays = testing::Values(quitWithCtrlQ, quitWithSigterm);

INSTANTIATE_TEST_SUITE_P(Ways, QuitWhilePasting, quittingWays, TestSupport::RowName());

// The processor time a process has used so far, in clock ticks.
qint64 processorTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    // After the name in parentheses: state, then user time as the 12th field
    // and system time as the 13th.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

class QuitWhileDecoding : public testing::TestWithParam<Quitting> {};

// Paste Image hands the decoder an image that takes it many minutes;
// quitting while it decodes ends the run at once all the same.
TEST_P(QuitWhileDecoding, EndsTheRunAtOnce) {
    PrivateRun run;
    run.start();
    const QString editor = run.editorWindow();
    ASSERT_FALSE(editor.isEmpty()) << run.process.readAllStandardError().toStdString();
    OtherClipboardOwner owner({{QStringLiteral("image/png"), JpegFixtures::slowToDecode(4000, 20'000)}});
    const qint64 pid = run.process.processId();
    const qint64 before = processorTicks(pid);
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", editor, "key", "ctrl+v"}));
    // Nothing else the run does takes two seconds of processor time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return processorTicks(pid) - before >= 2 * ::sysconf(_SC_CLK_TCK); },
                                TestSupport::stateDeadline))
        << "the decoder did not start";
    GetParam().quit(run, editor);
    run.expectEndsNormally();
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitWhileDecoding, quittingWays, TestSupport::RowName());

// A FIFO where the default timing log goes would hold up every write of the
// log, and the end of the run with it: the run leaves it alone, says so, and
// starts, runs and ends as usual.
class TimingLogFifo : public testing::TestWithParam<Quitting> {};

TEST_P(TimingLogFifo, AtTheDefaultPathTheRunStartsRunsAndEnds) {
    PrivateRun run;
    const QString fifo = run.data + QStringLiteral("/Vantrel/metrics.jsonl");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fifo).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    run.start();
    const QString editor = run.editorWindow();
    ASSERT_FALSE(editor.isEmpty()) << run.process.readAllStandardError().toStdString();
    GetParam().quit(run, editor);
    run.expectEndsNormally();
    EXPECT_EQ(QString::fromUtf8(run.process.readAllStandardError()),
              QStringLiteral("Vantrel: %1 exists and is not a timing log, so this run leaves it alone and keeps its "
                             "timing log in memory only. Move it away to have the timing log written again.\n")
                  .arg(fifo));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Ways, TimingLogFifo, quittingWays, TestSupport::RowName());

// The kernel function the main thread of process pid waits in, empty while
// it runs.
QByteArray mainThreadWait(qint64 pid) {
    QFile wchan(QStringLiteral("/proc/%1/task/%1/wchan").arg(pid));
    return wchan.open(QIODevice::ReadOnly) ? wchan.readAll() : QByteArray();
}

// Where no desktop portal takes the question, the open panel is Qt's, which
// looks at a path on the main thread as it is typed: one on a file system
// that does not answer holds the main thread in that call. SIGTERM ends the
// run all the same within a second, as the signal ends a program that does
// not handle it.
TEST(QuitWithTheMainThreadHeld, BySigtermWithinASecond) {
    HungFileSystem hung;
    SKIP_WITHOUT_HUNG_MOUNT(hung);
    PrivateRun run;
    run.withoutLeakCheck();
    run.start();
    const QString editor = run.editorWindow();
    ASSERT_FALSE(editor.isEmpty()) << run.process.readAllStandardError().toStdString();
    ASSERT_TRUE(xdotool({"windowactivate", "--sync", editor, "key", "ctrl+o"}));
    QString panel;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            panel = X11TestWindows::activeWindow();
            return !panel.isEmpty() && panel != editor &&
                   X11TestWindows::windowsOf(run.process.processId()).contains(panel);
        },
        TestSupport::stateDeadline))
        << "the open panel did not show";
    ASSERT_TRUE(xdotool({"type", "--delay", "20", hung.path() + "/shot.png"}));
    const qint64 pid = run.process.processId();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return mainThreadWait(pid).startsWith("fuse") || mainThreadWait(pid).startsWith("request_wait_answer"); },
        TestSupport::stateDeadline))
        << "the main thread waits in " << mainThreadWait(pid).toStdString();

    run.process.terminate();
    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(run.process.waitForFinished(TestSupport::stateDeadline)) << "the application did not end";
    EXPECT_LT(ending.elapsed(), 1000 * TestSupport::buildSlowdown) << "the end took " << ending.elapsed() << " ms";
    EXPECT_EQ(run.process.exitCode(), 128 + SIGTERM);
    EXPECT_FALSE(hung.released()) << "the run waited for the file system";
}

struct SilentSaveFolder {
    std::string name;
    // The raw value of the capture output.
    QByteArray output;
    Quitting quitting;
};

class QuitWithASilentSaveFolder : public testing::TestWithParam<SilentSaveFolder> {};

// A save folder on a file system that does not answer (a network share
// whose server went away) holds up neither the start, nor a capture, which
// copies its PNG at once, nor the end: quitting while threads of the run
// wait on that file system ends it within a second.
TEST_P(QuitWithASilentSaveFolder, StartsCopiesAndEndsAtOnce) {
    const SilentSaveFolder& row = GetParam();
    HungFileSystem hung;
    SKIP_WITHOUT_HUNG_MOUNT(hung);
    PrivateRun run;
    run.withoutLeakCheck();
    run.store(R"("analyticsEnabled": {"bool": false}, "captureOutput": {"string": ")" + row.output +
              R"("}, "saveFolderBookmark": {"data": ")" + hung.path().toUtf8().toBase64() + R"("})");
    run.start();
    const QString editor = run.editorWindow();
    ASSERT_FALSE(editor.isEmpty()) << run.process.readAllStandardError().toStdString();
    // The clipboard holds no image before the capture.
    QGuiApplication::clipboard()->setText(QStringLiteral("before the capture"));
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+5"}));
    ASSERT_TRUE(QTest::qWaitFor([] { return Xclip::offeredTargets().contains(QStringLiteral("image/png")); },
                                TestSupport::stateDeadline))
        << "the capture's PNG did not reach the clipboard";
    const QImage pasted = QImage::fromData(Xclip::run({"-selection", "clipboard", "-t", "image/png", "-o"}), "PNG");
    const QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_EQ(pasted.size(), screen->geometry().size() * screen->devicePixelRatio());

    row.quitting.quit(run, editor);
    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(run.process.waitForFinished(TestSupport::stateDeadline)) << "the application did not end";
    EXPECT_LT(ending.elapsed(), 1000 * TestSupport::buildSlowdown) << "the end took " << ending.elapsed() << " ms";
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0) << run.process.readAllStandardError().toStdString();
    EXPECT_FALSE(hung.released()) << "the run waited for the file system";
}

// Ctrl+Q in the editor, which the capture hides and shows again with the
// captured image (once the save has given up, when it saves); SIGTERM at
// once, while the save still waits.
const Quitting quitInTheCapturesEditor{
    "ctrl_q", [](PrivateRun& run, const QString& editor) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.shownWindows().contains(editor); }, TestSupport::stateDeadline))
            << "the capture's editor did not show";
        ASSERT_TRUE(xdotool({"windowactivate", "--sync", editor, "key", "ctrl+q"}));
    }};

INSTANTIATE_TEST_SUITE_P(Outputs, QuitWithASilentSaveFolder,
                         testing::Values(SilentSaveFolder{"copy_to_clipboard_ctrl_q", "clipboard",
                                                          quitInTheCapturesEditor},
                                         SilentSaveFolder{"copy_to_clipboard_sigterm", "clipboard", quitWithSigterm},
                                         SilentSaveFolder{"copy_and_save_ctrl_q", "both", quitInTheCapturesEditor},
                                         SilentSaveFolder{"copy_and_save_sigterm", "both", quitWithSigterm}),
                         TestSupport::RowName());

} // namespace
