#pragma once

#include "platform/FocusService.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Pasteboard;
class Scheduler;

// The focused text field of another application, remembered when a "Capture
// and paste" request starts so the delivered image can be pasted into it.
// Never changes after it is made; usable for 120 seconds.
class PasteBackTarget : public std::enable_shared_from_this<PasteBackTarget> {
public:
    // The identifier (WM_CLASS class) of the synthetic composer, the only
    // destination a rehearsal accepts.
    static const QString rehearsalComposer;

    // The frontmost other application's pasteable text element that had the
    // keyboard focus when the shortcut came, as the application told before
    // the shortcut's grab hid it, and the element's window. scheduler is the
    // clock of the target's age and of the waits, which guard, the object
    // that waits for the target, abandons as it goes, with the questions to
    // the destination still out; rehearsal is true in the
    // paste-back rehearsal run. Throws LabError with the status-line sentence
    // when there is no such element, or the accessibility bus or the
    // destination does not answer in time. The elements are asked for off
    // the main thread, which meanwhile goes on with its events.
    static QCoro::Task<std::shared_ptr<PasteBackTarget>> captureFocusedTarget(std::shared_ptr<FocusService> focus,
                                                                              Scheduler& scheduler,
                                                                              const QObject* guard, bool rehearsal);

    // A text area, text field or editable combo box that is editable, not
    // read-only, and enabled or sensitive. Password fields, terminals and
    // elements that do not say what they are never are.
    // guard is the object whose code runs after each question.
    static QCoro::Task<bool> isPasteableElement(FocusService& focus, const QObject* guard, AccessibleElement element);
    // element when it is pasteable, else the line edit of an editable combo
    // box, which Qt says has the focus in its place; nothing otherwise.
    static QCoro::Task<std::optional<AccessibleElement>> pasteableAt(FocusService& focus, const QObject* guard,
                                                                     AccessibleElement element);

    // Waits until the shortcut's keys are released, gives the front
    // back to the destination, leaves it time to settle from the shortcut's
    // grab (0.3 s from when it answered the lookup, which the keys held that
    // long have already given it), waits until its field has the focus again
    // and is on the screen, and types the paste keystroke there, as exactly
    // Ctrl+V: only while no other key is down, and, once a key other than
    // the shortcut's was seen down (the user typing on), once every key has
    // been up for 0.2 s. Once the shortcut's keys are up this takes at most
    // about 0.8 seconds, however long the destination takes to answer and
    // whatever the user types meanwhile. expectedChangeCount is the
    // pasteboard's change count right after the capture's image was
    // written; isCurrent answers whether the capture still holds the
    // operation gate. Completes once the keystroke is posted; otherwise
    // throws LabError and posts nothing. The target stays alive until the
    // task ends; guard, the object that waits for the paste, abandons its
    // waits and its questions to the destination as it goes.
    QCoro::Task<> restoreAndPaste(const Pasteboard& pasteboard, qint64 expectedChangeCount,
                                  std::function<bool()> isCurrent, const QObject* guard) const;

    const DesktopWindow& destination() const { return m_destination; }
    const RunningApplication& application() const { return m_destination.application; }
    const AccessibleElement& element() const { return m_element; }
    const AccessibleElement& window() const { return m_window; }
    // The scheduler's time when the target was made, in seconds: the
    // destination had answered its lookup, and so seen the shortcut's grab.
    double createdAt() const { return m_createdAt; }

private:
    PasteBackTarget(std::shared_ptr<FocusService> focus, Scheduler& scheduler, DesktopWindow destination,
                    AccessibleElement element, AccessibleElement holder, AccessibleElement window,
                    QList<quint8> pressed);

    static QCoro::Task<std::shared_ptr<PasteBackTarget>>
    findFocusedTarget(std::shared_ptr<FocusService> focus, Scheduler& scheduler, const QObject* guard, bool rehearsal);
    // The element of the application that had the keyboard focus when the
    // shortcut came: what it last said took the focus, else a field it says
    // has it now, else, once the shortcut's keys are up, what it says then.
    // pressed are the keys that were down as the shortcut came.
    static QCoro::Task<std::optional<AccessibleElement>>
    typedIn(FocusService& focus, Scheduler& scheduler, const QObject* guard, qint32 processID, QList<quint8> pressed);

    QCoro::Task<> pasteWhenRestored(const Pasteboard& pasteboard, qint64 expectedChangeCount,
                                    std::function<bool()> isCurrent, const QObject* guard) const;
    // Waits, about 2 seconds at most, until the shortcut's keys are up, and
    // gives the scheduler's time when a key other than the shortcut's was
    // last seen down meanwhile (minus infinity for none).
    QCoro::Task<double> shortcutReleased(const std::function<bool()>& isCurrent, const QObject* guard) const;
    // Posts the paste keystroke once the destination has settled, has its
    // field back and the keyboard is quiet, each look at the field bounded
    // by deadline. typed is when a key other than the shortcut's was last
    // seen down.
    QCoro::Task<> pasteOnceReady(const Pasteboard& pasteboard, qint64 expectedChangeCount,
                                 const std::function<bool()>& isCurrent, const QObject* guard, double deadline,
                                 double typed) const;
    // Whether the destination's application, element and window have the
    // focus again, and the element is on the screen; false once the
    // scheduler's clock reaches deadline.
    QCoro::Task<bool> focusReturned(const QObject* guard, double deadline) const;

    std::shared_ptr<FocusService> m_focus;
    Scheduler& m_scheduler;
    DesktopWindow m_destination;
    AccessibleElement m_element;
    // The element that said it had the focus for m_element: m_element
    // itself, or the editable combo box whose line edit it is.
    AccessibleElement m_holder;
    AccessibleElement m_window;
    // The keys that were down as the shortcut came, its own key among them.
    QList<quint8> m_pressed;
    double m_createdAt;
};
