#pragma once

#include "document/CaptureFileFormat.h"

#include <QFileDialog>

// A save panel for one image file of one format, which it alone offers. A
// name typed without the format's extension, or with the other format's,
// gets it (ImageFiles::withExtension) before the panel looks for the file,
// so the file written carries its format's extension and the panel's
// question about replacing a file is about that file.
class ImageSavePanel final : public QFileDialog {
public:
    explicit ImageSavePanel(CaptureFileFormat format, QWidget* parent = nullptr);

    void accept() override;

private:
    CaptureFileFormat m_format;
};
