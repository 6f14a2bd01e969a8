/*
 * Connects an acknowledgement view to a widget: each change kicks the ticker, which requests
 * repaints until the view stops moving, and each repaint draws the view's current frame.
 */
#include "workflow/MenuAcknowledgementReplica.h"

#include <QPainter>

MenuAcknowledgementReplica::MenuAcknowledgementReplica(Scheduler& scheduler, const QImage& brand, double pointSize,
                                                       QWidget* parent)
    : QWidget(parent), m_view(scheduler, brand, pointSize),
      m_ticker([this] { return m_view.isAnimating(); }, [this] { update(); }, this) {
    m_view.onChange = [this] { m_ticker.kick(); };
}

void MenuAcknowledgementReplica::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_view.paint(painter, QRectF(rect()), palette().color(QPalette::WindowText));
}
