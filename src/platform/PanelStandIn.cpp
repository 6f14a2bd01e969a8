/*
 * Opens a dialog that blocks its parent window without being drawn.
 */
#include "platform/PanelStandIn.h"

#include <QDialog>
#include <QString>

namespace PanelStandIn {

QDialog* open(QWidget& window, const QString& title) {
    auto* standIn = new QDialog(&window);
    standIn->setObjectName(QStringLiteral("desktopPanel"));
    standIn->setWindowTitle(title);
    // Must precede open(), which shows the dialog and makes it window-modal.
    standIn->setAttribute(Qt::WA_DontShowOnScreen);
    standIn->open();
    return standIn;
}

} // namespace PanelStandIn
