// Capture and paste into applications of other toolkits, started after ours
// as on a desktop, over the real accessibility bus: GTK 3 and GTK 4 demos and
// the synthetic Qt composer. The keys are pressed and the fields clicked
// through XTest (xdotool), as a user would.
#include "AnalyticsHarness.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "Xclip.h"
#include "analytics/AnalyticsEvent.h"
#include "app/AppDelegate.h"
#include "app/editing/EditorSession.h"
#include "capture/WindowTargetResolver.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/AccessibilitySwitch.h"
#include "platform/AccessibilityThread.h"
#include "platform/AtspiAccessibility.h"
#include "platform/AtspiMessages.h"
#include "platform/AtspiTree.h"
#include "platform/DefaultsStore.h"
#include "platform/DesktopFocusService.h"
#include "platform/ScreenSpace.h"
#include "platform/X11CaptureProvider.h"
#include "settings/Preferences.h"
#include "smartcapture/AXReader.h"
#include "workflow/PasteBackTarget.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include <atspi/atspi-constants.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// Ctrl+Alt+0 captures the full screen and pastes it back.
const Bindings pasteShortcut{{CaptureAction::fullPaste, {29, 0x1800, QStringLiteral("0")}}};
const QString pasteKeys = QStringLiteral("ctrl+alt+0");
const QString pasteRequested = QStringLiteral("Copied · Paste requested in ");

// What task gives, or nothing when it failed or has not ended within the
// deadline. A failure is the test's, unless failure takes its sentence.
template <typename T>
std::optional<T> answered(QCoro::Task<T> task, std::string* failure = nullptr) {
    std::optional<T> value;
    bool ended = false;
    const auto run = [&]() -> QCoro::Task<> {
        try {
            value = co_await std::move(task);
        } catch (const std::exception& error) {
            if (failure)
                *failure = error.what();
            else
                ADD_FAILURE() << error.what();
        }
        ended = true;
    };
    const QCoro::Task<> running = run();
    QTest::qWaitFor([&] { return ended; }, TestSupport::stateDeadline);
    return value;
}

bool xdotool(const QStringList& arguments) { return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0; }

// Another application in a process of its own, with what it wrote to
// standard output; killed when the test ends.
class OtherApplication {
public:
    OtherApplication(const QString& program, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("x11"));
        // Xvfb has no GPU: GTK 4 draws with cairo instead of probing GL.
        environment.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
        m_process.setProcessEnvironment(environment);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        });
        m_process.start(program, arguments);
    }
    ~OtherApplication() {
        m_process.kill();
        m_process.waitForFinished();
    }
    OtherApplication(const OtherApplication&) = delete;
    OtherApplication& operator=(const OtherApplication&) = delete;

    qint32 processID() const { return qint32(m_process.processId()); }
    bool running() const { return m_process.state() == QProcess::Running; }
    const QStringList& lines() const { return m_lines; }

private:
    QProcess m_process;
    QStringList m_lines;
};

// An editable text field of the application's active window, where it says
// it is on the screen and in its window. GTK 4 gives its place in the window
// for both; Qt's place in the window is off by the window manager's frame.
struct Field {
    AccessibleElement element;
    QRect onScreen;
    QRect inWindow;
};

std::optional<Field> textFieldOf(qint32 processID) {
    using namespace AtspiMessages;
    const ScreenSpace space = ScreenSpace::current();
    return answered(AccessibilityThread::shared().run([processID, space]() -> std::optional<Field> {
               const std::optional<AccessibleElement> window = AtspiAccessibility::focusedWindow(processID);
               if (!window) return std::nullopt;
               AtspiTree tree(processID, space);
               tree.setTimeout(1000);
               QList<AccessibleElement> pending{*window};
               for (int visited = 0; !pending.isEmpty() && visited < 2000; ++visited) {
                   const AccessibleElement element = pending.takeFirst();
                   const std::optional<QString> role = tree.role(element);
                   if (role == u"entry" || role == u"text") {
                       DBusConnection* bus = AccessibilityThread::shared().bus();
                       Question state(bus, call(element, accessibleInterface, "GetState"), 1000);
                       const auto place = [&](dbus_uint32_t coordinates) {
                           Question extents(
                               bus,
                               withInt(call(element, componentInterface, "GetExtents"), coordinates, DBUS_TYPE_UINT32),
                               1000);
                           return rectangle(extents.reply()).value_or(QRect());
                       };
                       const std::optional<quint64> set = states(state.reply());
                       const QRect onScreen = place(ATSPI_COORD_TYPE_SCREEN);
                       const QRect inWindow = place(ATSPI_COORD_TYPE_WINDOW);
                       if (set && (*set >> ATSPI_STATE_EDITABLE & 1) && !onScreen.isEmpty())
                           return Field{element, onScreen, inWindow};
                   }
                   const std::optional<int> count = tree.childCount(element);
                   if (count) pending += tree.children(element, *count).value_or(QList<AccessibleElement>());
               }
               return std::nullopt;
           }))
        .value_or(std::nullopt);
}

