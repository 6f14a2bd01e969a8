// Capture and paste into applications of other toolkits, started after ours
// as on a desktop, over the real accessibility bus: GTK 3 and GTK 4 demos and
// the synthetic Qt composer. The keys are pressed and the fields clicked
// through XTest (xdotool), as a user would.
#include "AnalyticsHarness.h"
#include "DelayedBus.h"
#include "Programs.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "Xclip.h"
#include "analytics/AnalyticsEvent.h"
#include "app/AppDelegate.h"
#include "app/editing/EditorSession.h"
#include "capture/AreaSelectionSession.h"
#include "capture/SelectionWindow.h"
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
#include "platform/XcbConnection.h"
#include "settings/Preferences.h"
#include "smartcapture/AXReader.h"
#include "workflow/PasteBackTarget.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include <atspi/atspi-constants.h>

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <thread>

namespace {

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// Ctrl+Alt+0 captures the full screen and pastes it back, Ctrl+Alt+9 an area.
const Bindings pasteShortcut{{CaptureAction::fullPaste, {29, 0x1800, QStringLiteral("0")}},
                             {CaptureAction::areaPaste, {25, 0x1800, QStringLiteral("9")}}};
const QString pasteKeys = QStringLiteral("ctrl+alt+0");
const QString areaPasteKeys = QStringLiteral("ctrl+alt+9");
const QString pasteRequested = QStringLiteral("Copied · Paste requested in ");
const QString destinationChanged =
    QStringLiteral("Screenshot copied. The destination changed or could not be restored; paste manually with Ctrl+V.");

// What task gives, or nothing when it failed or did not end within the
// deadline, which is the test's failure. A failure of the task is the
// test's too, unless failure takes its sentence. The task's coroutine holds
// what it writes, so one that ends after the deadline writes nothing of ours.
template <typename T>
std::optional<T> answered(QCoro::Task<T> task, std::string* failure = nullptr) {
    struct Outcome {
        std::optional<T> value;
        std::optional<std::string> error;
        bool ended = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    const QCoro::Task<> running = [](QCoro::Task<T> task, std::shared_ptr<Outcome> outcome) -> QCoro::Task<> {
        try {
            outcome->value = co_await std::move(task);
        } catch (const std::exception& error) {
            outcome->error = error.what();
        }
        outcome->ended = true;
    }(std::move(task), outcome);
    if (!QTest::qWaitFor([&] { return outcome->ended; }, TestSupport::stateDeadline)) {
        ADD_FAILURE() << "the accessibility question did not end within the deadline";
        return std::nullopt;
    }
    if (outcome->error) {
        if (failure)
            *failure = *outcome->error;
        else
            ADD_FAILURE() << *outcome->error;
    }
    return outcome->value;
}

using TestSupport::xdotool;

// xdotool while our event loop goes on: the application under test runs on
// this thread and must see the keys while they are down.
bool xdotoolMeanwhile(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, TestSupport::stateDeadline)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The shortcut pressed as a person presses it: its keys down, 300 ms, up.
bool holdShortcut(const QString& keys) {
    return xdotoolMeanwhile({QStringLiteral("keydown"), keys, QStringLiteral("sleep"), QStringLiteral("0.3"),
                             QStringLiteral("keyup"), keys});
}

// How the shortcut's keys go down and up.
enum class Press {
    // All down, 300 ms, all up.
    held,
    // All down, a second, all up: a slow hand.
    heldLong,
    // All down, 300 ms, the modifiers up, and the last key 300 ms later:
    // until it is up, its grab takes every key.
    lastKeyLast,
    // All down and up at once, as a quick hand or xdotool's key does.
    chord,
    // Down one after another 30 ms apart, the last one tapped, all up at once:
    // a fast typist.
    typist,
};

bool pressShortcut(const QString& keys, Press press) {
    switch (press) {
    case Press::held:
        return holdShortcut(keys);
    case Press::heldLong:
        return xdotoolMeanwhile({QStringLiteral("keydown"), keys, QStringLiteral("sleep"), QStringLiteral("1"),
                                 QStringLiteral("keyup"), keys});
    case Press::chord:
        return xdotoolMeanwhile({QStringLiteral("key"), keys});
    case Press::lastKeyLast: {
        QStringList modifiers = keys.split(u'+');
        const QString last = modifiers.takeLast();
        return xdotoolMeanwhile({QStringLiteral("keydown"), keys, QStringLiteral("sleep"), QStringLiteral("0.3"),
                                 QStringLiteral("keyup"), modifiers.join(u'+'), QStringLiteral("sleep"),
                                 QStringLiteral("0.3"), QStringLiteral("keyup"), last});
    }
    case Press::typist:
        break;
    }
    QStringList arguments;
    const QStringList each = keys.split(u'+');
    for (const QString& key : each)
        arguments << QStringLiteral("keydown") << key << QStringLiteral("sleep") << QStringLiteral("0.03");
    for (auto key = each.crbegin(); key != each.crend(); ++key)
        arguments << QStringLiteral("keyup") << *key;
    return xdotoolMeanwhile(arguments);
}

// Drags out an area of 300 by 200 pixels on the selection overlay.
bool dragArea() {
    return xdotoolMeanwhile({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100"),
                             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                             QStringLiteral("250"), QStringLiteral("200"), QStringLiteral("mousemove"),
                             QStringLiteral("400"), QStringLiteral("300"), QStringLiteral("mouseup"),
                             QStringLiteral("1")});
}

// Another application in a process of its own, with what it wrote to
// standard output; killed when the test ends.
class OtherApplication {
public:
    OtherApplication(const QString& program, const QStringList& arguments,
                     const QStringList& variables = QStringList()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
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
    void write(const QByteArray& line) { m_process.write(line + '\n'); }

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
    return answered(AccessibilityThread::shared().run(
                        nullptr,
                        [processID, space]() -> std::optional<Field> {
                            const std::optional<AccessibleElement> window =
                                AtspiAccessibility::focusedWindow(processID);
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
                                        Question extents(bus,
                                                         withInt(call(element, componentInterface, "GetExtents"),
                                                                 coordinates, DBUS_TYPE_UINT32),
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
                                if (count)
                                    pending += tree.children(element, *count).value_or(QList<AccessibleElement>());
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

// The accessibility bus's address, as its launcher tells it on the session
// bus, which starts it.
QByteArray accessibilityBusAddress() {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, TestSupport::stateDeadline);
    return reply.arguments().value(0).toString().toUtf8();
}

// The accessibility bus's address on the root window while this lives, as
// the desktop's bus launcher publishes it at login: Qt 5 applications find
// the bus there at once (asking the session bus, they race their own start
// and may never show up on it).
class BusAddressOnRoot {
public:
    BusAddressOnRoot() {
        const QByteArray address = accessibilityBusAddress();
        EXPECT_FALSE(address.isEmpty()) << "the session has no accessibility bus";
        xcb_change_property(m_x.get(), XCB_PROP_MODE_REPLACE, m_x.root(), m_x.atom("AT_SPI_BUS"), XCB_ATOM_STRING, 8,
                            quint32(address.size()), address.constData());
        xcb_flush(m_x.get());
    }
    ~BusAddressOnRoot() {
        xcb_delete_property(m_x.get(), m_x.root(), m_x.atom("AT_SPI_BUS"));
        xcb_flush(m_x.get());
    }
    BusAddressOnRoot(const BusAddressOnRoot&) = delete;
    BusAddressOnRoot& operator=(const BusAddressOnRoot&) = delete;

private:
    XcbConnection m_x;
};

// The desktop's accessibility switch, as "Enable Accessibility…" or the
// desktop's settings set it; the accessibility bus runs from then on.
bool setAccessibility(bool enabled) {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"))
            << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(enabled)),
        QDBus::Block, TestSupport::stateDeadline);
    return reply.type() == QDBusMessage::ReplyMessage;
}

enum class Accessibility { on, off };

// Our application as a user runs it: the capture-and-paste shortcut
// registered, captures not opening the editor, accessibility switched on,
// or off as on a desktop until the user turns it on.
struct RunningCopy {
    explicit RunningCopy(Accessibility accessibility = Accessibility::on) {
        HotkeyManager(harness.defaults, false).save(pasteShortcut);
        Preferences(harness.defaults).setAutoOpen(false);
        harness.analytics.start();
        harness.analytics.setEnabled(true);
        delegate =
            std::make_unique<AppDelegate>(AppDelegate::Services{.provider = std::make_unique<X11CaptureProvider>(),
                                                                .defaults = harness.defaults,
                                                                .registerGlobally = true,
                                                                .analytics = &harness.analytics});
        delegate->shell().connectHotKeyCallbacks();
        delegate->shortcutManager().start();
        if (accessibility == Accessibility::off) {
            EXPECT_TRUE(setAccessibility(false));
            return;
        }
        bool switched = false;
        AccessibilitySwitch::turnOn(AccessibilityThread::shared(), AccessibilitySwitch::Use::pasting,
                                    [&switched](const QString&, bool) { switched = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return switched; }, TestSupport::stateDeadline));
        // It has been on the bus before the other application starts, as
        // after an earlier Capture and paste.
        busAddress = std::make_unique<BusAddressOnRoot>();
        std::string unanswered;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return answered(DesktopFocusService(AccessibilityThread::shared()).isTrusted(nullptr), &unanswered) ==
                       std::optional(true);
            },
            TestSupport::stateDeadline))
            << unanswered;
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
    std::unique_ptr<BusAddressOnRoot> busAddress;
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
                field = answered(focus.focusedElement(nullptr, application->processID())).value_or(std::nullopt);
                return field && inFront() &&
                       answered(PasteBackTarget::isPasteableElement(focus, nullptr, *field)).value_or(false);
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
        return inFront() && answered(focus.focusedElement(nullptr, application->processID())) == std::optional(field);
    }

    DesktopFocusService focus{AccessibilityThread::shared()};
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
                snapshot = answered(AXReader::readWindow(AccessibilityThread::shared(), nullptr, window.pid,
                                                         CropRect::fromQRectF(window.bounds)),
                                    &failure);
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

// How the user puts the keyboard in the destination's field.
enum class Reach {
    // Clicks the field.
    click,
    // The application starts with it focused.
    atStart,
    // Ctrl+F opens the search bar with its field (an editable combo box) focused.
    findBar,
};

struct PressRow {
    std::string name;
    QString program;
    QStringList arguments;
    // More of the application's environment, as NAME=value.
    QStringList variables;
    Reach reach;
    CaptureMode mode;
    // Whether it writes a line per key it gets (the synthetic composer).
    bool reportsKeys;
    // The sentence that keeps the image on the clipboard instead; empty
    // where it is pasted.
    QString refusal;
    Press press = Press::held;
};

// Every destination with "full screen and paste" and with "area and paste".
std::vector<PressRow> heldRows() {
    const PressRow destinations[] = {
        {"gtk3SearchEntry",
         QStringLiteral("gtk3-demo"),
         {QStringLiteral("--run=search_entry")},
         {},
         Reach::click,
         CaptureMode::full,
         false,
         {}},
        {"gtk4SearchEntry",
         QStringLiteral("gtk4-demo"),
         {QStringLiteral("--run=search_entry")},
         {},
         Reach::click,
         CaptureMode::full,
         false,
         {}},
        {"zenityEntry",
         QStringLiteral("zenity"),
         {QStringLiteral("--entry"), QStringLiteral("--text=Message")},
         {},
         Reach::atStart,
         CaptureMode::full,
         false,
         {}},
        {"featherpadSearch", QStringLiteral("featherpad"), {}, {}, Reach::findBar, CaptureMode::full, false, {}},
        {"featherpadSearchScaled",
         QStringLiteral("featherpad"),
         {},
         {QStringLiteral("QT_SCALE_FACTOR=2")},
         Reach::findBar,
         CaptureMode::full,
         false,
         {}},
        // gedit closes its find bar when its window loses the keyboard, as
        // the shortcut's grab makes it: its field still says it is focused.
        {"geditFindBar",
         QStringLiteral("gedit"),
         {QStringLiteral("--standalone")},
         {},
         Reach::findBar,
         CaptureMode::full,
         false,
         destinationChanged},
        {"composer", QStringLiteral(COMPOSER_PROGRAM), {}, {}, Reach::atStart, CaptureMode::full, true, {}},
    };
    std::vector<PressRow> rows;
    for (const CaptureMode mode : {CaptureMode::full, CaptureMode::area})
        for (PressRow row : destinations) {
            row.name += mode == CaptureMode::full ? "_fullScreen" : "_area";
            row.mode = mode;
            rows.push_back(row);
        }
    return rows;
}

// The held rows, and for full screen and paste the shortcut tapped quickly
// or let go of its last key last: the grab takes the keyboard from gedit's
// window however short the tap, and its find bar slides shut a moment after
// the keys are up; the fields of the others stay and are pasted into, the
// composer's seeing the paste keystroke, which the grab would take until
// the shortcut's last key is up.
std::vector<PressRow> pressedRows() {
    const std::vector<PressRow> held = heldRows();
    std::vector<PressRow> rows = held;
    for (const PressRow& row : held) {
        if (row.mode != CaptureMode::full ||
            (row.program != u"gedit" && row.program != u"zenity" && row.program != u"gtk3-demo" && !row.reportsKeys))
            continue;
        for (const auto& [press, name] : {std::pair(Press::chord, "Chord"), std::pair(Press::typist, "Typist"),
                                          std::pair(Press::lastKeyLast, "LastKeyLast")}) {
            PressRow tapped = row;
            tapped.name.insert(tapped.name.find('_'), name);
            tapped.press = press;
            rows.push_back(tapped);
        }
    }
    return rows;
}

bool inFront(DesktopFocusService& focus, const OtherApplication& application) {
    const std::optional<DesktopWindow> front = focus.frontmostWindow();
    return front && front->application.processID == application.processID();
}

// The field we paste into that has the focus in the application, if any:
// the focused element, or the line edit of a focused editable combo box.
std::optional<AccessibleElement> focusedField(DesktopFocusService& focus, const OtherApplication& application) {
    // A busy application may not answer in time; it is asked again.
    std::string unanswered;
    const qint32 processID = application.processID();
    const std::optional<AccessibleElement> element =
        answered(focus.focusedElement(nullptr, processID), &unanswered).value_or(std::nullopt);
    if (!element) return std::nullopt;
    if (answered(PasteBackTarget::isPasteableElement(focus, nullptr, *element), &unanswered).value_or(false))
        return element;
    const ScreenSpace space = ScreenSpace::current();
    const QList<AccessibleElement> children =
        answered(AccessibilityThread::shared().run(
                     nullptr,
                     [processID, space, element = *element] {
                         AtspiTree tree(processID, space);
                         const std::optional<int> count = tree.childCount(element);
                         return count ? tree.children(element, *count).value_or(QList<AccessibleElement>())
                                      : QList<AccessibleElement>();
                     }),
                 &unanswered)
            .value_or(QList<AccessibleElement>());
    for (const AccessibleElement& child : children)
        if (answered(PasteBackTarget::isPasteableElement(focus, nullptr, child), &unanswered).value_or(false))
            return child;
    return std::nullopt;
}

// Brings one of the application's shown windows to the front, another each time.
void activateAnother(const OtherApplication& application, int turn) {
    const QStringList windows = X11TestWindows::windowsOf(application.processID());
    if (!windows.isEmpty())
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), windows.at(turn % windows.size())});
}

