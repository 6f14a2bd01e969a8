// Smart Capture on the live Xvfb display with openbox: the Settings switch
// against the X server's real key grabs, a whole Smart Capture of the
// fixture application driven by XTest (xdotool) as a user would (the hot
// key, a drag on the frozen window, Return or Cancel), the first Smart
// Capture of gtk4-demo right after its window maps, the first freeze of a
// window whose top level a child covers (xterm, and one of our own making)
// drawn while our main thread is busy, and the verification runs.
#include "AccessibilityOn.h"
#include "AwaitTask.h"
#include "DelegateFixture.h"
#include "OtherClient.h"
#include "Programs.h"
#include "TargetApplication.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "Xclip.h"
#include "app/checks/ApplicationChecks.h"
#include "canvas/CanvasView.h"
#include "cropcanvas/CropCanvas.h"
#include "document/CaptureDocument.h"
#include "document/ImageBudget.h"
#include "hotkeys/KeyCodes.h"
#include "platform/AccessibilityThread.h"
#include "platform/ScreenSpace.h"
#include "platform/X11CaptureProvider.h"
#include "smartcapture/AXReader.h"
#include "smartcapture/SpikeCapture.h"
#include "smartcapture/SpikeError.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <optional>

#include <signal.h>

namespace {

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// Control, Option and Shift with the "9" key.
const Shortcut smartShortcut{25, Shortcut::control | Shortcut::option | Shortcut::shift, QStringLiteral("9")};

using TestSupport::xdotool;

// Whether another client finds the shortcut's key taken.
bool grabbedElsewhere(const Shortcut& shortcut) {
    OtherClient other;
    return other.grab(*KeyCodes::xKeycode(shortcut.keyCode), KeyCodes::xModifiers(shortcut.modifiers)) != 0;
}

// The fixture application, a window of its own process.
class FixtureApplication {
public:
    FixtureApplication() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(FIXTURE_PROGRAM), {QStringLiteral("--size"), QStringLiteral("600x460")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_process.canReadLine(); }, TestSupport::stateDeadline))
            << "the fixture did not start";
        windowID = QString::fromUtf8(m_process.readLine()).split(QLatin1Char(' ')).value(1).toUInt();
    }
    ~FixtureApplication() {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool inFront() {
        return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(windowID)}) &&
               QTest::qWaitFor([&] { return X11TestWindows::activeWindow() == QString::number(windowID); },
                               TestSupport::stateDeadline);
    }

    quint32 windowID = 0;

private:
    QProcess m_process;
};

// The application over the X server, its hot keys grabbed for real.
struct SmartDesk : DelegateFixture {
    SmartDesk() : DelegateFixture(true, std::make_unique<X11CaptureProvider>()) {
        delegate->shell().buildMenus();
        delegate->session().buildEditorWindow();
        delegate->shell().connectHotKeyCallbacks();
        delegate->shell().applySmartCaptureSetting();
        delegate->shortcutManager().start();
        Bindings bindings = HotkeyManager::defaultBindings();
        bindings[CaptureAction::smart] = smartShortcut;
        delegate->shortcutManager().save(bindings);
    }
    ~SmartDesk() {
        if (delegate->smartCapture().controller()) delegate->smartCapture().controller()->cancelCapture();
        delegate->shortcutManager().stop();
    }
    // The Smart Capture window once it shows, frozen and in front.
    SmartCaptureController* pressHotKey() {
        if (!xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+9")})) return nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                return delegate->smartCapture().controller() &&
                       delegate->smartCapture().controller()->window()->isActiveWindow();
            },
            TestSupport::stateDeadline);
        return shown ? delegate->smartCapture().controller() : nullptr;
    }
    // The global pixel of an image point on the canvas, rounded towards inside
    // the pixel so the drag lands on it exactly.
    static QPoint onScreen(const CropCanvas& canvas, QPointF imagePoint, bool roundUp) {
        const QPointF view = canvas.viewRect({imagePoint.x(), imagePoint.y(), 0, 0}).topLeft();
        const QPointF global = QPointF(canvas.mapToGlobal(QPoint(0, 0))) + view;
        return roundUp ? QPoint(int(std::ceil(global.x())), int(std::ceil(global.y())))
                       : QPoint(int(std::floor(global.x())), int(std::floor(global.y())));
    }
};

