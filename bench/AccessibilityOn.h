#pragma once

#include "platform/AccessibilitySwitch.h"

#include <QTest>
#include <QtGlobal>

// Turns the session's accessibility switch on as "Enable Accessibility…"
// does, and waits until it is; a benchmark without it would measure nothing.
inline void turnAccessibilityOn() {
    bool done = false;
    AccessibilitySwitch::turnOn(AccessibilitySwitch::Use::smartCapture, [&done](const QString& sentence, bool failed) {
        if (failed) qFatal("benchmark: %s", qPrintable(sentence));
        done = true;
    });
    if (!QTest::qWaitFor([&done] { return done; }, 30000)) qFatal("benchmark: the accessibility bus did not answer");
}
