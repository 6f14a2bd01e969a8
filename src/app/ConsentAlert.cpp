/*
 * Builds the alert, waits in a nested event loop until it is answered, and reports which button
 * was clicked.
 */
#include "app/ConsentAlert.h"

#include <QMessageBox>
#include <QPushButton>

bool askForAnalyticsConsent() {
    QMessageBox alert;
    alert.setText(QStringLiteral("Help improve Vantrel?"));
    alert.setInformativeText(QStringLiteral(
        "Share feature usage, capture timings and error categories with Vantrel through PostHog in the EU. "
        "Screenshot contents, typed text, clipboard contents and file names are never included. You can change "
        "this in Settings → Privacy."));
    QPushButton* share = alert.addButton(QStringLiteral("Share Analytics"), QMessageBox::AcceptRole);
    alert.addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    alert.setDefaultButton(share);
    alert.exec();
    // Comparing with share makes any other way out, such as Escape, count as a no.
    return alert.clickedButton() == share;
}