TEST(SmartCaptureX11, TheSwitchShowsItsItemsAndGrabsOnlyItsKey) {
    SmartDesk desk;
    AppDelegate& delegate = *desk.delegate;
    QMenu* file = delegate.shell().mainMenu(QStringLiteral("File"));
    ASSERT_NE(file, nullptr);
    QAction* item = delegate.shell().captureItem(CaptureAction::smart);
    ASSERT_TRUE(file->actions().contains(item));
    ASSERT_TRUE(delegate.shell().statusMenu()->actions().contains(item));
    EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(grabbedElsewhere(smartShortcut)) << "the switch is off: its key stays free";
    for (const auto& [action, shortcut] : HotkeyManager::defaultBindings())
        EXPECT_TRUE(grabbedElsewhere(shortcut)) << action.rawValue();

    delegate.shell().showSettings();
    delegate.preferences().setExperimentalSmartCapture(true);
    delegate.shell().settingsController()->onExperimentalChange();
    EXPECT_TRUE(item->isVisible());
    EXPECT_TRUE(grabbedElsewhere(smartShortcut));
    for (const auto& [action, shortcut] : HotkeyManager::defaultBindings())
        EXPECT_TRUE(grabbedElsewhere(shortcut)) << action.rawValue();

    delegate.preferences().setExperimentalSmartCapture(false);
    delegate.shell().settingsController()->onExperimentalChange();
    EXPECT_FALSE(item->isVisible());
    EXPECT_FALSE(grabbedElsewhere(smartShortcut));
    EXPECT_EQ(delegate.shortcutManager().bindings().at(CaptureAction::smart), smartShortcut) << "the binding stays";
    delegate.shell().settingsController()->close();
}

TEST(SmartCaptureX11, ADragAndReturnCopyTheChosenPixelsAndKeepTheWholeWindow) {
    FixtureApplication fixture;
    SmartDesk desk;
    AppDelegate& delegate = *desk.delegate;
    delegate.preferences().setExperimentalSmartCapture(true);
    delegate.preferences().setCaptureOutput(CaptureOutput::clipboard);
    delegate.preferences().setAutoOpen(false);
    delegate.shell().applySmartCaptureSetting();
    ASSERT_TRUE(fixture.inFront());

    SmartCaptureController* controller = desk.pressHotKey();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->frozenSource()->id, fixture.windowID);
    CropCanvas& canvas = *controller->canvas();
    const QImage frozen = canvas.image();
    ASSERT_GE(frozen.width(), 300);
    ASSERT_GT(canvas.imageRect().width(), frozen.width()) << "drawn enlarged, so each pixel is reachable";

    const QRect chosen(50, 60, 200, 100);
    const QPoint from = SmartDesk::onScreen(canvas, chosen.topLeft(), true);
    const QPoint to = SmartDesk::onScreen(canvas, QPointF(chosen.right() + 1, chosen.bottom() + 1), false);
    ASSERT_TRUE(xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1",
                         "mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !canvas.dragging() && canvas.selection.manual; }, TestSupport::stateDeadline));
    // A drag that ends over no proposal keeps the exact drag.
    controller->exact();
    ASSERT_EQ(canvas.selection.selected, CropRect::fromQRectF(QRectF(chosen)));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.isBusy(); }, TestSupport::stateDeadline));

    const QImage copied = ImageBudget::decodeImage(Xclip::run({"-selection", "clipboard", "-t", "image/png", "-o"}));
    ASSERT_EQ(copied.size(), QSize(200, 100));
    EXPECT_EQ(copied.convertToFormat(QImage::Format_ARGB32), frozen.copy(chosen).convertToFormat(QImage::Format_ARGB32))
        << "exactly those pixels of the window";
    const std::shared_ptr<CaptureDocument> document = delegate.session().canvas()->document();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->originalImage().size(), frozen.size());
    EXPECT_EQ(document->image().size(), QSize(200, 100));
    EXPECT_TRUE(document->resetCrop());
    EXPECT_EQ(document->image().size(), frozen.size());
    EXPECT_TRUE(desk.events().contains(QStringLiteral("capture:request_start")));
    EXPECT_TRUE(desk.events().contains(QStringLiteral("capture:request_end")));
}

