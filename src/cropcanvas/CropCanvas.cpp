/*
 * Gestures arrive in view points and are converted by imagePoint into image pixels, the unit of
 * the anchor, the candidates and the selection; viewRect converts back for painting. Both build on
 * imageRect, so drawing and hit testing agree at every widget size. beginDrag, continueDrag and
 * endDrag must run in that order, as the anchor set by the first is what the others measure from.
 * Changes made by gestures and keys end in changedSelection, which repaints and then tells the
 * owner.
 */
#include "cropcanvas/CropCanvas.h"

#include <QColorSpace>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor orange(0xff, 0x95, 0x00);
const QColor blue(0x0a, 0x84, 0xff);
// A gesture under this many pixels in both directions is a click.
constexpr double clickLimit = 4;

} // namespace

QImage CropCanvas::placeholderImage() {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.fill(Qt::transparent);
    return image;
}

// The 1 × 1 bounds match the placeholder image, so the selection and the image agree before
// setImage is called.
CropSelection CropCanvas::emptySelection() { return CropSelection{{0, 0, 1, 1}, {}, {}, {}, {}}; }

CropCanvas::CropCanvas(QWidget* parent) : QWidget(parent), selection(emptySelection()), m_image(placeholderImage()) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Frozen window. Drag an area or click an element to select a crop."));
}

void CropCanvas::setImage(QImage image, QList<CropCandidate> candidates) {
    m_image = std::move(image);
    m_candidates = std::move(candidates);
    // The cache is checked by size alone, so a new image of the same size would otherwise still
    // show the old pixels.
    m_scaled = QPixmap();
    // An anchor is a pixel of the previous image; dropping it ends a drag in progress, and later
    // moves do nothing until the next press.
    m_anchor.reset();
    selection = CropSelection{{0, 0, double(m_image.width()), double(m_image.height())}, {}, {}, {}, {}};
    update();
    updateCursor(mapFromGlobal(QCursor::pos()));
    if (changed) changed();
}

QRectF CropCanvas::imageRect() const {
    const double bw = width();
    const double bh = height();
    const double iw = m_image.width();
    const double ih = m_image.height();
    if (iw <= 0 || ih <= 0) return {};
    // The smaller scale makes both sides fit, and the remainder is split into equal margins. A 400
    // × 200 image in an 800 × 600 view gets min(2, 3) = 2 and is drawn 800 × 400 at (0, 100).
    const double s = std::min(bw / iw, bh / ih);
    return {(bw - s * iw) / 2, (bh - s * ih) / 2, s * iw, s * ih};
}

std::optional<QPointF> CropCanvas::imagePoint(QPointF p) const {
    const QRectF r = imageRect();
    if (!(r.width() > 0 && r.height() > 0)) return std::nullopt;
    // The right and bottom edges are exclusive, so a press exactly on them starts nothing.
    const bool inside = p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
    if (!inside && !m_anchor) return std::nullopt;
    const double iw = m_image.width();
    const double ih = m_image.height();
    // With a 400 × 200 image drawn 800 × 400 at (0, 100), the view point (200, 300) becomes pixel
    // (100, 100). During a drag a point beyond the image is pulled to its edge, so the selection
    // can reach the full width and height.
    return QPointF(std::clamp((p.x() - r.left()) / r.width() * iw, 0.0, iw),
                   std::clamp((p.y() - r.top()) / r.height() * ih, 0.0, ih));
}

QRectF CropCanvas::viewRect(const CropRect& rect) const {
    const QRectF r = imageRect();
    if (m_image.width() <= 0) return {};
    // One scale serves both axes because imageRect keeps the proportions.
    const double s = r.width() / m_image.width();
    return {r.left() + s * rect.x, r.top() + s * rect.y, s * rect.width, s * rect.height};
}

std::optional<CropRect> CropCanvas::dragRect(QPointF viewPoint) const {
    const std::optional<QPointF> point = imagePoint(viewPoint);
    if (!m_anchor || !point) return std::nullopt;
    const QPointF a = *m_anchor;
    return CropRect{std::min(a.x(), point->x()), std::min(a.y(), point->y()), std::abs(a.x() - point->x()),
                    std::abs(a.y() - point->y())};
}

void CropCanvas::changedSelection() {
    update();
    if (changed) changed();
}

void CropCanvas::beginDrag(QPointF viewPoint) {
    setFocus(Qt::MouseFocusReason);
    // Cleared first because imagePoint accepts points outside the image while an anchor exists; a
    // leftover one would let a press in the margin start a drag.
    m_anchor.reset();
    m_anchor = imagePoint(viewPoint);
}

void CropCanvas::continueDrag(QPointF viewPoint) {
    const std::optional<CropRect> rect = dragRect(viewPoint);
    if (!rect) return;
    // While the button is down the selection is exactly the drag.
    selection.select({}, false, *rect);
    changedSelection();
}

