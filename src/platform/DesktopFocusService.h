/*
 * Splits focus work between two backends that answer in different ways. Questions about windows
 * and keys go straight to m_x11 and return their result on the calling thread. Questions about
 * accessible elements are wrapped in a lambda and handed to AccessibilityThread::run together with
 * the caller's guard, and come back as a task to await. Apart from the X connection and the
 * reference to that thread, the class keeps no state between calls.
 */
#pragma once

#include "platform/AccessibilityThread.h"
#include "platform/AtspiAccessibility.h"
#include "platform/FocusService.h"
#include "platform/X11FocusControl.h"
#include "platform/XcbConnection.h"

// The focus service of the X11 desktop: windows, activation and keys through
// the X server, elements through the accessibility bus on the accessibility
// thread.
class DesktopFocusService final : public FocusService {
public:
    // Asks its element questions on accessibility. Throws LabError when the
    // X display cannot be reached.
    explicit DesktopFocusService(AccessibilityThread& accessibility)
        : m_accessibility(accessibility), m_x11(m_connection) {}

    QCoro::Task<bool> isTrusted(const QObject* guard) override {
        return m_accessibility.run(guard, [] { return AtspiAccessibility::isTrusted(); });
    }
    std::optional<DesktopWindow> frontmostWindow() override { return m_x11.frontmostWindow(); }
    bool hasInputFocus(const DesktopWindow& window) override { return m_x11.hasInputFocus(window); }
    void activate(const DesktopWindow& window) override { m_x11.activate(window); }
    bool modifiersDown() override { return m_x11.modifiersDown(); }
    QList<quint8> keysDown() override { return m_x11.keysDown(); }
    PasteKeystroke postPaste() override { return m_x11.postPaste(); }

    QCoro::Task<std::optional<AccessibleElement>> focusedElement(const QObject* guard, qint32 processID) override {
        // processID is captured by value because the lambda is handed to another thread and may
        // run after this call has returned, when a reference to the parameter would dangle.
        return m_accessibility.run(guard, [processID] { return AtspiAccessibility::focusedElement(processID); });
    }
    QCoro::Task<std::optional<AccessibleElement>> lastFocusedElement(const QObject* guard, qint32 processID) override {
        return m_accessibility.run(guard, [processID] { return AtspiAccessibility::lastFocused(processID); });
    }
    QCoro::Task<std::optional<AccessibleElement>> focusedWindow(const QObject* guard, qint32 processID) override {
        return m_accessibility.run(guard, [processID] { return AtspiAccessibility::focusedWindow(processID); });
    }
    QCoro::Task<std::optional<AccessibleElement>> windowOf(const QObject* guard, AccessibleElement element) override {
        // The element is moved into the lambda, so the closure owns it until the question has run,
        // whatever the caller does with its own copy meanwhile. The same holds for the element
        // questions below.
        return m_accessibility.run(guard,
                                   [element = std::move(element)] { return AtspiAccessibility::windowOf(element); });
    }
    QCoro::Task<QList<AccessibleElement>> children(const QObject* guard, AccessibleElement element) override {
        return m_accessibility.run(guard,
                                   [element = std::move(element)] { return AtspiAccessibility::children(element); });
    }
    QCoro::Task<AccessibleDescription> describe(const QObject* guard, AccessibleElement element) override {
        return m_accessibility.run(guard,
                                   [element = std::move(element)] { return AtspiAccessibility::describe(element); });
    }
    QCoro::Task<> refocus(const QObject* guard, AccessibleElement element, std::chrono::milliseconds bound) override {
        // Here and in hasFocusAgain the caller's bound is passed on to run; the other element
        // questions leave that argument out.
        return m_accessibility.run(
            guard, [element = std::move(element)] { AtspiAccessibility::refocus(element); }, bound);
    }
    QCoro::Task<bool> hasFocusAgain(const QObject* guard, AccessibleElement element, AccessibleElement holder,
                                    AccessibleElement window, std::chrono::milliseconds bound) override {
        return m_accessibility.run(
            guard,
            [element = std::move(element), holder = std::move(holder), window = std::move(window)] {
                return AtspiAccessibility::hasFocusAgain(element, holder, window);
            },
            bound);
    }

private:
    // Held by reference, not owned: the thread object must outlive this service.
    AccessibilityThread& m_accessibility;
    // Must stay declared before m_x11. Members are built in declaration order and destroyed in
    // reverse, so the connection exists before X11FocusControl receives it and is still there
    // while that is torn down.
    XcbConnection m_connection;
    X11FocusControl m_x11;
};