TEST(SmartCaptureX11, CancelRecordsTheCancellationAndFreesTheGateAtOnce) {
    FixtureApplication fixture;
    SmartDesk desk;
    AppDelegate& delegate = *desk.delegate;
    delegate.preferences().setExperimentalSmartCapture(true);
    delegate.shell().applySmartCaptureSetting();
    ASSERT_TRUE(fixture.inFront());
    SmartCaptureController* controller = desk.pressHotKey();
    ASSERT_NE(controller, nullptr);
    auto* cancel = controller->window()->findChild<QPushButton*>(QStringLiteral("smartCaptureCancel"));
    ASSERT_NE(cancel, nullptr);
    const QPoint centre = cancel->mapToGlobal(cancel->rect().center());
    ASSERT_TRUE(xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.smartCapture().controller(); }, TestSupport::stateDeadline));
    EXPECT_FALSE(delegate.isBusy());
    ASSERT_EQ(desk.events().count(QStringLiteral("capture:request_cancel")), 1);
    for (const auto& event : desk.harness.withoutSessions())
        if (event.name == u"capture:request_cancel")
            EXPECT_EQ(event.properties.value(QStringLiteral("operation_outcome")),
                      QStringLiteral("selection_cancelled"));
    EXPECT_FALSE(controller == delegate.smartCapture().controller());
}

// The Smart Capture window alone, over a fake of a window whose tree the
// desktop keeps closed, so the window offers to turn accessibility on: on
// the test's own session bus.
struct WindowWithoutAccessibility {
    WindowWithoutAccessibility() { controller.start({7, 7, QStringLiteral("Plain"), CropRect{200, 150, 800, 500}}); }
    SmartCaptureController::Services services() {
        SmartCaptureController::Services services =
            SmartCaptureController::Services::system(provider, workers, AccessibilityThread::shared());
        services.readTree = [](const QObject*, WindowSource, AXReader::Progress) -> QCoro::Task<AXSnapshot> {
            throw AXReader::AccessibilityOff();
        };
        services.freeze = [](WindowSource) -> QCoro::Task<QImage> {
            QImage frozen(800, 500, QImage::Format_ARGB32_Premultiplied);
            frozen.fill(Qt::white);
            co_return frozen;
        };
        services.checkUnmoved = [](WindowSource) -> QCoro::Task<> { co_return; };
        return services;
    }

    X11CaptureProvider provider;
    QThreadPool workers;
    bool cancelled = false;
    SmartCaptureController controller{services(),
                                      [this](std::optional<SmartCaptureResult> result) { cancelled = !result; }};
};

TEST(SmartCaptureX11, AfterEnableAccessibilityTheKeysStillReachTheCanvas) {
    WindowWithoutAccessibility open;
    SmartCaptureController& controller = open.controller;
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.window()->isActiveWindow(); }, TestSupport::stateDeadline));
    CropCanvas& canvas = *controller.canvas();
    // Two nested proposals under a click, so Tab has somewhere to go.
    const QList<CropCandidate> nested{{"1", "AXButton", "Accessibility", {100, 100, 80, 30}, 2},
                                      {"2", "AXGroup", "Accessibility", {50, 50, 300, 200}, 1}};
    canvas.setCandidates(nested);
    canvas.selection.select(nested, true, {120, 110, 0, 0});
    ASSERT_EQ(canvas.selection.index, 0);

    QPushButton* access = controller.access();
    ASSERT_TRUE(access->isVisible());
    const QPoint centre = access->mapToGlobal(access->rect().center());
    ASSERT_TRUE(xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    const QString before = controller.status()->text();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.status()->text() != before; }, TestSupport::stateDeadline));
    EXPECT_TRUE(controller.status()->text().contains(u"Smart Capture")) << controller.status()->text().toStdString();
    EXPECT_FALSE(controller.status()->text().contains(u"paste")) << controller.status()->text().toStdString();

    ASSERT_TRUE(xdotool({"key", "Tab"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.selection.index == 1; }, TestSupport::stateDeadline))
        << "Tab steps to the next proposal";
    ASSERT_TRUE(xdotool({"key", "m"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas.selection.index; }, TestSupport::stateDeadline))
        << "M keeps the exact drag";
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isFinished(); }, TestSupport::stateDeadline));
    EXPECT_TRUE(open.cancelled);
}

