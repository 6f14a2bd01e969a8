// Reading the screen lies on the path from a capture command to the area
// selection appearing. Each capture path of the X11 provider, and of the
// capture engine over it, against a bare read of the same 3840 x 2160 area,
// plain and through shared memory.
//
// Runs on a private Xvfb of that size, which it starts itself, unless
// VANTREL_BENCH_DISPLAY names a display to use instead.

#include "capture/CaptureEngine.h"
#include "platform/ScreenChanges.h"
#include "platform/X11CaptureProvider.h"

#include <QGuiApplication>
#include <QScreen>

#include "BenchAwait.h"
#include "BenchFailure.h"
#include "OwnedProcess.h"
#include "PrivateDisplay.h"

#include <benchmark/benchmark.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

using BenchAwait::awaitWithin;

// A capture that takes longer is hung, not slow.
constexpr std::chrono::seconds awaitBound{30};

constexpr int screenWidth = 3840, screenHeight = 2160;

X11CaptureProvider* provider = nullptr;
CaptureEngine* engine = nullptr;
ShareableDisplay display;
quint32 otherWindow = 0;

// A window of one colour that the server paints: "--window RRGGBB X Y W H"
// runs only this, as another process, until standard input closes.
int showWindow(char** argv, bool untilClosed) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {uint32_t(std::strtoul(argv[0], nullptr, 16))};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, std::atoi(argv[1]), std::atoi(argv[2]),
                      std::atoi(argv[3]), std::atoi(argv[4]), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    xcb_map_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!untilClosed) return int(window);
    std::printf("%u\n", window);
    std::fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

xcb_connection_t* connection() {
    static xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    return c;
}

xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root; }

void rawGetImage(benchmark::State& state) {
    xcb_connection_t* c = connection();
    for (auto _ : state)
        std::free(xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), 0, 0, screenWidth, screenHeight, ~0u), nullptr));
}
BENCHMARK(rawGetImage);

void rawSharedMemoryGetImage(benchmark::State& state) {
    xcb_connection_t* c = connection();
    const int id = shmget(IPC_PRIVATE, screenWidth * screenHeight * 4, IPC_CREAT | 0600);
    void* memory = shmat(id, nullptr, 0);
    shmctl(id, IPC_RMID, nullptr);
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    xcb_shm_attach(c, segment, id, false);
    for (auto _ : state)
        std::free(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, root(), 0, 0, screenWidth, screenHeight, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
            nullptr));
    xcb_shm_detach(c, segment);
    shmdt(memory);
}
BENCHMARK(rawSharedMemoryGetImage);

void rectangleCapture(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(provider->captureArea(display.frame));
}
BENCHMARK(rectangleCapture);

// This process's window covers part of another's, so the clean picture is
// rebuilt under it.
void cleanCapture(benchmark::State& state) {
    const ContentFilter filter{display, {RunningApplication::current()}, {}};
    for (auto _ : state)
        benchmark::DoNotOptimize(provider->captureDisplay(filter));
}
BENCHMARK(cleanCapture);

void windowCapture(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(provider->captureWindow(otherWindow));
}
BENCHMARK(windowCapture);

void engineDisplay(benchmark::State& state, CaptureEngine::Backend backend, bool clean) {
    engine->setBackend(backend);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            awaitWithin(engine->captureDisplay(*QGuiApplication::primaryScreen(), clean, CaptureWindowPolicy::none()),
                        awaitBound, QStringLiteral("a capture of the screen")));
}
BENCHMARK_CAPTURE(engineDisplay, rectangle, CaptureEngine::Backend::rectangle, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineDisplay, configuredClean, CaptureEngine::Backend::configured, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineDisplay, configuredNotClean, CaptureEngine::Backend::configured, false)
    ->Unit(benchmark::kMillisecond);

// The first clean capture after a screen change lists the windows again.
void engineCleanDisplayAfterScreenChange(benchmark::State& state) {
    engine->setBackend(CaptureEngine::Backend::configured);
    for (auto _ : state) {
        ScreenChanges::shared().post();
        benchmark::DoNotOptimize(
            awaitWithin(engine->captureDisplay(*QGuiApplication::primaryScreen(), true, CaptureWindowPolicy::none()),
                        awaitBound, QStringLiteral("a clean capture of the screen")));
    }
}
BENCHMARK(engineCleanDisplayAfterScreenChange)->Unit(benchmark::kMillisecond);

// The first clean capture of an engine made just before, and the one after
// it, with and without preparing the engine first (untimed, as at launch).
// Counters: each capture's mean, and the first over the later.
void engineFirstCleanCapture(benchmark::State& state, bool prepared) {
    double first = 0, later = 0;
    const auto timed = [](CaptureEngine& engine) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            awaitWithin(engine.captureDisplay(*QGuiApplication::primaryScreen(), true, CaptureWindowPolicy::none()),
                        awaitBound, QStringLiteral("a clean capture of the screen")));
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        X11CaptureProvider freshProvider;
        CaptureEngine freshEngine(freshProvider);
        if (prepared) awaitWithin(freshEngine.prepare(), awaitBound, QStringLiteral("the engine's preparation"));
        const double firstCapture = timed(freshEngine);
        later += timed(freshEngine);
        first += firstCapture;
        state.SetIterationTime(firstCapture / 1000);
    }
    state.counters["first_ms"] = first / double(state.iterations());
    state.counters["later_ms"] = later / double(state.iterations());
    state.counters["firstOverLater"] = first / later;
}
BENCHMARK_CAPTURE(engineFirstCleanCapture, unprepared, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(engineFirstCleanCapture, prepared, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void engineWindow(benchmark::State& state, bool raw) {
    for (auto _ : state)
        benchmark::DoNotOptimize(awaitWithin(engine->captureWindow(otherWindow, raw), awaitBound,
                                             QStringLiteral("a capture of the other window")));
}
BENCHMARK_CAPTURE(engineWindow, raw, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(engineWindow, framed, false)->Unit(benchmark::kMillisecond);

void run(int& argc, char** argv) {
    std::optional<PrivateDisplay> server;
    if (qEnvironmentVariableIsSet("VANTREL_BENCH_DISPLAY"))
        qputenv("DISPLAY", qgetenv("VANTREL_BENCH_DISPLAY"));
    else
        server.emplace();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    X11CaptureProvider captureProvider;
    provider = &captureProvider;
    CaptureEngine captureEngine(captureProvider);
    engine = &captureEngine;
    display = captureProvider.shareableContent({}).displays.value(0);

    OwnedProcess other;
    other.start(QCoreApplication::applicationFilePath(), {"--window", "00ff00", "500", "300", "1920", "1080"});
    // It writes its window's id once the window is mapped.
    constexpr std::chrono::seconds otherBound{30};
    if (!other.waitForReadyRead(int(std::chrono::milliseconds(otherBound).count())))
        throw BenchFailure::gaveUp(QStringLiteral("the other window's id"), otherBound);
    otherWindow = other.readLine().trimmed().toUInt();
    char* own[] = {const_cast<char*>("ff0000"), const_cast<char*>("1500"), const_cast<char*>("800"),
                   const_cast<char*>("1920"), const_cast<char*>("1080")};
    showWindow(own, false);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "--window") == 0) return showWindow(argv + 2, true);
    return benchMain("capture_provider_bench", [&] { run(argc, argv); });
}
