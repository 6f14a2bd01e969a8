#pragma once

class QDialog;
class QString;
class QWidget;

// While another process shows a panel for one of our windows (the
// desktop's file chooser), a window-modal dialog of ours that is never on
// screen stands in for it, as Qt's own native dialogs do: the window takes
// no input and counts it as its modal child meanwhile. Deleting the dialog
// ends that. Main thread only.
namespace PanelStandIn {

// Opens the stand-in, titled title, over window; the window owns it.
QDialog* open(QWidget& window, const QString& title);

} // namespace PanelStandIn