// The verification run's Smart Capture of an application is admitted by the
// capture road as every capture is: while another capture holds the gate it
// is refused and recorded as every refused capture is, and the run fails
// saying so.
TEST(SmartCaptureX11, TheVerificationRunIsRefusedWhileAnotherCaptureRuns) {
    FixtureApplication fixture;
    DelegateFixture desk(false, std::make_unique<X11CaptureProvider>());
    AppDelegate& delegate = *desk.delegate;
    const std::optional<QUuid> other = delegate.operations.begin();
    ASSERT_TRUE(other);
    try {
        TestSupport::awaitTask(SelfTests::verifySmartCaptureLive(delegate, QStringLiteral("vantrel-smart-fixture")));
        ADD_FAILURE() << "the verification ran while another capture held the gate";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), SelfTests::smartCaptureRefusedMessage);
    }
    EXPECT_TRUE(delegate.operations.isCurrent(*other));
    EXPECT_FALSE(delegate.smartCapture().controller());
    ASSERT_EQ(desk.events(), QStringList{AnalyticsEvent(AnalyticsEvent::captureReject).rawValue()});
    const auto refusal = desk.harness.withoutSessions().first().properties;
    EXPECT_EQ(refusal.value(QStringLiteral("capture_mode")), QStringLiteral("window"));
    EXPECT_EQ(refusal.value(QStringLiteral("action_source")), QStringLiteral("app_command"));
}

// The provider over the X server, counting its reads of single windows.
class CountingProvider : public X11CaptureProvider {
public:
    QImage captureWindow(quint32 windowID) const override {
        QImage image = X11CaptureProvider::captureWindow(windowID);
        ++windowReads;
        return image;
    }

    mutable std::atomic<int> windowReads = 0;
};

// The share of pixels in which two images of one size agree.
double sameShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 0;
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    qint64 same = 0;
    for (int y = 0; y < first.height(); ++y) {
        const auto* one = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        const auto* other = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        for (int x = 0; x < first.width(); ++x)
            same += (one[x] & RGB_MASK) == (other[x] & RGB_MASK);
    }
    return double(same) / (qint64(first.width()) * first.height());
}

// What lies beneath a window as it maps, and for how long.
struct Beneath {
    virtual ~Beneath() = default;
};

// The desktop's background painted in one colour, black again afterwards.
struct PaintedRoot : Beneath {
    explicit PaintedRoot(const QColor& colour) {
        EXPECT_TRUE(TestSupport::runProgram(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), colour.name()}));
    }
    ~PaintedRoot() override {
        EXPECT_TRUE(
            TestSupport::runProgram(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("black")}));
    }
};

// A managed window of this process over the whole screen.
struct OurWindow : Beneath {
    explicit OurWindow(const QColor& colour) {
        QPalette palette;
        palette.setColor(QPalette::Window, colour);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::stateDeadline));
    }
    QWidget window;
};

// A window of another application over the whole screen.
struct AnotherApplication : Beneath {
    explicit AnotherApplication(const QColor& colour)
        : window(colour, QGuiApplication::primaryScreen()->geometry().adjusted(0, 40, 0, 0)) {}
    X11TestWindows::TestWindow window;
};

struct JustMappedRow {
    const char* name;
    std::function<std::unique_ptr<Beneath>(const QColor&)> beneath;
    // Whether our main thread is busy while the window is made and mapped,
    // so that it learns of the window only once it is on the screen.
    bool busyAsItMaps = false;
};

