/*
 * Left-button events set m_anchor and derive m_selection from it in view points. Release converts
 * the result to image pixels and hands it to onFinish through report, which Escape also uses with
 * no rectangle. Painting reads m_selection and never changes it: each dirty rectangle gets the
 * dimmed snapshot, then the undimmed part, and the outline and hint go on top. A press repaints
 * the whole view, while a drag repaints only what changedRegion finds.
 */
#include "capture/SelectionView.h"

#include "capture/SelectionGuidesView.h"
#include "capture/SelectionWindow.h"
#include "document/CaptureGeometry.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// What must be repainted when the outlined rectangle changes from one
// rectangle to another: the area whose dimming changes plus both outlines.
QRegion changedRegion(const std::optional<QRectF>& before, const std::optional<QRectF>& after) {
    QRegion inside;
    QRegion outlines;
    for (const auto& rect : {before, after}) {
        if (!rect) continue;
        const QRect aligned = rect->toAlignedRect();
        // Starting from an empty region, two xors leave the pixels inside exactly one of the
        // rectangles. Growing from 100 to 120 wide marks only the 20-wide strip, since the shared
        // part keeps its brightness.
        inside = inside.xored(QRegion(aligned));
        // The band reaches 2 pixels to either side of the aligned edge, which covers the 1-wide
        // pen at fractional positions. For a rectangle of 4 pixels or less the inner cut is empty,
        // so all of it is repainted.
        const QRect outer = aligned.adjusted(-2, -2, 2, 2);
        outlines += QRegion(outer).subtracted(QRegion(aligned.adjusted(2, 2, -2, -2)));
    }
    return inside + outlines;
}

const QPointF hintOrigin(28, 28);
constexpr qreal hintPadding = 8;

QFont hintFont() {
    QFont font = QGuiApplication::font();
    font.setPixelSize(16);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

SelectionView::SelectionView(QImage image, QSizeF size) : m_image(std::move(image)) {
    resize(size.toSize());
    m_guides = new SelectionGuidesView(this);
    m_guides->resize(this->size());
    // Qt no longer erases the background, so paintSnapshot has to cover every dirty pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
}

bool SelectionView::acceptsFirstMouse() const {
    return isEnabled() && !testAttribute(Qt::WA_TransparentForMouseEvents) &&
           !window()->windowFlags().testFlag(Qt::WindowTransparentForInput);
}

void SelectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    makeKey();
    m_anchor = event->position();
    m_selection.reset();
    // The old rectangle may lie anywhere, so the full repaint dims it again and removes its
    // outline.
    update();
}

void SelectionView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    dragTo(event->position());
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The release point counts even when no move event came before it. A plain click gives an
    // empty rectangle here and fails the size test below, as does a drag of 50 × 1.
    if (m_anchor) dragTo(event->position());
    if (m_selection && m_selection->width() >= 2 && m_selection->height() >= 2) {
        report(CaptureGeometry::pixelRect(*m_selection, width(), height(), m_image.width(), m_image.height()));
    } else {
        report(std::nullopt);
    }
}

void SelectionView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) report(std::nullopt);
}

void SelectionView::enterEvent(QEnterEvent*) {
    // The keyboard, and with it Escape, follows the pointer between displays,
    // except while a drag holds the button.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) makeKey();
}

void SelectionView::resizeEvent(QResizeEvent*) { m_guides->resize(size()); }

void SelectionView::dragTo(QPointF point) {
    if (!m_anchor) return;
    const QPointF a = *m_anchor;
    // The corners are sorted so that a drag may go in any direction: from (50, 80) to (20, 100)
    // gives origin (20, 80) and size 30 × 20.
    const QRectF spanned(std::min(a.x(), point.x()), std::min(a.y(), point.y()), std::abs(point.x() - a.x()),
                         std::abs(point.y() - a.y()));
    // Kept before the overwrite, so that the old outline is repainted too.
    const std::optional<QRectF> before = m_selection;
    // Positions can fall outside the view while the button is held; the selection then stops at
    // the view's edge.
    m_selection = spanned.intersected(QRectF(rect()));
    update(changedRegion(before, m_selection));
}

void SelectionView::report(std::optional<QRectF> pixels) {
    if (!onFinish) return;
    // The receiver may clear onFinish while it runs.
    const auto finish = onFinish;
    finish(pixels);
}

void SelectionView::makeKey() {
    // Without a SelectionWindow as its top-level window the view leaves the keyboard alone.
    if (auto* overlay = dynamic_cast<SelectionWindow*>(window())) overlay->makeKey();
}

// Depends on the font and the hint alone, so SelectionWindow can place its destination line below
// the plate without asking a view.
QRectF SelectionView::hintPlate() {
    const QFontMetricsF metrics(hintFont());
    const QRectF text(hintOrigin, QSizeF(metrics.horizontalAdvance(hint), metrics.height()));
    return text.adjusted(-hintPadding, -hintPadding, hintPadding, hintPadding);
}

void SelectionView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // One dirty rectangle at a time: under a rectangular clip the scaled
    // snapshot is drawn for that rectangle's pixels only.
    for (const QRect& dirty : event->region())
        paintSnapshot(painter, dirty);
    // The clip left by the last dirty rectangle would cut off the outline and the hint.
    painter.setClipping(false);
    if (m_selection) {
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(*m_selection);
    }
    const QFont font = hintFont();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.6));
    // The plate is translucent and relies on the snapshot having just replaced the pixels below
    // it; drawn over its own earlier result it would grow darker with each repaint.
    painter.drawRoundedRect(hintPlate(), hintPadding, hintPadding);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // drawText takes the baseline, while hintOrigin is the top of the text, hence the ascent.
    painter.drawText(hintOrigin + QPointF(0, QFontMetricsF(font).ascent()), hint);
    if (onDraw) {
        // Emptied before the call, so a repaint caused by the handler cannot run it again.
        const auto draw = std::exchange(onDraw, nullptr);
        draw();
    }
}

void SelectionView::paintSnapshot(QPainter& painter, const QRect& area) {
    const QRectF bounds(rect());
    painter.setClipRect(area);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(bounds, m_image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(area, QColor::fromRgbF(0, 0, 0, 0.3));
    if (!m_selection) return;
    // Limited to the dirty rectangle, as the new clip below replaces the one that held drawing
    // inside it.
    const QRectF undimmed = m_selection->intersected(QRectF(area));
    if (undimmed.isEmpty()) return;
    painter.setClipRect(undimmed);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The same target bounds as the dimmed drawing, so both scale alike and the picture does not
    // shift at the selection's edge.
    painter.drawImage(bounds, m_image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}
