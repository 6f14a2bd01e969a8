/*
 * Builds the save-first alert, reads its answer and writes the PNG. The asker shows the alert from
 * makeAlert, passes it to choiceOf once closed, and can describe a save panel with pngPanel before
 * handing the chosen path to savePNG.
 */
#include "app/SaveFirstPrompt.h"

#include "base/OnWorker.h"
#include "capture/ImageFiles.h"
#include "capture/SaveFolder.h"

#include <QByteArray>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace SaveFirstPrompt {

QMessageBox* makeAlert(const Question& question, QWidget* parent) {
    auto* alert = new QMessageBox(parent);
    alert->setText(question.message);
    alert->setInformativeText(question.detail);
    QPushButton* save = alert->addButton(question.save, QMessageBox::AcceptRole);
    // choiceOf tells the buttons apart by object name, because their labels change with the
    // question. Cancel has no name and falls through to its last return.
    save->setObjectName(QStringLiteral("save"));
    alert->setEscapeButton(alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
    alert->addButton(question.proceed, QMessageBox::DestructiveRole)->setObjectName(QStringLiteral("proceed"));
    alert->setDefaultButton(save);
    return alert;
}

Choice choiceOf(const QMessageBox& alert) {
    const QAbstractButton* clicked = alert.clickedButton();
    // Null until a button has closed the alert; without an answer, nothing is saved or thrown
    // away.
    if (!clicked) return Choice::cancel;
    if (clicked->objectName() == u"save") return Choice::save;
    if (clicked->objectName() == u"proceed") return Choice::proceed;
    return Choice::cancel;
}

FilePanelRequest pngPanel(const QString& name, const QString& folder) {
    return {.mode = FileChooserPortal::Mode::save,
            .title = QStringLiteral("Save Image"),
            .acceptLabel = QStringLiteral("Save"),
            .folder = folder,
            .name = name,
            .filterName = QStringLiteral("PNG image"),
            .patterns = {QStringLiteral("*.png")},
            .imageFormat = CaptureFileFormat::png};
}

QCoro::Task<> savePNG(const QObject* guard, RenderSnapshot snapshot, QString path) {
    // Encoding ends before the folder is touched, so an encoding that throws writes nothing. The
    // lambdas hold copies, independent of this coroutine's frame.
    const QByteArray png = co_await onWorker(guard, [snapshot] { return snapshot.pngData(); });
    co_await SaveFolder::write(QFileInfo(path).absolutePath(), guard, [png, path](WriteProgress& progress) {
        ImageFiles::replace(png, path, &progress);
        return true;
    });
}

} // namespace SaveFirstPrompt