// Where the window is on the screen, as the X server has it.
QRect screenRectangle(quint32 window) {
    QProcess geometry;
    geometry.start(QStringLiteral("xdotool"),
                   {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)});
    geometry.waitForFinished(TestSupport::stateDeadline);
    QHash<QString, int> values;
    for (const QString& line : QString::fromLatin1(geometry.readAllStandardOutput()).split(u'\n'))
        values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
    return {values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
            values.value(QStringLiteral("HEIGHT"))};
}

// Clicks the middle of the field in its window.
bool click(const DesktopWindow& window, const Field& field) {
    const QPoint centre = field.onScreen.center();
    if (screenRectangle(window.window).contains(centre))
        return xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                        QStringLiteral("click"), QStringLiteral("1")});
    const QPoint inWindow = field.inWindow.center();
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window.window),
                    QString::number(inWindow.x()), QString::number(inWindow.y()), QStringLiteral("click"),
                    QStringLiteral("1")});
}

// Our application as a user runs it: the capture-and-paste shortcut
// registered, captures not opening the editor, accessibility switched on.
struct RunningCopy {
    RunningCopy() {
        HotkeyManager(harness.defaults, false).save(pasteShortcut);
        Preferences(harness.defaults).setAutoOpen(false);
        harness.analytics.start();
        harness.analytics.setEnabled(true);
        delegate = std::make_unique<AppDelegate>(
            AppDelegate::Services{std::make_unique<X11CaptureProvider>(), harness.defaults, true, &harness.analytics});
        delegate->shell().connectHotKeyCallbacks();
        delegate->shortcutManager().start();
        bool switched = false;
        AccessibilitySwitch::turnOn(AccessibilitySwitch::Use::pasting,
                                    [&switched](const QString&, bool) { switched = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return switched; }, TestSupport::stateDeadline));
        // It has been on the bus before the other application starts, as
        // after an earlier Capture and paste.
        EXPECT_TRUE(QTest::qWaitFor([] { return answered(DesktopFocusService().isTrusted()) == std::optional(true); },
                                    TestSupport::stateDeadline));
    }
    ~RunningCopy() { delegate->shutdown(); }

    QString status() const { return delegate->session().controls().status->text(); }
    void setStatus(const QString& text) const { delegate->session().controls().status->setText(text); }
    // The sources of the capture operations started so far.
    QStringList captureSources() const {
        QStringList sources;
        for (const AnalyticsHarness::Recorded& event : harness.withoutSessions())
            if (event.name == AnalyticsEvent(AnalyticsEvent::captureStart).rawValue())
                sources.append(event.properties.value(QStringLiteral("action_source")).toString());
        return sources;
    }

    AnalyticsHarness harness;
    std::unique_ptr<AppDelegate> delegate;
};

struct Destination {
    const char* name;
    QString program;
    QStringList arguments;
    int rounds;
    // Whether it writes a line per key it gets (the synthetic composer).
    bool reportsKeys;
};

class PasteBackInto : public testing::TestWithParam<Destination> {
protected:
    // Starts the application after ours and clicks its text field.
    void SetUp() override {
        application = std::make_unique<OtherApplication>(GetParam().program, GetParam().arguments);
        std::optional<Field> found;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                found = inFront() ? textFieldOf(application->processID()) : std::nullopt;
                return found.has_value();
            },
            TestSupport::stateDeadline))
            << "no text field of " << GetParam().name << " on the accessibility bus";
        ASSERT_TRUE(click(*focus.frontmostWindow(), *found));
        // The element that takes the focus may be the field or a part of it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                field = answered(focus.focusedElement(application->processID())).value_or(std::nullopt);
                return field && inFront() &&
                       answered(PasteBackTarget::isPasteableElement(focus, *field)).value_or(false);
            },
            TestSupport::stateDeadline))
            << "the click did not focus a text field";
    }

    bool inFront() {
        const std::optional<DesktopWindow> front = focus.frontmostWindow();
        return front && front->application.processID == application->processID();
    }

    // The clicked field has the keyboard focus in the active window, as the
    // accessibility bus and the X server tell.
    bool fieldFocused() {
        return inFront() && answered(focus.focusedElement(application->processID())) == std::optional(field);
    }

    DesktopFocusService focus;
    RunningCopy copy;
    std::unique_ptr<OtherApplication> application;
    std::optional<AccessibleElement> field;
};

