#pragma once

#include <QColor>
#include <QProcess>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

// Windows of another process for the tests on a real X server.
namespace X11TestWindows {

// A window of another process, of one solid colour, placed where asked
// (the client area; the window manager's frame goes around it). Its
// WM_CLASS class is "VantrelTestWindow" and its title "Vantrel test window"
// and the colour, unless naming gives the class and then the title (an
// empty one left unset).
class TestWindow {
public:
    TestWindow(const QColor& colour, const QRect& rect, const QStringList& naming = {});
    ~TestWindow() { close(); }

    quint32 id() const { return m_id; }
    qint32 processID() const { return qint32(m_process.processId()); }
    // Where the window manager put the client area, in root-window pixels.
    QRect rootGeometry() const;
    void close();

private:
    bool managed() const;

    QProcess m_process;
    quint32 m_id = 0;
};

// A window of another process that its own requests draw, without a
// background of its own (tests/support/DrawingWindowProgram.cpp), placed
// where asked. Every wait here blocks the calling thread without running
// its event loop, as a busy program does.
class DrawingWindow {
public:
    enum class Mode {
        // A child covers the top level wholly and draws stripes on each Expose.
        covered,
        // The same, showing a small window of its own as it first draws.
        popping,
        // The top level alone, drawing nothing.
        never,
    };
    // Once the program has mapped its window.
    DrawingWindow(Mode mode, const QRect& rect);
    ~DrawingWindow();
    DrawingWindow(const DrawingWindow&) = delete;
    DrawingWindow& operator=(const DrawingWindow&) = delete;

    quint32 id() const { return m_id; }
    // The covering child; 0 without one.
    quint32 child() const { return m_child; }
    qint32 processID() const { return qint32(m_process.processId()); }
    // Waits until the server has carried out the program's drawing this
    // many times.
    bool drawn(int times = 1);
    // The Expose events the top level and the child have had, every one the
    // server sent before the question included; -1 when the program did not
    // answer.
    std::pair<int, int> exposes();

private:
    // Reads the program's lines until one begins with prefix; its words.
    QStringList readUntil(const QString& prefix);

    QProcess m_process;
    quint32 m_id = 0;
    quint32 m_child = 0;
    int m_drawings = 0;
};

// Stops another process the moment one of its top-level windows maps,
// before its application can draw into it. Made before that process starts,
// it follows every top-level window from its creation, on a connection and,
// once told which process, a thread of its own.
class StopAtMap {
public:
    StopAtMap();
    // Waits for the thread.
    ~StopAtMap();
    StopAtMap(const StopAtMap&) = delete;
    StopAtMap& operator=(const StopAtMap&) = delete;

    // Stops processID (SIGSTOP) as one of its top-level windows maps, if
    // one does within the state deadline, watching on the thread.
    void stopOnMap(qint32 processID);
    // The window that mapped, once the process is stopped; 0 until then.
    quint32 stopped() const { return m_stopped; }
    // Waits for the thread to end, as a program busy meanwhile does: the
    // window that mapped, or 0 when none did in time.
    quint32 wait();

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
    std::atomic<quint32> m_stopped = 0;
    std::thread m_watch;
};

// A window of this process, above the managed windows, shown and exposed.
std::unique_ptr<QWidget> ownWindow(const QColor& colour, const QRect& rect);

// The window the window manager calls active, as xdotool reads it: its id
// in decimal, or empty when none is.
QString activeWindow();

// The windows process pid made, the shown ones only unless told otherwise,
// with exactly this title when one is given: their ids in decimal. The
// title is read as the window manager shows it, from _NET_WM_NAME in UTF-8:
// xdotool's --name matches the legacy WM_NAME, which in the C locale holds
// a title's UTF-8 bytes as Latin-1, so that no title beyond ASCII matched.
QStringList windowsOf(qint64 pid, const QString& title = {}, bool onlyShown = true);

// Openbox drops requests that come while it starts, so a test maps no
// window before it answers one.
bool windowManagerAnswers();

// Register once per test program that maps windows.
class WindowManagerReady : public testing::Environment {
    void SetUp() override { ASSERT_TRUE(windowManagerAnswers()); }
};

} // namespace X11TestWindows
