/*
 * Builds the message box for an update notice and leaves it to the caller to show it.
 */
#include "app/shell/UpdateNoticeBox.h"

#include "app/shell/UpdateNotice.h"

#include <QMessageBox>

namespace UpdateNoticeBox {

QMessageBox* make(const UpdateNotice& notice, QWidget* parent) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"), notice.richText(),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("updateNotice"));
    // Left at its default, Qt would guess the format from the text.
    box->setTextFormat(Qt::RichText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

} // namespace UpdateNoticeBox
