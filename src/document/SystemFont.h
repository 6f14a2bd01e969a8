#pragma once

#include <QFont>
#include <QString>

// The desktop's sans-serif interface face, in which text annotations and
// counter numbers are set.
struct SystemFont {
    // The family in use: the one pinned by setFamily, else the desktop's
    // default interface family.
    static QString family();
    // Pins the family, for example to one installed face so that metrics are
    // the same on every machine; an empty name returns to the desktop's
    // default. Call it before any text is laid out, from the main thread.
    static void setFamily(const QString& family);

    // The face at a point size, unhinted so that its outlines and advances
    // scale linearly.
    static QFont font(double pointSize, bool bold = false);
};