// Every round's shortcut captures, pastes into the field, hands the gate
// back and leaves the field focused; the hot key is recorded as the source.
TEST_P(PasteBackInto, EveryRoundPastesIntoTheClickedFieldAndFreesTheGate) {
    for (int round = 0; round < GetParam().rounds; ++round) {
        SCOPED_TRACE(round);
        copy.setStatus({});
        ASSERT_TRUE(xdotool({QStringLiteral("key"), pasteKeys}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !copy.status().isEmpty() && !copy.delegate->operations.isBusy(); },
                                    TestSupport::stateDeadline))
            << "the capture never ended; status: " << copy.status().toStdString();
        ASSERT_TRUE(copy.status().startsWith(pasteRequested)) << copy.status().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fieldFocused(); }, TestSupport::stateDeadline));
    }
    EXPECT_EQ(copy.captureSources(), QStringList(GetParam().rounds, QStringLiteral("global_shortcut")));
    if (GetParam().reportsKeys) {
        QStringList pastes;
        for (const QString& line : application->lines())
            if (line.startsWith(u"key press V")) pastes.append(line);
        EXPECT_EQ(pastes, QStringList(GetParam().rounds, QStringLiteral("key press V Control")));
    }
    EXPECT_TRUE(application->running());
}

// Smart Capture's reader walks the application's window and finds its field,
// with the window's bounds as the target, as Smart Capture reads it.
TEST_P(PasteBackInto, SmartCaptureReadsTheTreeAfterAPaste) {
    ASSERT_TRUE(xdotool({QStringLiteral("key"), pasteKeys}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy.status().startsWith(pasteRequested); }, TestSupport::stateDeadline))
        << copy.status().toStdString();
    // The application may still be busy with the pasted image; the reader
    // gives it a fraction of a second per question, so ask until it answers.
    const X11CaptureProvider provider;
    std::optional<AXSnapshot> snapshot;
    std::string failure;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            try {
                const WindowCandidate window = WindowTargetResolver::resolveWindow(
                    provider, RunningApplication::forProcess(application->processID()), std::nullopt);
                snapshot = answered(AXReader::readWindow(window.pid, CropRect::fromQRectF(window.bounds)), &failure);
            } catch (const std::exception& error) {
                failure = error.what();
            }
            return snapshot.has_value();
        },
        TestSupport::stateDeadline))
        << "the tree was not read: " << failure;
    const bool hasField = std::any_of(snapshot->nodes.begin(), snapshot->nodes.end(),
                                      [](const AXNode& node) { return node.role == u"entry" || node.role == u"text"; });
    EXPECT_TRUE(hasField) << snapshot->nodes.size() << " nodes";
}

INSTANTIATE_TEST_SUITE_P(
    Table, PasteBackInto,
    testing::Values(Destination{"gtk3", QStringLiteral("gtk3-demo"), {QStringLiteral("--run=search_entry")}, 20, false},
                    Destination{"gtk4", QStringLiteral("gtk4-demo"), {QStringLiteral("--run=search_entry")}, 3, false},
                    Destination{"composer", QStringLiteral(COMPOSER_PROGRAM), {}, 3, true}),
    TestSupport::RowName());

// A question the bus never answers costs the paste, not the capture: the
// image stays on the clipboard, the status line says why, the gate is free.
TEST(PasteBackWithABusyThread, TheCaptureGoesOnWithoutThePaste) {
    RunningCopy copy;
    std::atomic<bool> released = false;
    const QCoro::Task<> stuck = AccessibilityThread::shared().run([&released] {
        while (!released)
            std::this_thread::yield();
    });
    copy.setStatus({});
    ASSERT_TRUE(xdotool({QStringLiteral("key"), pasteKeys}));
    const bool ended = QTest::qWaitFor([&] { return !copy.status().isEmpty() && !copy.delegate->operations.isBusy(); },
                                       TestSupport::stateDeadline);
    released = true;
    ASSERT_TRUE(ended) << "the capture waited for the accessibility thread";
    EXPECT_EQ(copy.status(), QStringLiteral("Screenshot copied. The destination did not answer in time; paste it "
                                            "manually with Ctrl+V."));
    EXPECT_TRUE(Xclip::offeredTargets().contains(QStringLiteral("image/png")));
    EXPECT_EQ(copy.captureSources(), QStringList{QStringLiteral("global_shortcut")});
}

