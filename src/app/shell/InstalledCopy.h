#pragma once

#include <QString>

#include <optional>

// Where cmake --install put a copy of Vantrel: the prefix of its program
// (<prefix>/bin/vantrel), recognised by the menu entry the same installation
// writes under <prefix>/share/applications. Main thread only: it looks at
// the folder the running program was loaded from.
struct InstalledCopy {
    QString prefix;
    // Whether this user may replace the program there; else installing
    // again takes sudo.
    bool writable = false;

    // The installation program belongs to; nothing for a program with no
    // installation around it, such as one in the build folder.
    static std::optional<InstalledCopy> of(const QString& program);
};
