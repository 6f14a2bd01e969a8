// How long the main thread is held while the open editor takes new captures:
// 100 full-screen captures of a 3840x2160 display, each copied to the
// clipboard and shown in the editor that shows the one before, one every
// 0.6 s or so, while a 5 ms timer runs on the main thread. The longest
// interval between its ticks is the longest that anything else the
// application has to do (a key, a paint, a clipboard request) waited.
//
// Starts its own 3840x2160 Xvfb with openbox, and another process whose
// window shows a working desktop to capture. Run it under taskset -c 0,1 for
// two cores.

#include "CodecBenchImages.h"

#include "analytics/Analytics.h"
#include "app/AppDelegate.h"
#include "app/capturing/CaptureController.h"
#include "app/editing/EditorSession.h"
#include "editor/EditorWindow.h"
#include "platform/DefaultsStore.h"
#include "platform/X11CaptureProvider.h"
#include "settings/Preferences.h"
#include "workflow/CaptureWorkflow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWidget>
#include <QWindow>

#include "BenchAwait.h"
#include "BenchFailure.h"
#include "OwnedProcess.h"
#include "PrivateDisplay.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Longer than this is hung, not slow.
constexpr std::chrono::milliseconds waitBound = 30s;
// What a user leaves between two captures, at the least: the editor draws
// and the engine readies the next capture's buffer meanwhile.
constexpr std::chrono::milliseconds pause = 500ms;
constexpr std::chrono::milliseconds tick = 5ms;

// "--desktop": the working desktop in a window of the screen's size under
// every other, as another process, until it is ended.
int showDesktop(int argc, char** argv) {
    QApplication application(argc, argv);
    class Desktop : public QWidget {
    public:
        Desktop() : m_image(CodecBenchImages::interfaceDesktop()) {}

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.drawImage(rect(), m_image);
        }

    private:
        QImage m_image;
    } desktop;
    desktop.setWindowFlags(Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();
    BenchAwait::waitUntilExposed(desktop.windowHandle(), waitBound, QStringLiteral("the desktop window"));
    desktop.repaint();
    std::printf("shown\n");
    std::fflush(stdout);
    return application.exec();
}

bool windowManagerRuns() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    xcb_get_property_reply_t* property =
        atom ? xcb_get_property_reply(c, xcb_get_property(c, false, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
                                      nullptr)
             : nullptr;
    const bool runs = property && xcb_get_property_value_length(property) == 4;
    std::free(property);
    std::free(atom);
    xcb_disconnect(c);
    return runs;
}

// The longest interval between two ticks of a 5 ms timer on the main thread
// since the last reset, and how many passed 50 and 100 ms in all.
class MainThreadGaps {
public:
    MainThreadGaps() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(tick);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double interval = double(m_clock.nsecsElapsed()) / 1e6;
            m_clock.start();
            longest = std::max(longest, interval);
            longestOfAll = std::max(longestOfAll, interval);
            over50 += interval > 50;
            over100 += interval > 100;
        });
        m_clock.start();
        m_timer.start();
    }

    double longest = 0;
    double longestOfAll = 0;
    int over50 = 0;
    int over100 = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// The application over the private display, its editor built and the
// captures copied to the clipboard and opened in it.
class Desk {
public:
    Desk()
        : m_suite(QStringLiteral("local.vantrel.bench.") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          m_defaults(DefaultsStore::suite(m_suite)),
          m_analytics(
              m_defaults, [] { return 0.0; }, [](const QString&, const QVariantMap&) {}),
          delegate({std::make_unique<X11CaptureProvider>(), m_defaults, false, &m_analytics}) {
        delegate.preferences().setCaptureOutput(CaptureOutput::clipboard);
        delegate.preferences().setAutoOpen(true);
        delegate.shell().buildMenus();
        delegate.session().buildEditorWindow();
        delegate.capturing().prepare();
    }
    ~Desk() { DefaultsStore::removeSuite(m_suite); }

    void capture() {
        const CaptureOutcome outcome = BenchAwait::awaitWithin(
            delegate.capturing().workflow().capture({CaptureMode::full, {}}), waitBound, QStringLiteral("a capture"));
        if (outcome.kind != CaptureOutcome::delivered)
            throw BenchFailure(QStringLiteral("a capture was not delivered: ") + outcome.message);
    }

    // Lets the application run for the pause, as between a user's captures.
    static void idle() {
        QElapsedTimer clock;
        clock.start();
        BenchAwait::waitUntil([&clock] { return clock.elapsed() >= pause.count(); }, waitBound,
                              QStringLiteral("the pause between captures"));
    }

private:
    QString m_suite;
    std::shared_ptr<DefaultsStore> m_defaults;
    Analytics m_analytics;

public:
    AppDelegate delegate;
};

void capturesIntoTheOpenEditor(benchmark::State& state) {
    Desk desk;
    // The first capture opens the editor; the measured ones replace its document.
    desk.capture();
    BenchAwait::waitUntil([&] { return desk.delegate.session().editor()->isActiveWindow(); }, waitBound,
                          QStringLiteral("the editor window to become active"));
    Desk::idle();
    MainThreadGaps gaps;
    for (auto _ : state) {
        gaps.longest = 0;
        desk.capture();
        Desk::idle();
        state.SetIterationTime(gaps.longest / 1e3);
    }
    state.counters["longest_ms"] = gaps.longestOfAll;
    state.counters["over_50ms"] = gaps.over50;
    state.counters["over_100ms"] = gaps.over100;
}
BENCHMARK(capturesIntoTheOpenEditor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void run(int& argc, char** argv) {
    const PrivateDisplay display;
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QApplication application(argc, argv);
    OwnedProcess windowManager;
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    QElapsedTimer clock;
    clock.start();
    while (!windowManagerRuns()) {
        if (clock.elapsed() > waitBound.count()) throw BenchFailure::gaveUp(QStringLiteral("openbox"), waitBound);
        QThread::msleep(10);
    }
    OwnedProcess desktop;
    desktop.startUntilReady(QCoreApplication::applicationFilePath(), {QStringLiteral("--desktop")}, waitBound);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--desktop") == 0) return showDesktop(argc, argv);
    return benchMain("editor_capture_gap_bench", [&] { run(argc, argv); });
}
