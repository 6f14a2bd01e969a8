#pragma once

#include "document/CaptureFileFormat.h"
#include "platform/FileChooserPortal.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a file panel asks for, whichever panel shows it (app/FilePanel): the
// desktop's through its portal or Qt's widget panel.
struct FilePanelRequest {
    FileChooserPortal::Mode mode = FileChooserPortal::Mode::open;
    QString title;
    QString acceptLabel;
    // Where the panel starts, once a look off the main thread has found it
    // there; empty: the panel's own choice.
    QString folder;
    // The name a save panel proposes.
    QString name;
    // The one filter offered: its name and its glob patterns.
    QString filterName;
    QStringList patterns;
    // A save of an image in this format, the one the panel offers: a chosen
    // name gets its extension (ImageFiles::withExtension).
    std::optional<CaptureFileFormat> imageFormat;
    // Otherwise a chosen name without any suffix gets this one.
    QString defaultSuffix;

    bool saves() const { return mode == FileChooserPortal::Mode::save; }
    // The file a save writes for the chosen path.
    QString named(const QString& chosen) const;
};