// Puts the keyboard in the application's field as the user does, once it
// has come to the front; the field, or nothing when that failed.
std::optional<AccessibleElement> reachField(DesktopFocusService& focus, const OtherApplication& application,
                                            Reach reach) {
    std::optional<AccessibleElement> field;
    std::optional<Field> clickable;
    int activations = 0;
    const bool ready = QTest::qWaitFor(
        [&] {
            if (!inFront(focus, application)) return false;
            if (reach == Reach::click) clickable = textFieldOf(application.processID());
            field = focusedField(focus, application);
            // gtk3-demo opens its demo's window and its main window, either in front.
            if (reach == Reach::click && !clickable) activateAnother(application, activations++);
            return reach == Reach::click ? clickable.has_value() : field.has_value();
        },
        TestSupport::stateDeadline);
    if (!ready) return std::nullopt;
    // The search bar's field, not the editor's text that was focused before.
    const std::optional<AccessibleElement> before = field;
    if (reach == Reach::click && !click(*focus.frontmostWindow(), *clickable)) return std::nullopt;
    if (reach == Reach::findBar && !xdotool({QStringLiteral("key"), QStringLiteral("ctrl+f")})) return std::nullopt;
    const bool reached = QTest::qWaitFor(
        [&] {
            field = focusedField(focus, application);
            return field && inFront(focus, application) && (reach != Reach::findBar || field != before);
        },
        TestSupport::stateDeadline);
    return reached ? field : std::nullopt;
}

