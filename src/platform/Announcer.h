#pragma once

#include <QString>

// Speaks transient feedback and status lines to assistive technology.
class Announcer {
public:
    // The priority of every feedback announcement.
    static constexpr int mediumPriority = 50;
    // For a line that reports a failure the user must hear about.
    static constexpr int highPriority = 90;

    virtual ~Announcer() = default;
    virtual void announce(const QString& text, int priority) = 0;

    // Over the accessibility bus while accessibility is on: an alert with
    // the text shows in the application's accessibility tree, and the bus's
    // announcement event carries the text, assertive from the high priority
    // on and polite below it. Said before Qt's bridge is up (at start), the
    // text is kept for an alert's lifetime and said once it is. Main thread
    // only; never waits for the bus.
    static Announcer& system();
};
