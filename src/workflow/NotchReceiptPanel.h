#pragma once

#include "workflow/CaptureAcknowledgement.h"
#include "workflow/NotchReceiptGeometry.h"

#include <QWidget>

class NotchReceiptView;
class Scheduler;

// The borderless window that carries the notch receipt, a PanelWindow:
// above other windows (an open menu of ours excepted), outside the window
// manager, never activating, never focused, and passing every click to what
// lies beneath. Its frame never changes while shown; its
// outline is a window mask that follows the receipt's reveal.
class NotchReceiptPanel : public QWidget {
public:
    // The identifier other code finds the receipt by.
    static inline const QString identifier = QStringLiteral("VantrelCaptureReceipt");

    // Builds the collapsed receipt for the geometry and the outcome.
    NotchReceiptPanel(Scheduler& scheduler, const NotchReceiptGeometry& geometry, CaptureAcknowledgement outcome);

    // The frame in global screen points, y up.
    const QRectF& frame() const { return m_frame; }
    NotchReceiptView* contentView() const { return m_view; }

    // Shows the panel without activating anything, beneath an open menu.
    void orderFrontRegardless();

private:
    void followReveal();

    QRectF m_frame;
    NotchReceiptView* m_view;
};