// The destination started after ours, its field reached as the user does.
class PasteBackAsPressed : public testing::TestWithParam<PressRow> {
protected:
    void SetUp() override {
        const PressRow& row = GetParam();
        application = std::make_unique<OtherApplication>(row.program, row.arguments, row.variables);
        field = reachField(focus, *application, row.reach);
        ASSERT_TRUE(field) << "the keyboard never reached a field of " << row.name;
    }

    bool fieldFocused() { return inFront(focus, *application) && focusedField(focus, *application) == field; }

    DesktopFocusService focus{AccessibilityThread::shared()};
    RunningCopy copy;
    std::unique_ptr<OtherApplication> application;
    std::optional<AccessibleElement> field;
};

// The shortcut pressed as a person presses it, then the area dragged out:
// the image is pasted into the field the user typed in, round after round;
// or, where the field has gone from the screen, stays on the clipboard and
// the user is told.
TEST_P(PasteBackAsPressed, PastesIntoTheFieldTheUserTypedIn) {
    const bool area = GetParam().mode == CaptureMode::area;
    constexpr int rounds = 2;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        copy.setStatus({});
        ASSERT_TRUE(pressShortcut(area ? areaPasteKeys : pasteKeys, GetParam().press));
        if (area) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return copy.delegate->capturing().selecting(); }, TestSupport::stateDeadline));
            ASSERT_TRUE(dragArea());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !copy.status().isEmpty() && !copy.delegate->operations.isBusy(); },
                                    TestSupport::stateDeadline))
            << "the capture never ended; status: " << copy.status().toStdString();
        if (!GetParam().refusal.isEmpty()) {
            EXPECT_EQ(copy.status(), GetParam().refusal);
            EXPECT_TRUE(Xclip::offeredTargets().contains(QStringLiteral("image/png")));
            return;
        }
        ASSERT_TRUE(copy.status().startsWith(pasteRequested)) << copy.status().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fieldFocused(); }, TestSupport::stateDeadline));
    }
    if (GetParam().reportsKeys) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return application->lines().filter(QStringLiteral("key press V")).size() == rounds; },
                            TestSupport::stateDeadline))
            << application->lines().join(u'\n').toStdString();
        EXPECT_EQ(application->lines().filter(QStringLiteral("key press V")),
                  QStringList(rounds, QStringLiteral("key press V Control")));
        for (const QString& clipboard : application->lines().filter(QStringLiteral("clipboard ")))
            EXPECT_TRUE(clipboard.section(u' ', 1).split(u',').contains(QStringLiteral("image/png")))
                << clipboard.toStdString();
    }
    EXPECT_TRUE(application->running());
}

INSTANTIATE_TEST_SUITE_P(Table, PasteBackAsPressed, testing::ValuesIn(pressedRows()), TestSupport::RowName());

// ---- Other keys down as the paste goes out ----
//
// A hand that goes on after the shortcut: Shift for a capital, a sentence
// typed on. The paste keystroke must reach the field as exactly Ctrl+V: a
// Ctrl+Shift+V pastes nothing in GTK and Qt fields and inserts the date in
// FeatherPad's document.

// The display as a hand on its keyboard meets it: the requests to bring a
// window to the front that a pager sends, as the paste does, and keys
// pressed and let go through XTest at once, without a program started in
// between. Lets go of what it holds as it goes.
class Hand {
public:
    Hand() {
        // Any client may listen for the root's substructure, where the
        // requests are sent.
        const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_x.get(), m_x.root(), XCB_CW_EVENT_MASK, &mask);
        sync();
    }
    ~Hand() {
        for (const xcb_keycode_t key : m_held)
            xcb_test_fake_input(m_x.get(), XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        sync();
    }
    Hand(const Hand&) = delete;
    Hand& operator=(const Hand&) = delete;

    // Whether window was asked to the front since this began listening.
    bool frontAskedFor(quint32 window) {
        const xcb_atom_t active = m_x.atom("_NET_ACTIVE_WINDOW");
        while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_x.get())}) {
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) continue;
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
            if (message->type == active && message->window == window) m_askedFor.append(window);
        }
        return m_askedFor.contains(window);
    }
    void press(xcb_keysym_t keysym) { send(XCB_KEY_PRESS, keysym); }
    void release(xcb_keysym_t keysym) { send(XCB_KEY_RELEASE, keysym); }

