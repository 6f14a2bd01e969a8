/*
 * Asks the analytics question in a modal message box and turns the way it ended into yes, no or no
 * answer. A watcher on the application runs as long as the box does, and its flag is read before
 * the clicked button, because a quit closes the box just as a refusal would.
 */
#include "app/shell/ConsentAlert.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Sees the application being told to quit: Qt then closes every window,
// which would otherwise read as the alert's "Not Now".
class QuitWatch : public QObject {
public:
    QuitWatch() { qApp->installEventFilter(this); }
    bool quitting = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) quitting = true;
        // False lets the quit go on to the application; the filter only takes note of it.
        return false;
    }
};

} // namespace

std::optional<bool> askForAnalyticsConsent() {
    QuitWatch quit;
    QMessageBox alert;
    alert.setText(QStringLiteral("Help improve Vantrel?"));
    alert.setInformativeText(QStringLiteral(
        "Share feature usage, capture timings and error categories with Vantrel through PostHog in the EU. "
        "Screenshot contents, typed text, clipboard contents and file names are never included. You can change "
        "this in Settings → Privacy."));
    QPushButton* share = alert.addButton(QStringLiteral("Share Analytics"), QMessageBox::AcceptRole);
    QPushButton* notNow = alert.addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    alert.setDefaultButton(share);
    alert.exec();
    // Tested first, so that a quit is not taken for "Not Now".
    if (quit.quitting) return std::nullopt;
    if (alert.clickedButton() == share) return true;
    if (alert.clickedButton() == notNow) return false;
    return std::nullopt;
}
