#include "workflow/NotchReceiptPanel.h"

#include "platform/ScreenSpace.h"
#include "workflow/NotchReceiptView.h"
#include "workflow/PanelWindow.h"

#include <QRegion>

NotchReceiptPanel::NotchReceiptPanel(Scheduler& scheduler, const NotchReceiptGeometry& geometry,
                                     CaptureAcknowledgement outcome)
    : QWidget(nullptr, PanelWindow::flags | Qt::WindowTransparentForInput), m_frame(geometry.frame),
      m_view(new NotchReceiptView(scheduler, geometry, outcome, this)) {
    setObjectName(identifier);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(ScreenSpace::current().fromModel(m_frame).toRect());
    m_view->move(0, 0);
    m_view->onFrame = [this] { followReveal(); };
    followReveal();
}

void NotchReceiptPanel::orderFrontRegardless() { PanelWindow::show(*this); }

void NotchReceiptPanel::followReveal() {
    // Without a compositor nothing outside the outline may be drawn at all;
    // the mask also keeps the window's shape exactly the receipt's.
    const QPainterPath outline = m_view->outlinePath(m_view->presentedRevealHeight());
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}