private:
    void send(quint8 type, xcb_keysym_t keysym) {
        const std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
            xcb_key_symbols_alloc(m_x.get()), xcb_key_symbols_free);
        const std::unique_ptr<xcb_keycode_t, XcbFree> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
        ASSERT_TRUE(codes) << "no key for keysym " << keysym;
        xcb_test_fake_input(m_x.get(), type, codes.get()[0], XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        if (type == XCB_KEY_PRESS)
            m_held.append(codes.get()[0]);
        else
            m_held.removeAll(codes.get()[0]);
        sync();
    }
    void sync() { std::free(xcb_get_input_focus_reply(m_x.get(), xcb_get_input_focus(m_x.get()), nullptr)); }

    XcbConnection m_x;
    QList<xcb_keycode_t> m_held;
    QList<quint32> m_askedFor;
};

// What the hand does with "full screen and paste".
enum class Stroke {
    // A quick chord, then Shift down as the paste brings the destination to
    // the front, held until the capture has ended.
    shiftThroughThePaste,
    // A quick chord, then Shift down as the paste brings the destination to
    // the front, let go 0.3 s later: the destination settles meanwhile.
    shiftInTheSettle,
    // The shortcut held 0.3 s, and Shift down 15 ms after its keys are up,
    // for 0.2 s.
    shiftAfterHeldKeys,
    // A quick chord, then a sentence with a word in capitals typed on at
    // once, each key held 70 ms as a typist holds it.
    sentenceAfterAChord,
};

// The xdotool arguments that type text as a typist does, each key held
// 70 ms and Shift held over a run of capitals.
QStringList typed(const QString& text) {
    QStringList arguments;
    bool shifted = false;
    for (const QChar character : text) {
        if (character.isUpper() != shifted) {
            arguments << (shifted ? QStringLiteral("keyup") : QStringLiteral("keydown")) << QStringLiteral("Shift_L")
                      << QStringLiteral("sleep") << QStringLiteral("0.02");
            shifted = !shifted;
        }
        const QString key = character == u' ' ? QStringLiteral("space") : QString(character.toLower());
        arguments << QStringLiteral("keydown") << key << QStringLiteral("sleep") << QStringLiteral("0.07")
                  << QStringLiteral("keyup") << key << QStringLiteral("sleep") << QStringLiteral("0.03");
    }
    if (shifted) arguments << QStringLiteral("keyup") << QStringLiteral("Shift_L");
    return arguments;
}

// Presses the shortcut with the hand and does what follows it, until the
// capture ends; destination is the window the paste brings to the front.
bool strike(Stroke stroke, Hand& hand, const RunningCopy& copy, quint32 destination) {
    const auto ended = [&] {
        return QTest::qWaitFor([&] { return !copy.status().isEmpty() && !copy.delegate->operations.isBusy(); },
                               TestSupport::stateDeadline);
    };
    switch (stroke) {
    case Stroke::shiftAfterHeldKeys:
        return xdotoolMeanwhile({QStringLiteral("keydown"), pasteKeys, QStringLiteral("sleep"), QStringLiteral("0.3"),
                                 QStringLiteral("keyup"), pasteKeys, QStringLiteral("sleep"), QStringLiteral("0.015"),
                                 QStringLiteral("keydown"), QStringLiteral("Shift_L"), QStringLiteral("sleep"),
                                 QStringLiteral("0.2"), QStringLiteral("keyup"), QStringLiteral("Shift_L")}) &&
               ended();
    case Stroke::sentenceAfterAChord:
        return xdotoolMeanwhile(QStringList{QStringLiteral("key"), pasteKeys} +
                                typed(QStringLiteral("a SCREENSHOT here"))) &&
               ended();
    case Stroke::shiftThroughThePaste:
    case Stroke::shiftInTheSettle:
        break;
    }
    if (!xdotoolMeanwhile({QStringLiteral("key"), pasteKeys}) ||
        !QTest::qWaitFor([&] { return hand.frontAskedFor(destination); }, TestSupport::stateDeadline))
        return false;
    hand.press(XK_Shift_L);
    if (stroke == Stroke::shiftInTheSettle && !xdotoolMeanwhile({QStringLiteral("sleep"), QStringLiteral("0.3"),
                                                                 QStringLiteral("keyup"), QStringLiteral("Shift_L")}))
        return false;
    const bool done = ended();
    hand.release(XK_Shift_L);
    return done;
}

// The text of the application's multi-line text fields, its documents.
std::optional<QStringList> documentTexts(qint32 processID) {
    using namespace AtspiMessages;
    const ScreenSpace space = ScreenSpace::current();
    return answered(AccessibilityThread::shared().run(nullptr, [processID, space]() -> QStringList {
        const std::optional<AccessibleElement> window = AtspiAccessibility::focusedWindow(processID);
        QStringList texts;
        if (!window) return texts;
        AtspiTree tree(processID, space);
        tree.setTimeout(1000);
        DBusConnection* bus = AccessibilityThread::shared().bus();
        QList<AccessibleElement> pending{*window};
        for (int visited = 0; !pending.isEmpty() && visited < 2000; ++visited) {
            const AccessibleElement element = pending.takeFirst();
            Question state(bus, call(element, accessibleInterface, "GetState"), 1000);
            const std::optional<quint64> set = states(state.reply());
            if (set && (*set >> ATSPI_STATE_MULTI_LINE & 1)) {
                Question text(bus, withInt(withInt(call(element, "org.a11y.atspi.Text", "GetText"), 0), -1), 1000);
                const std::optional<const char*> value = basicValue<const char*>(text.reply(), DBUS_TYPE_STRING);
                texts.append(QString::fromUtf8(value.value_or("")));
            }
            if (const std::optional<int> count = tree.childCount(element))
                pending += tree.children(element, *count).value_or(QList<AccessibleElement>());
        }
        return texts;
    }));
}

enum class Outcome { pasted, refused, either };

struct StrokeRow {
    std::string name;
    QString program;
    Reach reach;
    Stroke stroke;
    Outcome outcome;
    // Whether it writes a line per key it gets (the synthetic composer).
    bool reportsKeys;
};

class PasteBackBesideOtherKeys : public testing::TestWithParam<StrokeRow> {
protected:
    void SetUp() override {
        application = std::make_unique<OtherApplication>(GetParam().program, QStringList());
        ASSERT_TRUE(reachField(focus, *application, GetParam().reach)) << "the keyboard never reached a field";
        const std::optional<DesktopWindow> front = focus.frontmostWindow();
        ASSERT_TRUE(front);
        destination = front->window;
    }

    DesktopFocusService focus{AccessibilityThread::shared()};
    RunningCopy copy;
    std::unique_ptr<OtherApplication> application;
    quint32 destination = 0;
};