class FirstSmartCaptureOfAWindowJustMapped : public testing::TestWithParam<JustMappedRow> {};

// The Smart Capture of a GTK 4 window the moment it maps, before its
// application has drawn it or put it on the accessibility bus (a second
// later on an idle machine, more on a busy one), with what a desktop has
// beneath it. The application is stopped as its window maps and goes on
// only once the freeze has read the window, so the window is undrawn then
// however fast the machine; our main thread is free meanwhile, as it mostly
// is, or busy, so that it learns of the window only once it is mapped. The
// freeze waits for the window's first drawing, whatever lay beneath, and
// reads its tree once there, so the first Smart Capture shows the window as
// drawn and proposes its rectangles and elements as any later one does.
TEST_P(FirstSmartCaptureOfAWindowJustMapped, FreezesTheWindowAsDrawnAndProposesItsElements) {
    ASSERT_TRUE(switchAccessibilityOn());
    const QColor underneath(0xb0, 0x3a, 0x8e);
    const std::unique_ptr<Beneath> beneath = GetParam().beneath(underneath);
    ASSERT_FALSE(testing::Test::HasFailure());
    // The provider follows the windows from before the application starts,
    // as the application's own does.
    CountingProvider provider;
    X11TestWindows::StopAtMap stopper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Xvfb has no GPU: GTK 4 draws with cairo instead of probing GL.
    environment.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
    const TargetApplication demo(QStringLiteral("gtk4-demo"), {}, environment);
    stopper.stopOnMap(demo.processID());
    // Busy, we learn of the window as the thread stopping it ends.
    if (GetParam().busyAsItMaps) stopper.wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopper.stopped() != 0; }, TestSupport::stateDeadline))
        << "gtk4-demo's window never mapped";
    const quint32 mapped = stopper.stopped();
    const auto goOn = qScopeGuard([&] { ::kill(demo.processID(), SIGCONT); });

    QThreadPool workers;
    std::optional<WindowSource> source;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const WindowSource& window : SpikeCapture::windows(provider, ScreenSpace::current()))
                if (window.id == mapped) source = window;
            return source.has_value();
        },
        TestSupport::stateDeadline))
        << "gtk4-demo's window never showed";

    SmartCaptureController controller(
        SmartCaptureController::Services::system(provider, workers, AccessibilityThread::shared()),
        [](std::optional<SmartCaptureResult>) {});
    controller.start(*source);
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider.windowReads > 0; }, TestSupport::stateDeadline))
        << "the freeze never read the window";
    ::kill(demo.processID(), SIGCONT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.window()->isVisible() && !controller.readingTree(); },
                                TestSupport::stateDeadline))
        << controller.status()->text().toStdString();

    // The window as drawn once it has settled.
    const QImage frozen = controller.canvas()->image();
    QImage drawn;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            drawn = provider.captureWindow(mapped);
            return sameShare(frozen, drawn) > 0.8;
        },
        TestSupport::stateDeadline))
        << "the frozen picture is not the window: " << sameShare(frozen, drawn) * 100 << "% of it agrees, and "
        << sameShare(frozen, TestSupport::solidImage(frozen.width(), frozen.height(), underneath)) * 100
        << "% is what lay beneath";
    const QList<CropCandidate>& candidates = controller.canvas()->candidates();
    const auto count = [&](const std::function<bool(const CropCandidate&)>& which) {
        return std::count_if(candidates.cbegin(), candidates.cend(), which);
    };
    EXPECT_GE(count([](const CropCandidate& c) { return c.role == QLatin1String("list item"); }), 12)
        << "the demo list's rows are not proposed; the status line says: " << controller.status()->text().toStdString();
    EXPECT_GE(count([](const CropCandidate& c) { return c.source != QLatin1String("Accessibility"); }), 1)
        << "nothing proposed from the frozen pixels";
    controller.cancelCapture();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FirstSmartCaptureOfAWindowJustMapped,
    testing::Values(JustMappedRow{"over_a_black_root", [](const QColor&) { return std::make_unique<Beneath>(); }},
                    JustMappedRow{"over_a_painted_root",
                                  [](const QColor& colour) { return std::make_unique<PaintedRoot>(colour); }},
                    JustMappedRow{"over_one_of_our_windows",
                                  [](const QColor& colour) { return std::make_unique<OurWindow>(colour); }},
                    JustMappedRow{"over_another_application",
                                  [](const QColor& colour) { return std::make_unique<AnotherApplication>(colour); }},
                    JustMappedRow{"over_a_painted_root_while_we_are_busy",
                                  [](const QColor& colour) { return std::make_unique<PaintedRoot>(colour); }, true}),
    TestSupport::RowName());

