/*
 * Starts and watches windows on a real X server, and holds a test back until the server or the
 * window manager has reached the state it relies on. Helper programs are driven through pipes:
 * they print window ids and counts on standard output, and closing their standard input is how
 * they are told to end. Facts about windows are mostly read back over short-lived xcb connections,
 * apart from Qt's own view, so they show the server's state. Most waits are bounded by the state
 * deadline, after which they report a failure or return an empty result.
 */
#include "X11TestWindows.h"

#include "TestSupport.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <QDeadlineTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <poll.h>
#include <signal.h>
#include <xcb/xcb.h>

namespace X11TestWindows {

// Owns the watcher's connection. c must stay declared before root, whose initialiser already uses
// it.
struct StopAtMap::Connection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    ~Connection() { xcb_disconnect(c); }

    // The process that says it owns window, or 0.
    qint32 processOf(xcb_window_t window) const {
        const char name[] = "_NET_WM_PID";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
        if (!atom) return 0;
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr),
            &std::free);
        // One 32-bit item was asked for, so a usable answer is exactly 4 bytes; a window without
        // the property gives length 0.
        if (!property || xcb_get_property_value_length(property.get()) != 4) return 0;
        return *static_cast<const qint32*>(xcb_get_property_value(property.get()));
    }
};

StopAtMap::StopAtMap() : m_connection(std::make_unique<Connection>()) {
    // On the root, this mask reports the creation and mapping of its direct children, whichever
    // client makes them.
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection->c, m_connection->root, XCB_CW_EVENT_MASK, &mask);
    // Answered once the selection holds.
    std::free(xcb_get_input_focus_reply(m_connection->c, xcb_get_input_focus(m_connection->c), nullptr));
}

// The thread uses the connection and must be joined before the members go; destroying a thread
// that is still joinable would end the whole program.
StopAtMap::~StopAtMap() { wait(); }

// Call this at most once per object until wait() has joined the thread: assigning over a running
// std::thread terminates the program. Windows created between construction and this call are not
// missed, as their events queue on the connection.
void StopAtMap::stopOnMap(qint32 processID) {
    m_watch = std::thread([this, processID] {
        xcb_connection_t* c = m_connection->c;
        const QDeadlineTimer deadline(TestSupport::stateDeadline);
        while (!deadline.hasExpired()) {
            // Empties xcb's own queue before sleeping. Waiting for a reply in processOf can move
            // events from the socket into that queue, where poll would not see them.
            while (
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{xcb_poll_for_event(c), &std::free}) {
                // The top bit only marks events sent by another client, so it is masked off before
                // the type is compared.
                const quint8 type = event->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    // An application makes its window a child of the root and
                    // maps it once the window manager has put it in a frame.
                    const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event.get());
                    if (created->parent != m_connection->root || created->override_redirect) continue;
                    // Once the window manager has moved the window into a frame, the root's
                    // selection no longer reports its mapping, so the window itself is watched.
                    // The selection is this connection's alone and leaves those of other clients
                    // as they are.
                    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                    xcb_change_window_attributes(c, created->window, XCB_CW_EVENT_MASK, &mask);
                    // poll does not send what xcb has buffered; without the flush the selection
                    // could wait here while the window maps.
                    xcb_flush(c);
                } else if (type == XCB_MAP_NOTIFY) {
                    const xcb_window_t window = reinterpret_cast<const xcb_map_notify_event_t*>(event.get())->window;
                    // The owner is read at mapping rather than at creation, because a program sets
                    // the property only after it has created the window. Frames and other
                    // programs' windows fail this test and are passed over.
                    if (m_connection->processOf(window) != processID) continue;
                    ::kill(processID, SIGSTOP);
                    // Set after the signal is sent, so a caller that sees a nonzero stopped()
                    // knows SIGSTOP has been issued.
                    m_stopped = window;
                    return;
                }
            }
            // Sleeps until the server sends something or the time is up. A remainder of 0 becomes
            // 1 ms, after which the outer loop finds the deadline expired.
            pollfd socket{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&socket, 1, int(std::max<qint64>(1, deadline.remainingTime())));
        }
    });
}

quint32 StopAtMap::wait() {
    // Not joinable means never started or already joined, so wait() may be called repeatedly, and
    // again by the destructor.
    if (m_watch.joinable()) m_watch.join();
    return m_stopped;
}

