#pragma once

#include "app/shell/InstalledCopy.h"

#include <QString>

#include <optional>

// What "Check for Updates…" tells: how this copy of Vantrel is updated, with
// the command that does it, if any.
struct UpdateNotice {
    // The sentences; when a command follows, they end with a colon.
    QString text;
    // A command for the shell, run in the source folder; empty when none.
    QString command;

    // One line, for the status line.
    QString plainText() const;
    // For a label: the command on a line of its own that never wraps, so it
    // reads, and copies, as one command.
    QString richText() const;

    // The copy a Debian package installed: updated with the system.
    static UpdateNotice package();
    // A copy built from source, installed as copy says or, without one,
    // running from its build folder; home is the user's home folder, which
    // the command writes as ~.
    static UpdateNotice fromSource(const std::optional<InstalledCopy>& copy, const QString& home);
    // This running copy's.
    static UpdateNotice forThisCopy();
};
