#pragma once

#include "platform/RunningApplication.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

// A top-level window of an application on the X display.
struct DesktopWindow {
    // The application's own window (not the window manager's frame).
    quint32 window = 0;
    RunningApplication application;
    // The class part of the window's WM_CLASS, the application's identifier.
    QString windowClass;
    // What the user calls the window's application, whole: its WM_CLASS
    // class when that is a name rather than a reverse-domain identifier,
    // else the window's title, else the executable's name.
    QString name;
};

// An object on the accessibility bus. Two elements are the same object when
// the bus name of their application's connection and their object path agree.
struct AccessibleElement {
    QString busName;
    QString path;

    friend bool operator==(const AccessibleElement& a, const AccessibleElement& b) {
        return a.busName == b.busName && a.path == b.path;
    }
};

// The roles that matter for pasting; every other role is `other`.
enum class AccessibleRole { text, entry, comboBox, passwordText, other };

struct AccessibleStates {
    bool editable = false;
    bool readOnly = false;
    bool enabled = false;
    bool sensitive = false;
    bool focused = false;
    bool focusable = false;
};

// What an element says of itself; nothing where the question went unanswered.
struct AccessibleDescription {
    std::optional<AccessibleRole> role;
    std::optional<AccessibleStates> states;
};

// What came of posting the paste keystroke.
enum class PasteKeystroke {
    // Control and V went out with no other key down: the focused window got
    // exactly Ctrl+V.
    posted,
    // Nothing went out: a key was down, and would have joined the keystroke.
    keysHeld,
    // Nothing went out: the keys cannot be made, or the X server did not
    // answer in time.
    failed,
};

// The desktop's keyboard focus as paste-back needs it: which application and
// element have it, how to give it back, and the paste keystroke. The window
// questions are quick ones to the X server and answered at once; the element
// questions go to another application over the accessibility bus, off the
// main thread, and each waits for the answers within its bound (2 s unless
// given one). An element question the bus does not answer in time throws
// AccessibilityTimeout. Each element question takes as guard the object
// whose code runs after it: once that goes, the question's await is
// abandoned (base/WaitAbandoned.h) and its late answer dropped.
class FocusService {
public:
    virtual ~FocusService() = default;

    // Whether the accessibility registry answers and the desktop's
    // accessibility switch is on; without both no element can be read. A bus
    // that takes the question and gives no answer in time throws
    // AccessibilityTimeout.
    virtual QCoro::Task<bool> isTrusted(const QObject* guard) = 0;

    // The active window and its application; nothing when no window is active.
    virtual std::optional<DesktopWindow> frontmostWindow() = 0;
    // Whether the keyboard focus is in window (it or a window inside it) and
    // window still belongs to the same process.
    virtual bool hasInputFocus(const DesktopWindow& window) = 0;
    // Asks the window manager to activate and raise window.
    virtual void activate(const DesktopWindow& window) = 0;
    // Whether Shift, Control, Alt or Super is held down.
    virtual bool modifiersDown() = 0;
    // The codes of the keys held down now.
    virtual QList<quint8> keysDown() = 0;
    // Control down, V down, V up, Control up, to whichever window has the
    // keyboard focus, only while no key at all is down (a lock that is on
    // is no key down); the look at the keys and the keystroke are one step,
    // so a key pressed meanwhile cannot join it.
    virtual PasteKeystroke postPaste() = 0;

    // The outermost element of the application with this process id that
    // says it has the keyboard focus now. GTK says none has while a key
    // grab of another client holds the keyboard.
    virtual QCoro::Task<std::optional<AccessibleElement>> focusedElement(const QObject* guard, qint32 processID) = 0;
    // The element of that application that last said it took the keyboard
    // focus, else the last that said it lost it, while its window has the
    // keyboard or not; nothing when it said neither since we listen.
    virtual QCoro::Task<std::optional<AccessibleElement>> lastFocusedElement(const QObject* guard,
                                                                             qint32 processID) = 0;
    // The application's active top-level window.
    virtual QCoro::Task<std::optional<AccessibleElement>> focusedWindow(const QObject* guard, qint32 processID) = 0;
    // The top-level frame, window or dialog that holds element.
    virtual QCoro::Task<std::optional<AccessibleElement>> windowOf(const QObject* guard, AccessibleElement element) = 0;
    virtual QCoro::Task<QList<AccessibleElement>> children(const QObject* guard, AccessibleElement element) = 0;
    virtual QCoro::Task<AccessibleDescription> describe(const QObject* guard, AccessibleElement element) = 0;

    // The two questions below decide a paste, and each gives up after bound
    // with AccessibilityTimeout, however many calls it would take.
    //
    // Unless element says it has the keyboard focus, asks its application to
    // give it the focus when element can take it and is showing (as below).
    virtual QCoro::Task<> refocus(const QObject* guard, AccessibleElement element, std::chrono::milliseconds bound) = 0;
    // Whether element has the keyboard focus of its application again and is
    // on the screen, asking element and window only, never walking the
    // application's elements: no element other than element or holder (the
    // element that says it has the focus for it: element itself, or the
    // editable combo box whose line edit it is) last said it took the focus,
    // element says it is focused and window that it is active, and element
    // is showing. The field of a bar or popover that has closed is not,
    // though it may still say it is focused.
    virtual QCoro::Task<bool> hasFocusAgain(const QObject* guard, AccessibleElement element, AccessibleElement holder,
                                            AccessibleElement window, std::chrono::milliseconds bound) = 0;
};