// The paste goes out as exactly Ctrl+V once the other keys are up, or, when
// they stay down until the paste's time is up, not at all, and the user
// reads that the image waits on the clipboard.
TEST_P(PasteBackBesideOtherKeys, TheFieldGetsExactlyCtrlVOrNothing) {
    const StrokeRow& row = GetParam();
    const std::optional<QStringList> documents = documentTexts(application->processID());
    ASSERT_TRUE(documents);
    constexpr int rounds = 2;
    int pasted = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        copy.setStatus({});
        Hand hand;
        ASSERT_TRUE(strike(row.stroke, hand, copy, destination)) << "the capture never ended";
        const bool requested = copy.status().startsWith(pasteRequested);
        if (row.outcome != Outcome::either) EXPECT_EQ(requested, row.outcome == Outcome::pasted);
        if (requested) {
            ++pasted;
        } else {
            EXPECT_EQ(copy.status(), destinationChanged);
            EXPECT_TRUE(Xclip::offeredTargets().contains(QStringLiteral("image/png")));
        }
    }
    if (row.reportsKeys) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return application->lines().filter(QStringLiteral("key release V")).size() >= pasted; },
            TestSupport::stateDeadline));
        EXPECT_EQ(application->lines().filter(QStringLiteral("key press V")),
                  QStringList(pasted, QStringLiteral("key press V Control")));
    }
    EXPECT_EQ(documentTexts(application->processID()), documents) << "a document changed";
    EXPECT_TRUE(application->running());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PasteBackBesideOtherKeys,
    testing::Values(StrokeRow{"composerShiftThroughThePaste", QStringLiteral(COMPOSER_PROGRAM), Reach::atStart,
                              Stroke::shiftThroughThePaste, Outcome::refused, true},
                    StrokeRow{"composerShiftInTheSettle", QStringLiteral(COMPOSER_PROGRAM), Reach::atStart,
                              Stroke::shiftInTheSettle, Outcome::pasted, true},
                    StrokeRow{"composerShiftAfterHeldKeys", QStringLiteral(COMPOSER_PROGRAM), Reach::atStart,
                              Stroke::shiftAfterHeldKeys, Outcome::pasted, true},
                    StrokeRow{"composerSentenceAfterAChord", QStringLiteral(COMPOSER_PROGRAM), Reach::atStart,
                              Stroke::sentenceAfterAChord, Outcome::either, true},
                    StrokeRow{"featherpadShiftThroughThePaste", QStringLiteral("featherpad"), Reach::findBar,
                              Stroke::shiftThroughThePaste, Outcome::refused, false},
                    StrokeRow{"featherpadShiftInTheSettle", QStringLiteral("featherpad"), Reach::findBar,
                              Stroke::shiftInTheSettle, Outcome::pasted, false}),
    TestSupport::RowName());

// ---- End of other keys down as the paste goes out ----

// Typing on right after the shortcut: the hand goes from Ctrl+Alt+0 on to
// a word in the same field, some of it while the shortcut's own key is
// still down.
struct TypingRow {
    std::string name;
    QString program;
    QStringList arguments;
    Reach reach;
    // Whether it writes a line per key it gets (the synthetic composer).
    bool reportsKeys;
    // The hand, as xdotool's arguments.
    QStringList hand;
};

std::vector<TypingRow> typingRows() {
    const TypingRow destinations[] = {
        {"gtk3SearchEntry",
         QStringLiteral("gtk3-demo"),
         {QStringLiteral("--run=search_entry")},
         Reach::click,
         false,
         {}},
        {"composer", QStringLiteral(COMPOSER_PROGRAM), {}, Reach::atStart, true, {}},
    };
    const QStringList word{QStringLiteral("key"), QStringLiteral("h"), QStringLiteral("e"),
                           QStringLiteral("l"),   QStringLiteral("l"), QStringLiteral("o")};
    const QStringList modifiersUpFirst{QStringLiteral("keydown"), pasteKeys,
                                       QStringLiteral("sleep"),   QStringLiteral("0.3"),
                                       QStringLiteral("keyup"),   QStringLiteral("ctrl+alt")};
    const std::pair<const char*, QStringList> hands[] = {
        // A fast typist rolls from the chord into the word: "h" goes down
        // before "0" is up.
        {"RollingIntoTheWord",
         {QStringLiteral("keydown"), QStringLiteral("ctrl"), QStringLiteral("sleep"), QStringLiteral("0.03"),
          QStringLiteral("keydown"), QStringLiteral("alt"),  QStringLiteral("sleep"), QStringLiteral("0.03"),
          QStringLiteral("keydown"), QStringLiteral("0"),    QStringLiteral("sleep"), QStringLiteral("0.03"),
          QStringLiteral("keyup"),   QStringLiteral("alt"),  QStringLiteral("keyup"), QStringLiteral("ctrl"),
          QStringLiteral("keydown"), QStringLiteral("h"),    QStringLiteral("keyup"), QStringLiteral("0"),
          QStringLiteral("keyup"),   QStringLiteral("h"),    QStringLiteral("key"),   QStringLiteral("e"),
          QStringLiteral("l"),       QStringLiteral("l"),    QStringLiteral("o")}},
        // Ctrl+Alt let go first, the word typed while "0" is still down.
        {"ModifiersUpFirst", modifiersUpFirst + word + QStringList{QStringLiteral("keyup"), QStringLiteral("0")}},
        // "0" held alone past the server's repeat delay (660 ms), then the word.
        {"KeyRepeatingAlone", modifiersUpFirst + QStringList{QStringLiteral("sleep"), QStringLiteral("1.5")} + word +
                                  QStringList{QStringLiteral("keyup"), QStringLiteral("0")}},
    };
    std::vector<TypingRow> rows;
    for (const TypingRow& destination : destinations)
        for (const auto& [name, hand] : hands) {
            TypingRow row = destination;
            row.name += name;
            row.hand = hand;
            rows.push_back(row);
        }
    return rows;
}

// The text the field holds, as it tells the accessibility bus; nothing
// when it does not answer.
std::optional<QString> fieldText(const AccessibleElement& field) {
    using namespace AtspiMessages;
    return answered(AccessibilityThread::shared().run(
                        nullptr,
                        [field]() -> std::optional<QString> {
                            Question text(AccessibilityThread::shared().bus(),
                                          withInt(withInt(call(field, "org.a11y.atspi.Text", "GetText"), 0), -1), 1000);
                            const std::optional<const char*> value =
                                basicValue<const char*>(text.reply(), DBUS_TYPE_STRING);
                            if (!value) return std::nullopt;
                            return QString::fromUtf8(*value);
                        }))
        .value_or(std::nullopt);
}

class TypingOnAfterCaptureAndPaste : public testing::TestWithParam<TypingRow> {
protected:
    void SetUp() override {
        const TypingRow& row = GetParam();
        application = std::make_unique<OtherApplication>(row.program, row.arguments);
        field = reachField(focus, *application, row.reach);
        ASSERT_TRUE(field) << "the keyboard never reached a field of " << row.name;
    }

    DesktopFocusService focus{AccessibilityThread::shared()};
    RunningCopy copy;
    std::unique_ptr<OtherApplication> application;
    std::optional<AccessibleElement> field;
};

// The word typed on while the shortcut's key is down reaches the field
// whole, none of the key's repeats with it, and the image is pasted there.
TEST_P(TypingOnAfterCaptureAndPaste, TheWordIsWholeAndTheImagePasted) {
    copy.setStatus({});
    ASSERT_TRUE(xdotoolMeanwhile(GetParam().hand));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !copy.status().isEmpty() && !copy.delegate->operations.isBusy(); },
                                TestSupport::stateDeadline))
        << "the capture never ended; status: " << copy.status().toStdString();
    ASSERT_TRUE(copy.status().startsWith(pasteRequested)) << copy.status().toStdString();
    std::optional<QString> text;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            text = fieldText(*field);
            return text == QStringLiteral("hello");
        },
        TestSupport::stateDeadline))
        << "the field holds " << text.value_or(QStringLiteral("(no answer)")).toStdString();
    if (GetParam().reportsKeys) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return application->lines().contains(QStringLiteral("key press V Control")); },
                            TestSupport::stateDeadline))
            << application->lines().join(u'\n').toStdString();
        EXPECT_EQ(application->lines().filter(QStringLiteral("key press V")),
                  QStringList{QStringLiteral("key press V Control")});
    }
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return inFront(focus, *application) && focusedField(focus, *application) == field; },
                        TestSupport::stateDeadline));
}