void CropCanvas::endDrag(QPointF viewPoint) {
    // Computed before the anchor is cleared, since the anchor is one corner and also lets the
    // release point lie outside the image.
    const std::optional<CropRect> rect = dragRect(viewPoint);
    m_anchor.reset();
    // The press was outside the image, so the selection stays and the owner is not told.
    if (!rect) return;
    // Measured in image pixels, so at scale 2 the limit is 8 view points. Both sides must be
    // short: 3 × 3 is a click, 3 × 40 is a drag.
    const bool click = rect->width < clickLimit && rect->height < clickLimit;
    selection.select(m_candidates, click, *rect);
    changedSelection();
}

bool CropCanvas::handleKey(const QKeyEvent& event) {
    const double step = event.modifiers().testFlag(Qt::ShiftModifier) ? 10 : 1;
    const bool resize = event.modifiers().testFlag(Qt::AltModifier);
    switch (event.key()) {
    case Qt::Key_Left:
        selection.nudge(resize, -step, 0);
        break;
    case Qt::Key_Right:
        selection.nudge(resize, step, 0);
        break;
    case Qt::Key_Down:
        selection.nudge(resize, 0, step);
        break;
    case Qt::Key_Up:
        selection.nudge(resize, 0, -step);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The key is taken even without a callback, and the selection is left as it is.
        if (copyAction) copyAction();
        return true;
    // Shift+Tab arrives as Backtab: it too steps forwards.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        selection.nextSuggestion();
        break;
    case Qt::Key_Escape:
        if (cancelAction) {
            cancelAction();
            return true;
        }
        selection.clear();
        break;
    case Qt::Key_M:
        selection.useExactDrag();
        break;
    default:
        // keyPressEvent passes these keys to QWidget, which leaves them for the parent.
        return false;
    }
    // Reached by every key that acts on the selection, so changed is called even if the key made
    // no difference.
    changedSelection();
    return true;
}

// Refusing the focus change makes Qt deliver Tab and Backtab to keyPressEvent, where handleKey
// uses them.
bool CropCanvas::focusNextPrevChild(bool) { return false; }

void CropCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    beginDrag(event->position());
}

void CropCanvas::mouseMoveEvent(QMouseEvent* event) {
    updateCursor(event->position());
    if (event->buttons().testFlag(Qt::LeftButton)) continueDrag(event->position());
}

void CropCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    endDrag(event->position());
}

void CropCanvas::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(*event)) QWidget::keyPressEvent(event);
}

void CropCanvas::updateCursor(QPointF viewPoint) {
    const QRectF r = imageRect();
    // The anchor keeps the crosshair while a drag runs outside the image.
    const bool over = r.contains(viewPoint) || m_anchor;
    const Qt::CursorShape shape = over ? Qt::CrossCursor : Qt::ArrowCursor;
    if (cursor().shape() != shape) setCursor(shape);
}

const QPixmap& CropCanvas::scaledImage(const QRectF& target) {
    const double ratio = devicePixelRatioF();
    // Sized in device pixels: 400 points at a ratio of 1.5 need 600. The minimum of 1 keeps a very
    // thin image from rounding to an empty pixmap.
    const QSize size(std::max(1, int(std::lround(target.width() * ratio))),
                     std::max(1, int(std::lround(target.height() * ratio))));
    if (m_scaled.isNull() || m_scaled.size() != size) {
        // Shrinking averages the pixels; enlarging keeps them square, so the
        // user sees which pixel an edge falls on.
        const bool shrinks = size.width() < m_image.width();
        m_scaled = QPixmap::fromImage(
            size == m_image.size() ? m_image
                                   : m_image.scaled(size, Qt::IgnoreAspectRatio,
                                                    shrinks ? Qt::SmoothTransformation : Qt::FastTransformation));
        // Without the ratio the pixmap would be drawn at one point per device pixel, twice too
        // large on a display with ratio 2.
        m_scaled.setDevicePixelRatio(ratio);
    }
    return m_scaled;
}

void CropCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The widget is marked opaque, so the margins around the image, and whatever shows through its
    // transparent pixels, must be filled here.
    painter.fillRect(rect(), palette().window());
    const QRectF target = imageRect();
    if (target.width() > 0 && target.height() > 0) {
        painter.drawPixmap(target.topLeft(), scaledImage(target));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (selection.manual) {
        QPen pen(orange, 1.5);
        // The pattern is in widths of the pen: 4 points on, 3 off.
        pen.setDashPattern({4 / 1.5, 3 / 1.5});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(viewRect(*selection.manual));
    }
    // Drawn after the manual drag, so where the two coincide the blue outline lies over the
    // dashes.
    if (selection.selected) {
        const QRectF selected = viewRect(*selection.selected);
        QColor fill = blue;
        fill.setAlphaF(0.12);
        painter.fillRect(selected, fill);
        painter.setPen(QPen(blue, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(selected);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // Each marker is a 6 × 6 square centred on its corner, so it extends 3 points beyond the
        // selected rectangle.
        for (const QPointF corner : {selected.topLeft(), selected.bottomRight()})
            painter.drawRect(QRectF(corner - QPointF(3, 3), QSizeF(6, 6)));
    }
}