// The rows of the timing log with this event.
int rowsNamed(const QString& log, const QString& event) {
    int count = 0;
    for (const QByteArray& line : TestSupport::fileContents(log).split('\n'))
        if (QJsonDocument::fromJson(line).object().value(QStringLiteral("event")).toString() == event) ++count;
    return count;
}

// The application as a user starts it, quit from its window's menu right
// after pasting into a GTK application: it ends within a second while the
// GTK applications go on.
TEST(QuitAfterPastingIntoGtk, EndsWithinASecond) {
    const std::shared_ptr<DefaultsStore> settings = DefaultsStore::standard();
    HotkeyManager(settings, false).save(pasteShortcut);
    Preferences(settings).setAutoOpen(false);
    settings->set(Analytics::enabledKey, false);
    bool switched = false;
    AccessibilitySwitch::turnOn(AccessibilitySwitch::Use::pasting,
                                [&switched](const QString&, bool) { switched = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return switched; }, TestSupport::stateDeadline));

    const QString log = TestSupport::newFolder(QStringLiteral("quit-")) + QStringLiteral("/metrics.jsonl");
    QProcess vantrel;
    vantrel.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--metrics"), log});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rowsNamed(log, QStringLiteral("launch")) == 1; }, TestSupport::stateDeadline));
    DesktopFocusService focus;
    // Each application in front with a field, once it has started.
    const auto frontWithField = [&](const OtherApplication& application) {
        std::optional<Field> field;
        std::optional<DesktopWindow> front;
        const bool found = QTest::qWaitFor(
            [&] {
                front = focus.frontmostWindow();
                field = front && front->application.processID == application.processID()
                            ? textFieldOf(application.processID())
                            : std::nullopt;
                return field.has_value();
            },
            TestSupport::stateDeadline);
        return found ? std::optional(std::pair(*front, *field)) : std::nullopt;
    };
    OtherApplication gtk3(QStringLiteral("gtk3-demo"), {QStringLiteral("--run=search_entry")});
    const auto first = frontWithField(gtk3);
    ASSERT_TRUE(first);
    OtherApplication gtk4(QStringLiteral("gtk4-demo"), {QStringLiteral("--run=search_entry")});
    ASSERT_TRUE(frontWithField(gtk4));
    // The user brings the GTK 3 application back to the front and clicks its field.
    ASSERT_TRUE(
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(first->first.window)}));
    ASSERT_TRUE(frontWithField(gtk3));
    ASSERT_TRUE(click(first->first, first->second));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), pasteKeys}));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return rowsNamed(log, QStringLiteral("capture")) == 1; }, TestSupport::stateDeadline))
        << "the capture stopped at the accessibility lookup";

    // The capture hid the editor window; starting the application again
    // brings it back, and its menu quits.
    QProcess again;
    again.start(
        QStringLiteral(VANTREL_PATH),
        {QStringLiteral("--metrics"), TestSupport::newFolder(QStringLiteral("again-")) + QStringLiteral("/m.jsonl")});
    ASSERT_TRUE(again.waitForFinished(TestSupport::stateDeadline));
    QStringList windows;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QProcess search;
            search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--pid"), QString::number(vantrel.processId())});
            search.waitForFinished(TestSupport::stateDeadline);
            windows = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
            return !windows.isEmpty();
        },
        TestSupport::stateDeadline));
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), windows.first()}));
    QElapsedTimer quitting;
    quitting.start();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}));
    ASSERT_TRUE(vantrel.waitForFinished(TestSupport::stateDeadline)) << "the application did not end";
    EXPECT_LT(quitting.elapsed(), 1000);
    EXPECT_EQ(vantrel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vantrel.exitCode(), 0);
    EXPECT_TRUE(gtk3.running());
    EXPECT_TRUE(gtk4.running());
}

} // namespace
