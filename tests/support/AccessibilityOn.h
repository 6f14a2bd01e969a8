#pragma once

#include "TestSupport.h"

#include "platform/AccessibilitySwitch.h"
#include "platform/AccessibilityThread.h"

#include <QTest>

#include <memory>

// Turns the desktop's accessibility switch on as "Enable Accessibility…"
// does, as a user of Capture and paste, Smart Capture or a screen reader has
// it, and waits until that is done; false when it failed or did not end
// within the deadline.
inline bool switchAccessibilityOn() {
    struct Outcome {
        bool ended = false;
        bool failed = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    AccessibilitySwitch::turnOn(AccessibilityThread::shared(), AccessibilitySwitch::Use::pasting,
                                [outcome](const QString&, bool failed) {
                                    outcome->ended = true;
                                    outcome->failed = failed;
                                });
    return QTest::qWaitFor([&] { return outcome->ended; }, TestSupport::stateDeadline) && !outcome->failed;
}
