#pragma once

#include "platform/AccessibilitySwitch.h"
#include "platform/AccessibilityThread.h"

#include "BenchAwait.h"
#include "BenchFailure.h"

#include <chrono>
#include <memory>
#include <optional>

// Turns the session's accessibility switch on as "Enable Accessibility…"
// does, and waits until it is; a benchmark without it would measure nothing.
// Throws BenchFailure with the switch's sentence when it could not.
inline void turnAccessibilityOn() {
    struct Answer {
        std::optional<QString> failure;
        bool done = false;
    };
    // Shared, as the answer may come after the wait gave up.
    const auto answer = std::make_shared<Answer>();
    AccessibilitySwitch::turnOn(AccessibilityThread::shared(), AccessibilitySwitch::Use::smartCapture,
                                [answer](const QString& sentence, bool failed) {
                                    if (failed) answer->failure = sentence;
                                    answer->done = true;
                                });
    BenchAwait::waitUntil([&] { return answer->done; }, std::chrono::seconds(30),
                          QStringLiteral("the accessibility bus to answer"));
    if (answer->failure) throw BenchFailure(*answer->failure);
}
