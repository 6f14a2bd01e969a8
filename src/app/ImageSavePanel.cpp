#include "app/ImageSavePanel.h"

#include "capture/ImageFiles.h"

#include <QFileInfo>

ImageSavePanel::ImageSavePanel(CaptureFileFormat format, QWidget* parent) : QFileDialog(parent), m_format(format) {
    setAcceptMode(QFileDialog::AcceptSave);
    setMimeTypeFilters({format == CaptureFileFormat::png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg")});
}

void ImageSavePanel::accept() {
    const QStringList typed = selectedFiles();
    const QString named = typed.size() == 1 ? ImageFiles::withExtension(typed.first(), m_format) : QString();
    // A typed folder's name is where the panel goes, not a file.
    if (named.isEmpty() || named == typed.first() || QFileInfo(typed.first()).isDir()) {
        QFileDialog::accept();
        return;
    }
    // The name field keeps its text against selectFile while it has the
    // focus, which it gets back should the panel stay.
    QWidget* field = focusWidget();
    if (field) field->clearFocus();
    selectFile(named);
    QFileDialog::accept();
    if (field && isVisible()) field->setFocus();
}