DrawingWindow::DrawingWindow(Mode mode, const QRect& rect) {
    // Indexed by the value of Mode, so the order must follow the enumerators: popping is 1 and
    // picks "popping".
    const char* const modes[] = {"covered", "popping", "never"};
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(DRAWING_WINDOW_PROGRAM,
                    {QString::fromLatin1(modes[int(mode)]), QString::number(rect.x()), QString::number(rect.y()),
                     QString::number(rect.width()), QString::number(rect.height())});
    // The expected line has three words: "window", the top level's id and the child's id. If it
    // does not come, value() yields empty strings and both ids become 0.
    const QStringList window = readUntil(QStringLiteral("window"));
    EXPECT_EQ(window.size(), 3) << "the drawing window did not map";
    m_id = window.value(1).toUInt();
    m_child = window.value(2).toUInt();
}

DrawingWindow::~DrawingWindow() {
    m_process.closeWriteChannel();
    // A program that has not ended by the deadline is killed, and the second wait collects it
    // before the QProcess is destroyed.
    if (!m_process.waitForFinished(TestSupport::stateDeadline)) m_process.kill();
    m_process.waitForFinished(TestSupport::stateDeadline);
}

bool DrawingWindow::drawn(int times) {
    // m_drawings is the total since the program started, not since this call: after "drawn 3",
    // drawn(2) returns at once. Each further line gets a new deadline.
    while (m_drawings < times)
        if (readUntil(QStringLiteral("drawn")).isEmpty()) return false;
    return true;
}

std::pair<int, int> DrawingWindow::exposes() {
    m_process.write("exposes?\n");
    // "drawn" lines that come ahead of the answer are not lost, since readUntil records their
    // count on the way.
    const QStringList counts = readUntil(QStringLiteral("exposes"));
    if (counts.size() != 3) return {-1, -1};
    return {counts[1].toInt(), counts[2].toInt()};
}

QStringList DrawingWindow::readUntil(const QString& prefix) {
    const QDeadlineTimer deadline(TestSupport::stateDeadline);
    while (!deadline.hasExpired()) {
        while (m_process.canReadLine()) {
            const QStringList words =
                QString::fromLatin1(m_process.readLine()).trimmed().split(u' ', Qt::SkipEmptyParts);
            // Recorded whichever prefix is awaited; other lines that do not match are dropped.
            // value() also copes with a blank line, which has no words.
            if (words.value(0) == QLatin1String("drawn")) m_drawings = words.value(1).toInt();
            if (words.value(0) == prefix) return words;
        }
        // Also false once the program has ended, so a crash ends the wait early instead of using
        // up the deadline.
        if (!m_process.waitForReadyRead(TestSupport::stateDeadline)) break;
    }
    return {};
}

std::unique_ptr<QWidget> ownWindow(const QColor& colour, const QRect& rect) {
    // Bypassing the window manager leaves the window without a frame and keeps it from being
    // moved, so it covers rect itself.
    auto window = std::make_unique<QWidget>(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                                                         Qt::WindowStaysOnTopHint);
    QPalette palette;
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    window->setGeometry(rect);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), TestSupport::stateDeadline));
    return window;
}

TestWindow::TestWindow(const QColor& colour, const QRect& rect, const QStringList& naming) {
    // name() gives "#ff8000" for (255, 128, 0), and mid(1) drops the "#" to leave the RRGGBB the
    // program parses. naming follows the five fixed arguments as class, then title.
    m_process.start(TEST_WINDOW_PROGRAM,
                    QStringList{colour.name().mid(1), QString::number(rect.x()), QString::number(rect.y()),
                                QString::number(rect.width()), QString::number(rect.height())} +
                        naming);
    // The program prints its id only after its first Expose. Without a line in time m_id stays 0,
    // and the check below fails.
    if (m_process.waitForReadyRead(TestSupport::stateDeadline)) m_id = m_process.readLine().trimmed().toUInt();
    // A new client may get the id of a window that just closed; until the
    // window manager has taken the new window in, it may still act on the old
    // one, so the tests start only once it manages this one at its size.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return managed() && rootGeometry().size() == rect.size(); }, TestSupport::stateDeadline))
        << "the window manager did not take in the test window";
}