// The share of an image's pixels that are dark: ink, not a background.
double darkShare(const QImage& image) {
    if (image.isNull()) return 0;
    qint64 dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 96;
    return double(dark) / (qint64(image.width()) * image.height());
}

// A program started while our main thread is busy, whose window maps and
// draws before that thread runs its event loop again.
struct BusyStart {
    virtual ~BusyStart() = default;
    // The window, once the program has drawn it; 0 when it did not. Blocks
    // the main thread without running its event loop.
    virtual quint32 drawnWindow(const X11CaptureProvider& provider) = 0;
};

// xterm, whose top level its terminal window covers wholly, writing many
// lines of dark cells (spaces in reverse video) on a light ground at once.
struct Xterm : BusyStart {
    Xterm()
        : terminal(QStringLiteral("xterm"),
                   {"-geometry", "80x24+300+200", "-bg", "#f4f0e0", "-fg", "#102030", "-e", "sh", "-c",
                    "printf '\\033[7m%1200s' ''; exec cat"},
                   QProcessEnvironment::systemEnvironment()) {}
    quint32 drawnWindow(const X11CaptureProvider& provider) override {
        const QDeadlineTimer deadline(TestSupport::stateDeadline);
        quint32 window = 0;
        while (!deadline.hasExpired()) {
            if (!window) window = X11TestWindows::windowsOf(terminal.processID()).value(0).toUInt();
            try {
                if (window && darkShare(provider.captureWindow(window)) > 0.05) return window;
            } catch (const LabError&) {
                // Not on the screen yet.
            }
        }
        return 0;
    }
    TargetApplication terminal;
};

// A window of our own making built alike, whose child draws stripes.
struct CoveredWindow : BusyStart {
    explicit CoveredWindow(X11TestWindows::DrawingWindow::Mode mode) : window(mode, {300, 200, 640, 400}) {}
    quint32 drawnWindow(const X11CaptureProvider&) override { return window.drawn() ? window.id() : 0; }
    X11TestWindows::DrawingWindow window;
};

struct BusyRow {
    const char* name;
    std::function<std::unique_ptr<BusyStart>()> start;
};

class FirstFreezeOfAWindowDrawnWhileWeAreBusy : public testing::TestWithParam<BusyRow> {};