INSTANTIATE_TEST_SUITE_P(Table, TypingOnAfterCaptureAndPaste, testing::ValuesIn(typingRows()), TestSupport::RowName());

struct FocusedBeforeRow {
    const char* name;
    Press press;
    // How long our accessibility thread is busy from just before the press,
    // as on a busy machine: the destination's answers come that late.
    std::chrono::milliseconds busy{0};
};

class PasteBackIntoAFieldFocusedBeforeOurStart : public testing::TestWithParam<FocusedBeforeRow> {};

// A Qt application whose field, on a page of a tab widget, had the keyboard
// before ours started (a restart after an update): nothing it said of its
// focus reached us. Qt lets its window go inactive 0.4 s after the
// shortcut's grab took the keyboard, and then says its current page tab has
// the focus, not the field; questions that come that late, with the keys
// still down, find the tab. The paste goes into the field once the keys are
// up, however they are pressed.
TEST_P(PasteBackIntoAFieldFocusedBeforeOurStart, PastesIntoIt) {
    const FocusedBeforeRow& row = GetParam();
    DesktopFocusService focus{AccessibilityThread::shared()};
    OtherApplication composer(QStringLiteral(COMPOSER_PROGRAM), {QStringLiteral("--in-tabs")});
    // Asked of the X server only: our accessibility thread does not listen yet.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::optional<DesktopWindow> front = focus.frontmostWindow();
            return composer.lines().contains(QStringLiteral("ready")) && front &&
                   front->application.processID == composer.processID() && focus.hasInputFocus(*front);
        },
        TestSupport::stateDeadline))
        << "the composer never had the keyboard";
    RunningCopy copy;
    copy.setStatus({});
    const QCoro::Task<> busy = AccessibilityThread::shared().run(
        nullptr, [busy = row.busy] { std::this_thread::sleep_for(busy); }, std::chrono::milliseconds(10000));
    ASSERT_TRUE(pressShortcut(pasteKeys, row.press));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !copy.status().isEmpty() && !copy.delegate->operations.isBusy(); },
                                TestSupport::stateDeadline))
        << "the capture never ended";
    EXPECT_TRUE(copy.status().startsWith(pasteRequested)) << copy.status().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return composer.lines().contains(QStringLiteral("key press V Control")); },
                                TestSupport::stateDeadline))
        << composer.lines().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, PasteBackIntoAFieldFocusedBeforeOurStart,
                         testing::Values(FocusedBeforeRow{"held", Press::held}, FocusedBeforeRow{"chord", Press::chord},
                                         FocusedBeforeRow{"typist", Press::typist},
                                         FocusedBeforeRow{"heldASecondOnABusyMachine", Press::heldLong,
                                                          std::chrono::milliseconds(600)}),
                         TestSupport::RowName());

// How soon after the key the user reads that the paste was refused, in
// milliseconds: the keys are held 0.3 s and the destination then has about
// 0.8 s to have its field back. A busy machine needs far less beyond that.
constexpr qint64 refusalBound = 2000;

// How long the accessibility bus holds each message on its way to the
// destination and back.
struct BusRow {
    std::string name;
    std::chrono::milliseconds delay;
};

class PasteRefusalOnTime : public testing::TestWithParam<BusRow> {};

// gedit closes its find bar as the shortcut's grab takes its window's
// keyboard, and the field never comes back: the user reads so soon after
// the key, however long each answer takes.
TEST_P(PasteRefusalOnTime, ComesSoonAfterTheKey) {
    const QByteArray address = accessibilityBusAddress();
    ASSERT_FALSE(address.isEmpty()) << "the session has no accessibility bus";
    // Our questions go through the delayed bus; gedit is on the bus itself.
    DelayedBus bus(address);
    qputenv("AT_SPI_BUS_ADDRESS", bus.address());
    RunningCopy copy;
    DesktopFocusService focus{AccessibilityThread::shared()};
    OtherApplication gedit(QStringLiteral("gedit"), {QStringLiteral("--standalone")},
                           {QStringLiteral("AT_SPI_BUS_ADDRESS=") + QString::fromUtf8(address)});
    ASSERT_TRUE(reachField(focus, gedit, Reach::findBar)) << "the keyboard never reached the find bar";
    bus.setDelay(GetParam().delay);
    // Two round trips at least: the registry's list, then the owners of its applications.
    QElapsedTimer asking;
    asking.start();
    ASSERT_TRUE(answered(focus.lastFocusedElement(nullptr, gedit.processID())));
    EXPECT_GE(asking.elapsed(), 4 * GetParam().delay.count()) << "the bus was not delayed";

    copy.setStatus({});
    QElapsedTimer sinceTheKey;
    sinceTheKey.start();
    ASSERT_TRUE(holdShortcut(pasteKeys));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !copy.status().isEmpty(); }, TestSupport::stateDeadline))
        << "nothing was said";
    const qint64 elapsed = sinceTheKey.elapsed();
    EXPECT_EQ(copy.status(), destinationChanged);
    EXPECT_LT(elapsed, refusalBound * TestSupport::buildSlowdown);
    EXPECT_TRUE(Xclip::offeredTargets().contains(QStringLiteral("image/png")));
}

INSTANTIATE_TEST_SUITE_P(Table, PasteRefusalOnTime,
                         testing::Values(BusRow{"quietBus", std::chrono::milliseconds(0)},
                                         BusRow{"slowBus", std::chrono::milliseconds(3)}),
                         TestSupport::RowName());

// The bytes the allocator has handed out and not had back, in its heap and
// in blocks of their own: what live objects hold.
std::size_t heapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

// Round after round of "area and paste" into the field the user typed in,
// the shortcut pressed quickly and held in turn, keeps nothing of a finished
// round: no widget or object of the application stays, and the heap in use
// grows by far less a round than the round's 300 by 200 pixels (240 000
// bytes), the timing log's rows included.
TEST(CaptureAndPasteRounds, KeepNothingOfAFinishedRound) {
    RunningCopy copy;
    // The harness keeps every event it records.
    copy.harness.analytics.setEnabled(false);
    DesktopFocusService focus{AccessibilityThread::shared()};
    OtherApplication application(QStringLiteral("gtk3-demo"), {QStringLiteral("--run=search_entry")});
    const std::optional<AccessibleElement> field = reachField(focus, application, Reach::click);
    ASSERT_TRUE(field) << "the keyboard never reached the field";
    const auto pasteRound = [&](int round) {
        SCOPED_TRACE(round);
        copy.setStatus({});
        ASSERT_TRUE(round % 2 ? holdShortcut(areaPasteKeys) : xdotoolMeanwhile({QStringLiteral("key"), areaPasteKeys}));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return copy.delegate->capturing().selecting(); }, TestSupport::stateDeadline));
        ASSERT_TRUE(dragArea());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !copy.status().isEmpty() && !copy.delegate->operations.isBusy(); },
                                    TestSupport::stateDeadline));
        ASSERT_TRUE(copy.status().startsWith(pasteRequested)) << copy.status().toStdString();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return inFront(focus, application) && focusedField(focus, application) == field; },
                            TestSupport::stateDeadline));
    };
    // What the first rounds make once (caches, the selection's windows, the
    // timing log's first rows) stays for the run.
    constexpr int warmUp = 6;
    constexpr int rounds = 24;
    int round = 0;
    for (; round < warmUp; ++round)
        ASSERT_NO_FATAL_FAILURE(pasteRound(round));
    const qsizetype widgets = QApplication::allWidgets().size();
    const qsizetype objects = qApp->children().size();
    const std::size_t heap = heapInUse();
    for (; round < warmUp + rounds; ++round)
        ASSERT_NO_FATAL_FAILURE(pasteRound(round));
    EXPECT_EQ(QApplication::allWidgets().size(), widgets);
    EXPECT_EQ(qApp->children().size(), objects);
    const double perRound = (double(heapInUse()) - double(heap)) / rounds;
    EXPECT_LT(perRound, 24 * 1024) << "bytes kept a round";
}