bool TestWindow::managed() const {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const char name[] = "_NET_FRAME_EXTENTS";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> extents(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        extents
            ? xcb_get_property_reply(c, xcb_get_property(c, 0, m_id, extents->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr)
            : nullptr,
        &std::free);
    // The frame extents are four 32-bit numbers, 16 bytes in all; until the window manager has set
    // them the length is 0.
    const bool result = property && xcb_get_property_value_length(property.get()) == 16;
    xcb_disconnect(c);
    return result;
}

QRect TestWindow::rootGeometry() const {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, m_id), nullptr), &std::free);
    // Inside a frame, the geometry's own x and y are relative to that frame, so only its size is
    // used. The position comes from translating the window's (0, 0) into root coordinates.
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, m_id, root, 0, 0), nullptr), &std::free);
    // The replies are this process's own memory, so they outlive the connection.
    xcb_disconnect(c);
    if (!geometry || !origin) return {};
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

void TestWindow::close() {
    // End of input stops the program's read loop; it then disconnects, and the server destroys its
    // window.
    m_process.closeWriteChannel();
    m_process.waitForFinished(TestSupport::stateDeadline);
}

QString activeWindow() {
    QProcess xdotool;
    xdotool.start("xdotool", {"getactivewindow"});
    xdotool.waitForFinished();
    return QString::fromLatin1(xdotool.readAllStandardOutput()).trimmed();
}

namespace {

// A window's _NET_WM_NAME, on a connection of its own.
QString shownTitle(quint32 window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const auto atom = [c](const char* name) -> xcb_atom_t {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
        return reply ? reply->atom : XCB_ATOM_NONE;
    };
    const xcb_atom_t name = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");
    // The length counts 32-bit units, so up to 4096 bytes of title are read. A property of a type
    // other than UTF8_STRING comes back without a value and gives an empty title.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, utf8, 0, 1024), nullptr), &std::free);
    const QString title = property ? QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(property.get())),
                                                       xcb_get_property_value_length(property.get()))
                                   : QString();
    xcb_disconnect(c);
    return title;
}

} // namespace

QStringList windowsOf(qint64 pid, const QString& title, bool onlyShown) {
    QStringList arguments{QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid)};
    if (onlyShown) arguments << QStringLiteral("--onlyvisible");
    QProcess search;
    search.start(QStringLiteral("xdotool"), arguments);
    search.waitForFinished(TestSupport::stateDeadline);
    QStringList windows = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The title must match whole and in case. Each id left by xdotool costs one connection to look
    // up.
    if (!title.isEmpty()) windows.removeIf([&](const QString& window) { return shownTitle(window.toUInt()) != title; });
    return windows;
}

// Asked for a window's frame extents, the window manager sets them from its
// event loop. The question is asked again on every poll, in case it fell into
// the start. The probe is made on this process's own connection: questions
// still queued when it returns must not reach a window of another client
// that a closed connection's ids would be handed to next.
bool windowManagerAnswers() {
    // Needs a QGuiApplication on the xcb platform, as other platforms have no X11 interface to
    // offer. The connection is Qt's, so it is not closed here.
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const auto atom = [c](const char* name) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
        return reply->atom;
    };
    // The probe is never mapped: it only has to exist for the window manager to put a property on
    // it.
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const xcb_atom_t request = atom("_NET_REQUEST_FRAME_EXTENTS"), extents = atom("_NET_FRAME_EXTENTS");
    const bool answered = QTest::qWaitFor(
        [&] {
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = probe;
            message.type = request;
            // A message to the root with these two masks reaches the client that selected them
            // there, which is the window manager.
            xcb_send_event(c, false, screen->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&message));
            std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
                xcb_get_property_reply(c, xcb_get_property(c, false, probe, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr),
                &std::free);
            // Type none means the property does not exist yet. Its presence alone counts as the
            // answer, whatever the extents are.
            return reply && reply->type != XCB_ATOM_NONE;
        },
        TestSupport::stateDeadline);
    xcb_destroy_window(c, probe);
    // No reply is awaited after the destroy request, so it needs an explicit flush to leave the
    // buffer.
    xcb_flush(c);
    return answered;
}

} // namespace X11TestWindows
