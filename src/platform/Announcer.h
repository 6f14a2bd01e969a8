#pragma once

#include <QString>

class QObject;

// Speaks transient feedback and status lines to assistive technology.
class Announcer {
public:
    // The priority of every feedback announcement.
    static constexpr int mediumPriority = 50;
    // For a line that reports a failure the user must hear about.
    static constexpr int highPriority = 90;

    virtual ~Announcer() = default;
    virtual void announce(QObject* source, const QString& text, int priority) = 0;

    // Best effort: an accessibility alert from the source while an assistive
    // technology listens. Qt 6.4 has no announcement with text and priority.
    static Announcer& system();
};
