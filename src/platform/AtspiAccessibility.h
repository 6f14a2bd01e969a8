#pragma once

#include "platform/FocusService.h"

#include <optional>

// The accessibility half of the focus service, over AT-SPI2 (libatspi): the
// applications registered on the accessibility bus, their focused elements
// and windows. Every call to an application waits at most 250 ms.
class AtspiAccessibility {
public:
    // Connects to the accessibility bus once per process; without a bus
    // nothing is ever asked and nothing is trusted.
    AtspiAccessibility();

    bool isTrusted() const;
    std::optional<AccessibleElement> focusedElement(qint32 processID) const;
    std::optional<AccessibleElement> focusedWindow(qint32 processID) const;
    std::optional<AccessibleElement> windowOf(const AccessibleElement& element) const;
    AccessibleDescription describe(const AccessibleElement& element) const;
    bool grabFocus(const AccessibleElement& element) const;

private:
    bool m_connected = false;
};