// A destination whose event loop is blocked when the shortcut comes: one
// busy for a moment answers late and still gets the paste; one that stays
// blocked past the wait did not answer, and the user reads that rather than
// that no field was focused.
struct BlockedRow {
    std::string name;
    int blockedFor;
    bool pasted;
};

class PasteBackIntoABlockedDestination : public testing::TestWithParam<BlockedRow> {};

TEST_P(PasteBackIntoABlockedDestination, PastesOnceItAnswersOrSaysItDidNotAnswerInTime) {
    RunningCopy copy;
    DesktopFocusService focus{AccessibilityThread::shared()};
    OtherApplication composer(QStringLiteral(COMPOSER_PROGRAM), {});
    ASSERT_TRUE(reachField(focus, composer, Reach::atStart));
    composer.write("stall " + QByteArray::number(GetParam().blockedFor));
    ASSERT_TRUE(QTest::qWaitFor([&] { return composer.lines().contains(QStringLiteral("stalling")); },
                                TestSupport::stateDeadline));
    copy.setStatus({});
    ASSERT_TRUE(holdShortcut(pasteKeys));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !copy.status().isEmpty() && !copy.delegate->operations.isBusy(); },
                                TestSupport::stateDeadline));
    if (!GetParam().pasted) {
        EXPECT_EQ(copy.status(), QStringLiteral("Screenshot copied. The destination did not answer in time; paste "
                                                "it manually with Ctrl+V."));
        return;
    }
    ASSERT_TRUE(copy.status().startsWith(pasteRequested)) << copy.status().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return composer.lines().contains(QStringLiteral("key press V Control")); },
                                TestSupport::stateDeadline))
        << composer.lines().join(u'\n').toStdString();
}

// A second and more is far beyond what one answer takes, but within the
// time the lookup waits for each of its questions.
INSTANTIATE_TEST_SUITE_P(Table, PasteBackIntoABlockedDestination,
                         testing::Values(BlockedRow{"busyForAMoment", 1200, true},
                                         BlockedRow{"blockedPastTheWait", 4000, false}),
                         TestSupport::RowName());

// With the accessibility bus running and its switch off, as on a desktop
// until the user turns accessibility on, a Qt application, which reads the
// switch as it starts, puts no field on the bus: the user reads that
// accessibility is off, how to turn it on, and that the application must
// start again.
TEST(PasteBackWithAccessibilityOff, SaysHowToTurnItOn) {
    RunningCopy copy(Accessibility::off);
    DesktopFocusService focus{AccessibilityThread::shared()};
    OtherApplication composer(QStringLiteral(COMPOSER_PROGRAM), {QStringLiteral("--follow-accessibility-switch")});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return composer.lines().contains(QStringLiteral("ready")) && inFront(focus, composer); },
                        TestSupport::stateDeadline));
    copy.setStatus({});
    ASSERT_TRUE(holdShortcut(pasteKeys));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !copy.status().isEmpty() && !copy.delegate->operations.isBusy(); },
                                TestSupport::stateDeadline));
    EXPECT_EQ(copy.status(),
              QStringLiteral("Screenshot copied. Accessibility is off, so Vantrel cannot find the field to paste "
                             "into. Turn it on with Settings → Shortcuts → Additional shortcuts → Enable "
                             "Accessibility…, restart the application you paste into, and paste manually with "
                             "Ctrl+V for now."));
    EXPECT_TRUE(Xclip::offeredTargets().contains(QStringLiteral("image/png")));
    EXPECT_EQ(composer.lines().filter(QStringLiteral("key press V")), QStringList());
}

// The process id of the accessibility bus's daemon of this session.
qint64 accessibilityBusDaemon() {
    const QByteArray address = accessibilityBusAddress();
    if (address.isEmpty()) return 0;
    const QString name = QStringLiteral("accessibility-daemon");
    qint64 daemon = 0;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), name);
        const QDBusReply<uint> pid = bus.interface()->servicePid(QStringLiteral("org.freedesktop.DBus"));
        if (pid.isValid()) daemon = pid.value();
    }
    QDBusConnection::disconnectFromBus(name);
    return daemon;
}

// A process stopped (SIGSTOP) while this lives, then let go on.
struct Stopped {
    explicit Stopped(qint64 process) : process(pid_t(process)) { ::kill(this->process, SIGSTOP); }
    ~Stopped() { ::kill(process, SIGCONT); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    pid_t process;
};

// The lines naming the paste's destination that show on the open selection's overlays.
QStringList destinationLines(const RunningCopy& copy) {
    QStringList lines;
    if (const AreaSelectionSession* session = copy.delegate->capturing().workflow().areaSelection())
        for (const auto& window : session->windows())
            for (const QLabel* label : window->findChildren<QLabel*>(QStringLiteral("pasteDestinationLabel")))
                if (label->isVisible()) lines.append(label->text());
    return lines;
}

// With the accessibility bus stopped, the overlay shows as soon as the
// screen is read, and the field's lookup ends while the user drags.
TEST(AreaPasteWithTheAccessibilityBusStopped, TheOverlayShowsAtOnceAndTheLookupEndsMeanwhile) {
    RunningCopy copy;
    DesktopFocusService focus{AccessibilityThread::shared()};
    OtherApplication composer(QStringLiteral(COMPOSER_PROGRAM), {});
    ASSERT_TRUE(reachField(focus, composer, Reach::atStart));
    const qint64 daemon = accessibilityBusDaemon();
    ASSERT_GT(daemon, 0);
    const Stopped stopped(daemon);
    copy.setStatus({});
    // The keys go up once the overlay shows.
    ASSERT_TRUE(xdotoolMeanwhile({QStringLiteral("keydown"), areaPasteKeys}));
    const bool selecting =
        QTest::qWaitFor([&] { return copy.delegate->capturing().selecting(); }, TestSupport::stateDeadline);
    const QStringList shownAtOnce = destinationLines(copy);
    ASSERT_TRUE(xdotoolMeanwhile({QStringLiteral("keyup"), areaPasteKeys}));
    ASSERT_TRUE(selecting);
    EXPECT_EQ(shownAtOnce, QStringList()) << "the overlay waited for the lookup";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !destinationLines(copy).isEmpty(); }, TestSupport::stateDeadline));
    EXPECT_TRUE(copy.delegate->capturing().selecting());
    EXPECT_EQ(destinationLines(copy).first(), QStringLiteral("Copy to clipboard — destination unavailable"));
    ASSERT_TRUE(dragArea());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !copy.status().isEmpty() && !copy.delegate->operations.isBusy(); },
                                TestSupport::stateDeadline));
    EXPECT_EQ(copy.status(), QStringLiteral("Screenshot copied. The destination did not answer in time; paste it "
                                            "manually with Ctrl+V."));
}

