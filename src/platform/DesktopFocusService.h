#pragma once

#include "platform/AtspiAccessibility.h"
#include "platform/FocusService.h"
#include "platform/X11FocusControl.h"
#include "platform/XcbConnection.h"

// The focus service of the X11 desktop: windows, activation and keys through
// the X server, elements through the accessibility bus.
class DesktopFocusService final : public FocusService {
public:
    // Throws LabError when the X display cannot be reached.
    DesktopFocusService() : m_x11(m_connection) {}

    bool isTrusted() override { return m_accessibility.isTrusted(); }
    std::optional<DesktopWindow> frontmostWindow() override { return m_x11.frontmostWindow(); }
    bool hasInputFocus(const DesktopWindow& window) override { return m_x11.hasInputFocus(window); }
    void activate(const DesktopWindow& window) override { m_x11.activate(window); }
    bool modifiersDown() override { return m_x11.modifiersDown(); }
    bool postPaste() override { return m_x11.postPaste(); }

    std::optional<AccessibleElement> focusedElement(qint32 processID) override {
        return m_accessibility.focusedElement(processID);
    }
    std::optional<AccessibleElement> focusedWindow(qint32 processID) override {
        return m_accessibility.focusedWindow(processID);
    }
    std::optional<AccessibleElement> windowOf(const AccessibleElement& element) override {
        return m_accessibility.windowOf(element);
    }
    AccessibleDescription describe(const AccessibleElement& element) override {
        return m_accessibility.describe(element);
    }
    bool grabFocus(const AccessibleElement& element) override { return m_accessibility.grabFocus(element); }

private:
    XcbConnection m_connection;
    X11FocusControl m_x11;
    AtspiAccessibility m_accessibility;
};
