/*
 * Settles which file a chosen path stands for and asks about it without blocking the caller. named
 * fixes the final name, look tests the disk through SaveFolder::reach, and mayReplace suspends
 * until the user answers its alert.
 */
#include "app/ChosenFile.h"

#include "app/FilePanelRequest.h"
#include "base/NextSignal.h"
#include "capture/ImageFiles.h"
#include "capture/SaveFolder.h"

#include <QFileInfo>
#include <QMessageBox>

QString FilePanelRequest::named(const QString& chosen) const {
    if (imageFormat) return ImageFiles::withExtension(chosen, *imageFormat);
    // With the suffix "txt", "notes" becomes "notes.txt", while "notes.md" keeps its own.
    if (!defaultSuffix.isEmpty() && QFileInfo(chosen).suffix().isEmpty()) return chosen + u'.' + defaultSuffix;
    return chosen;
}

namespace ChosenFile {

QCoro::Task<Kind> look(QString chosen, QString named, const QObject* guard) {
    co_return co_await SaveFolder::reach(QFileInfo(chosen).absolutePath(), SaveFolder::answerBound, guard,
                                         [chosen, named] {
                                             // The folder test uses chosen, because named may
                                             // carry a suffix that the folder's name lacks.
                                             if (QFileInfo(chosen).isDir()) return Kind::folder;
                                             return QFileInfo::exists(named) ? Kind::file : Kind::missing;
                                         });
}

QCoro::Task<bool> mayReplace(const QObject* guard, QWidget* parent, QString title, QString path) {
    auto* alert = new QMessageBox(
        QMessageBox::Warning, title,
        QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(path).fileName()),
        QMessageBox::Yes | QMessageBox::No, parent);
    alert->setDefaultButton(QMessageBox::No);
    // Escape counts as No, so dismissing the alert does not replace the file.
    alert->setEscapeButton(QMessageBox::No);
    QObject::connect(guard, &QObject::destroyed, alert, &QObject::deleteLater);
    alert->open();
    co_await nextSignal(guard, alert, &QMessageBox::finished);
    const bool replace = alert->standardButton(alert->clickedButton()) == QMessageBox::Yes;
    alert->deleteLater();
    co_return replace;
}

} // namespace ChosenFile
