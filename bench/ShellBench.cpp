// Two waits the user has on the application shell. Showing the editor with
// a new capture must not hold up the capture that opened it: from the show
// request to the canvas's first drawn frame, with a 3840x2160 capture at fit
// zoom. And from the process's start to the hot keys being registered (its
// "launch" line in the timing log).
//
// Run on an X display (QT_QPA_PLATFORM=xcb and DISPLAY), with a window
// manager, as the application runs.

#include "analytics/Analytics.h"
#include "app/AppDelegate.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "editor/EditorWindow.h"
#include "platform/DefaultsStore.h"
#include "platform/X11CaptureProvider.h"

#include <QApplication>
#include <QColorSpace>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include "BenchAwait.h"
#include "BenchFailure.h"
#include "OwnedProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

// Longer than this is hung, not slow.
constexpr std::chrono::seconds waitBound{30};

QImage capture4K() {
    QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.fill(QColor(40, 90, 160));
    return image;
}

void editorFirstFrame(benchmark::State& state) {
    const QString suite = QStringLiteral("local.vantrel.bench.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto defaults = DefaultsStore::suite(suite);
    Analytics analytics(
        defaults, [] { return 0.0; }, [](const QString&, const QVariantMap&) {});
    AppDelegate delegate({std::make_unique<X11CaptureProvider>(), defaults, false, &analytics});
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    const QImage image = capture4K();
    for (auto _ : state) {
        delegate.session().editor()->hide();
        QCoreApplication::processEvents();
        // A new document each time, so nothing of the last one's drawing is kept.
        delegate.session().canvas()->setDocument(std::make_shared<CaptureDocument>(image));
        delegate.session().needsFitOnOpen = true;
        bool drawn = false;
        delegate.session().canvas()->onFirstDraw = [&drawn] { drawn = true; };
        QElapsedTimer timer;
        timer.start();
        delegate.session().showEditorWindow();
        // Polled without a pause, so the wait ends the moment the frame is drawn.
        BenchAwait::waitUntil([&drawn] { return drawn; }, waitBound, QStringLiteral("the editor's first frame"),
                              QEventLoop::AllEvents);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    DefaultsStore::removeSuite(suite);
}
BENCHMARK(editorFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

bool hasLaunchLine(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("\"event\":\"launch\"");
}

void launchToHotKeys(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* folder : {"config", "data", "cache", "runtime"})
            QDir(home.path()).mkpath(QString::fromLatin1(folder));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString log = home.filePath(QStringLiteral("metrics.jsonl"));
        OwnedProcess process;
        process.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--metrics"), log});
        // The log is written by the application's own writer thread; looking
        // every millisecond adds at most that to the figure.
        while (!hasLaunchLine(log) && timer.elapsed() < waitBound.count() * 1000)
            QThread::msleep(1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!hasLaunchLine(log)) throw BenchFailure::gaveUp(QStringLiteral("vantrel's launch line"), waitBound);
        process.kill();
        process.waitForFinished(5000);
    }
}
BENCHMARK(launchToHotKeys)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    return benchMain("shell_bench", [&] {
        QTemporaryDir settings;
        qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
        QApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
    });
}
