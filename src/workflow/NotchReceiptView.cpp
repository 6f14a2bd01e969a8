/*
 * Draws the receipt from three animated values, the reveal height, the content's opacity and its
 * lift, each worked out from the scheduler's clock whenever it is asked for. Entrance and exit
 * only give these values new targets and kick the ticker, whose callback schedules a repaint and
 * tells the owner through onFrame. Painting clips to the same outline the owner reads for its
 * window mask. Layout always uses the view's full height, so the content stays put while the
 * outline uncovers it.
 */
#include "workflow/NotchReceiptView.h"

#include "workflow/CaptureFeedbackMotion.h"
#include "workflow/Scheduler.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {

// Label then symbol, this far apart.
constexpr double contentSpacing = 8;
// The content's centre sits this far above the bottom: the middle of the body.
constexpr double contentCentreFromBottom = NotchReceiptGeometry::bodyHeight / 2;
// Drawn centred in the 30-wide symbolBox, which leaves 5 free on every side; layout counts the
// box, not the glyph.
constexpr double symbolPointSize = 20;
constexpr double labelPointSize = 13;

} // namespace

// The reveal starts at the overlap, the collapsed state. m_ticker is declared last, so it is built
// after, and destroyed before, the values its callbacks read.
NotchReceiptView::NotchReceiptView(Scheduler& scheduler, const NotchReceiptGeometry& geometry,
                                   CaptureAcknowledgement outcome, QWidget* parent)
    : QWidget(parent), m_scheduler(scheduler), m_symbol(scheduler), m_label(outcome.title()), m_radius(geometry.radius),
      m_leftInset(geometry.leftInset), m_rightInset(geometry.rightInset), m_overlap(geometry.overlap),
      m_reveal(geometry.overlap), m_ticker([this] { return isAnimating(); },
                                           [this] {
                                               update();
                                               // Empty until the owner sets it. update() only
                                               // schedules the paint, so a mask set here is in
                                               // place before the frame is drawn.
                                               if (onFrame) onFrame();
                                           },
                                           this) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(geometry.frame.size().toSize());
    m_symbol.setImage(outcome.receiptSymbolName());
}

void NotchReceiptView::setLabel(const QString& text) {
    m_label = text;
    changed();
}

void NotchReceiptView::symbolChanged() { changed(); }

// Pass a bool or a double: an int converts equally well to both overloads and would not compile.
QPainterPath NotchReceiptView::outlinePath(bool collapsed) const {
    return outlinePath(collapsed ? m_overlap : double(height()));
}

QPainterPath NotchReceiptView::outlinePath(double h) const {
    const double left = m_leftInset;
    const double right = width() - m_rightInset;
    // Capped so that the corners fit a barely open outline: with a radius of 12 and h of 10, r is
    // 5 and the sides run straight down to 5.
    const double r = std::min(m_radius, h / 2);
    // One minus the quarter-circle constant of a cubic curve.
    const double k = 0.44771525 * r;
    QPainterPath path(QPointF(left, 0));
    path.lineTo(right, 0);
    path.lineTo(right, h - r);
    path.cubicTo(QPointF(right, h - k), QPointF(right - k, h), QPointF(right - r, h));
    path.lineTo(left + r, h);
    path.cubicTo(QPointF(left + k, h), QPointF(left, h - k), QPointF(left, h - r));
    path.closeSubpath();
    return path;
}

void NotchReceiptView::playEntrance(bool animated) {
    const double now = m_scheduler.now();
    const double full = height();
    if (!animated) {
        m_reveal.set(full);
        m_contentOpacity.set(1);
        m_contentLift.set(0);
    } else {
        const QEasingCurve& settle = CaptureFeedbackMotion::settleCurve();
        // All three share one start time. The slide ends at 0.18; the fade waits 0.065 and ends at
        // 0.195.
        m_reveal.animate(full, now, CaptureFeedbackMotion::revealDuration, settle);
        m_contentOpacity.animate(1, now, 0.13, settle, 0.065);
        m_contentLift.animate(0, now, 0.18, settle);
    }
    changed();
}

void NotchReceiptView::playExit() {
    const double now = m_scheduler.now();
    const QEasingCurve& retract = CaptureFeedbackMotion::retractCurve();
    // The content has faded out at 0.075, so the rest of its slide, up to 0.11, is not seen.
    m_contentOpacity.animate(0, now, 0.075, CaptureFeedbackMotion::settleCurve());
    m_contentLift.animate(hiddenLift, now, 0.11, retract);
    // Back inside the notch exactly when the retraction ends.
    m_reveal.animate(m_overlap, now, CaptureFeedbackMotion::retractDuration - 0.025, retract, 0.025);
    changed();
}

double NotchReceiptView::presentedRevealHeight() const { return m_reveal.presented(m_scheduler.now()); }

double NotchReceiptView::presentedContentOpacity() const { return m_contentOpacity.presented(m_scheduler.now()); }

double NotchReceiptView::presentedContentLift() const { return m_contentLift.presented(m_scheduler.now()); }

bool NotchReceiptView::isAnimating() const {
    const double now = m_scheduler.now();
    // The symbol counts too, since it may still be moving when the outline and content have come
    // to rest.
    return m_reveal.isAnimating(now) || m_contentOpacity.isAnimating(now) || m_contentLift.isAnimating(now) ||
           m_symbol.isAnimating(now);
}

// Measuring and painting must both use this font, or the boxes would not fit the text.
QFont NotchReceiptView::labelFont() const {
    QFont font = this->font();
    font.setPointSizeF(labelPointSize);
    font.setWeight(QFont::Medium);
    return font;
}

double NotchReceiptView::contentLeft() const {
    const double labelWidth = QFontMetricsF(labelFont()).horizontalAdvance(m_label);
    const double contentWidth = labelWidth + contentSpacing + symbolBox;
    // Half the difference of the insets moves the centre to that of the outline: width 200 with
    // insets 20 and 10 gives 105, the middle of 20 to 190.
    const double centre = width() / 2.0 + (m_leftInset - m_rightInset) / 2;
    return centre - contentWidth / 2;
}

QRectF NotchReceiptView::labelRect() const {
    const QFontMetricsF metrics(labelFont());
    const double centreY = height() - contentCentreFromBottom;
    return QRectF(contentLeft(), centreY - metrics.height() / 2, metrics.horizontalAdvance(m_label), metrics.height());
}

QRectF NotchReceiptView::symbolRect() const {
    const double centreY = height() - contentCentreFromBottom;
    return QRectF(labelRect().right() + contentSpacing, centreY - symbolBox / 2, symbolBox, symbolBox);
}

void NotchReceiptView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip shapes the body as far as it is revealed, and cuts the label and symbol at the same
    // edge.
    painter.setClipPath(outlinePath(presentedRevealHeight()));
    painter.fillPath(outlinePath(false), Qt::black);
    const double opacity = presentedContentOpacity();
    if (opacity <= 0) return;
    painter.setOpacity(opacity);
    // Negative because y runs down: a lift of 3 draws the content 3 higher, towards the notch.
    painter.translate(0, -presentedContentLift());
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    // Plain text: the label is never read as markup.
    painter.drawText(labelRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
    const QRectF box = symbolRect();
    const QRectF glyph(box.center() - QPointF(symbolPointSize / 2, symbolPointSize / 2),
                       QSizeF(symbolPointSize, symbolPointSize));
    m_symbol.paint(painter, glyph, Qt::white, m_scheduler.now());
}

// Repaint and onFrame both come from the ticker's callback, which keeps the mask in step with the
// drawing.
void NotchReceiptView::changed() { m_ticker.kick(); }