// A question the bus never answers costs the paste, not the capture: the
// image stays on the clipboard, the status line says why, the gate is free.
TEST(PasteBackWithABusyThread, TheCaptureGoesOnWithoutThePaste) {
    RunningCopy copy;
    std::atomic<bool> released = false;
    const QCoro::Task<> stuck = AccessibilityThread::shared().run(nullptr, [&released] {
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

// Our application as a user starts it, with the capture-and-paste
// shortcuts and accessibility on, its timing log in log.
bool startVantrel(QProcess& vantrel, const QString& log) {
    const std::shared_ptr<DefaultsStore> settings = DefaultsStore::standard();
    HotkeyManager(settings, false).save(pasteShortcut);
    Preferences(settings).setAutoOpen(false);
    settings->set(Analytics::enabledKey, false);
    bool switched = false;
    AccessibilitySwitch::turnOn(AccessibilityThread::shared(), AccessibilitySwitch::Use::pasting,
                                [&switched](const QString&, bool) { switched = true; });
    if (!QTest::qWaitFor([&] { return switched; }, TestSupport::stateDeadline)) return false;
    vantrel.start(QStringLiteral(VANTREL_PATH), {QStringLiteral("--metrics"), log});
    return QTest::qWaitFor([&] { return rowsNamed(log, QStringLiteral("launch")) == 1; }, TestSupport::stateDeadline);
}

// The capture hid the editor window; starting the application again brings
// it back, and its menu quits. How long the quitting took, in milliseconds;
// nothing when it did not end.
// How soon Quit must end the application. Shorter than one accessibility
// question may take, the longest wait a quit could wrongly sit in; far longer
// than a busy machine needs to end the process.
constexpr qint64 quitBound = std::chrono::milliseconds(AccessibilityThread::answerTime).count();

std::optional<qint64> quitFromItsWindow(QProcess& vantrel) {
    QProcess again;
    again.start(
        QStringLiteral(VANTREL_PATH),
        {QStringLiteral("--metrics"), TestSupport::newFolder(QStringLiteral("again-")) + QStringLiteral("/m.jsonl")});
    if (!again.waitForFinished(TestSupport::stateDeadline)) return std::nullopt;
    QStringList windows;
    const bool shown = QTest::qWaitFor(
        [&] {
            windows = X11TestWindows::windowsOf(vantrel.processId());
            return !windows.isEmpty();
        },
        TestSupport::stateDeadline);
    if (!shown || !xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), windows.first()}))
        return std::nullopt;
    QElapsedTimer quitting;
    quitting.start();
    if (!xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")}) ||
        !vantrel.waitForFinished(TestSupport::stateDeadline))
        return std::nullopt;
    return quitting.elapsed();
}

// The application as a user starts it, quit from its window's menu right
// after pasting into a GTK application: it ends at once while the
// GTK applications go on.
TEST(QuitAfterPastingIntoGtk, EndsAtOnce) {
    const QString log = TestSupport::newFolder(QStringLiteral("quit-")) + QStringLiteral("/metrics.jsonl");
    QProcess vantrel;
    ASSERT_TRUE(startVantrel(vantrel, log));
    DesktopFocusService focus{AccessibilityThread::shared()};
    // Each application in front with a field, once it has started.
    const auto frontWithField = [&](const OtherApplication& application) {
        std::optional<Field> field;
        std::optional<DesktopWindow> front;
        int activations = 0;
        const bool found = QTest::qWaitFor(
            [&] {
                front = focus.frontmostWindow();
                const bool inFront = front && front->application.processID == application.processID();
                field = inFront ? textFieldOf(application.processID()) : std::nullopt;
                // gtk3-demo opens its demo's window and its main window, either in front.
                if (inFront && !field) activateAnother(application, activations++);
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
    // Whether it came is read from the desktop, not from xdotool, whose own
    // wait for the window can run out after 15 s with the window in front.
    ASSERT_TRUE(xdotool({QStringLiteral("windowactivate"), QString::number(first->first.window)}));
    const auto again = frontWithField(gtk3);
    ASSERT_TRUE(again);
    ASSERT_TRUE(click(again->first, again->second));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), pasteKeys}));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return rowsNamed(log, QStringLiteral("capture")) == 1; }, TestSupport::stateDeadline))
        << "the capture stopped at the accessibility lookup";

    const std::optional<qint64> quitting = quitFromItsWindow(vantrel);
    ASSERT_TRUE(quitting) << "the application did not end";
    EXPECT_LT(*quitting, quitBound);
    EXPECT_EQ(vantrel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vantrel.exitCode(), 0);
    EXPECT_TRUE(gtk3.running());
    EXPECT_TRUE(gtk4.running());
}

// The application as a user starts it, quit from its window's menu right
// after a capture and paste with the keys held as a person holds them: it
// ends at once, and the destination goes on.
class QuitAfterCaptureAndPaste : public testing::TestWithParam<PressRow> {};

TEST_P(QuitAfterCaptureAndPaste, EndsAtOnce) {
    const PressRow& row = GetParam();
    const QString log = TestSupport::newFolder(QStringLiteral("quit-")) + QStringLiteral("/metrics.jsonl");
    QProcess vantrel;
    ASSERT_TRUE(startVantrel(vantrel, log));
    const BusAddressOnRoot busAddress;
    DesktopFocusService focus{AccessibilityThread::shared()};
    OtherApplication application(row.program, row.arguments, row.variables);
    ASSERT_TRUE(reachField(focus, application, row.reach)) << "the keyboard never reached a field";
    ASSERT_TRUE(holdShortcut(row.mode == CaptureMode::area ? areaPasteKeys : pasteKeys));
    if (row.mode == CaptureMode::area) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowsNamed(log, QStringLiteral("selection_draw_submitted")) > 0; },
                                    TestSupport::stateDeadline));
        ASSERT_TRUE(dragArea());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsNamed(log, QStringLiteral("capture_clipboard_ready")) == 1; },
                                TestSupport::stateDeadline))
        << "the capture never reached the clipboard";
    if (row.reportsKeys)
        EXPECT_TRUE(QTest::qWaitFor([&] { return application.lines().contains(QStringLiteral("key press V Control")); },
                                    TestSupport::stateDeadline))
            << "the composer got no paste";

    const std::optional<qint64> quitting = quitFromItsWindow(vantrel);
    ASSERT_TRUE(quitting) << "the application did not end";
    EXPECT_LT(*quitting, quitBound);
    EXPECT_EQ(vantrel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vantrel.exitCode(), 0);
    EXPECT_TRUE(application.running());
}

INSTANTIATE_TEST_SUITE_P(Table, QuitAfterCaptureAndPaste, testing::ValuesIn(heldRows()), TestSupport::RowName());

} // namespace