// A program whose top level a child window covers wholly maps and draws
// while our main thread is busy, so that every report of its drawing was
// sent among those of its map before that thread could look; or it shows a
// small window of its own as it draws, so that its drawing comes right after
// a change of the windows. The first freeze of it shows it as drawn at once,
// over a painted desktop that an undrawn window would show instead.
TEST_P(FirstFreezeOfAWindowDrawnWhileWeAreBusy, FreezesItAsDrawn) {
    const PaintedRoot beneath(QColor(0xe8, 0xc8, 0x50));
    // The provider follows the windows from before the program starts, as
    // the application's own does.
    CountingProvider provider;
    const std::unique_ptr<BusyStart> program = GetParam().start();
    const quint32 drawn = program->drawnWindow(provider);
    ASSERT_NE(drawn, 0u) << "the program never drew its window";
    std::optional<WindowSource> source;
    for (const WindowSource& window : SpikeCapture::windows(provider, ScreenSpace::current()))
        if (window.id == drawn) source = window;
    ASSERT_TRUE(source) << "the window is not offered";

    QThreadPool workers;
    QImage frozen;
    try {
        frozen = TestSupport::awaitTask(SpikeCapture::capture(provider, workers, ScreenSpace::current(), *source));
    } catch (const SpikeError& error) {
        FAIL() << "refused: " << error.message().toStdString();
    }
    const QImage now = provider.captureWindow(drawn);
    EXPECT_GT(sameShare(frozen, now), 0.95) << "the frozen picture is not the window as drawn";
    EXPECT_GT(darkShare(frozen), 0.05) << "the frozen window shows none of its drawing";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FirstFreezeOfAWindowDrawnWhileWeAreBusy,
    testing::Values(
        BusyRow{"xterm", [] { return std::make_unique<Xterm>(); }},
        BusyRow{"covered_window",
                [] { return std::make_unique<CoveredWindow>(X11TestWindows::DrawingWindow::Mode::covered); }},
        BusyRow{"covered_window_showing_another_as_it_draws",
                [] { return std::make_unique<CoveredWindow>(X11TestWindows::DrawingWindow::Mode::popping); }}),
    TestSupport::RowName());

struct VerifyRow {
    const char* name;
    QStringList arguments;
    int exitCode;
    QStringList output;
    QString error;
    // Run without a D-Bus session, so without an accessibility bus.
    bool withoutSessionBus = false;
};

class SmartCaptureVerifyRun : public testing::TestWithParam<VerifyRow> {};

// The verification runs of the program itself, against the test image in its
// editor or against the fixture application's window.
TEST_P(SmartCaptureVerifyRun, PrintsItsLinesAndEnds) {
    const VerifyRow& row = GetParam();
    FixtureApplication fixture;
    QProcess run;
    if (row.withoutSessionBus) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        run.setProcessEnvironment(environment);
    }
    run.start(QStringLiteral(VANTREL_PATH), row.arguments);
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString error = QString::fromUtf8(run.readAllStandardError());
    EXPECT_EQ(run.exitCode(), row.exitCode) << error.toStdString();
    QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), row.output.size()) << lines.join(u'|').toStdString();
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(row.output[i])).match(lines[i]).hasMatch())
            << lines[i].toStdString();
    if (!row.error.isEmpty()) EXPECT_TRUE(error.endsWith(row.error + u'\n')) << error.toStdString();
}

const QString candidatesLine =
    QStringLiteral("SMART_CAPTURE_CANDIDATES: [1-9][0-9]*; screenshot remains in memory; clipboard sink is isolated");
const QString liveLine = QStringLiteral(
    "SMART_CAPTURE_LIVE: automatic active window, candidates, exact correction, output and original recovery passed");

INSTANTIATE_TEST_SUITE_P(
    Rows, SmartCaptureVerifyRun,
    testing::Values(
        VerifyRow{"test_image",
                  {"--smart-capture-live-verify"},
                  0,
                  {candidatesLine, liveLine, "SMART_CAPTURE_LIVE_PASSED"},
                  {}},
        VerifyRow{"fixture_application",
                  {"--smart-capture-target-verify", "vantrel-smart-fixture"},
                  0,
                  {candidatesLine, liveLine, "SMART_CAPTURE_LIVE_PASSED"},
                  {}},
        // Without the bus the proposals come from the pixels alone.
        VerifyRow{"test_image_without_an_accessibility_bus",
                  {"--smart-capture-live-verify"},
                  0,
                  {candidatesLine, liveLine, "SMART_CAPTURE_LIVE_PASSED"},
                  {},
                  true},
        VerifyRow{"no_such_application",
                  {"--smart-capture-target-verify", "no.such.app"},
                  1,
                  {},
                  "SMART_CAPTURE_LIVE_FAILED: message(\"Requested test app is unavailable or restricted.\")"},
        VerifyRow{"restricted_application",
                  {"--smart-capture-target-verify", "com.OpenAI.Codex"},
                  1,
                  {},
                  "SMART_CAPTURE_LIVE_FAILED: message(\"Requested test app is unavailable or restricted.\")"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
