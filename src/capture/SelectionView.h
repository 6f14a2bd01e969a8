#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class SelectionGuidesView;

// The content of one display's overlay: the display's frozen snapshot,
// dimmed, with the dragged rectangle undimmed and outlined. A press, drag and
// release become a rectangle in the snapshot's pixels; a click, a drag under
// 2 points either way, or Escape become nothing.
class SelectionView : public QWidget {
public:
    // size: the display's size in points; one view point is one display point.
    SelectionView(QImage image, QSizeF size);

    static inline const QString hint = QStringLiteral("Drag to capture · Hold Shift for guides · Esc to cancel");
    // The dark plate the hint is drawn on, in view points: white text alone
    // vanishes over a light window even under the dimming.
    static QRectF hintPlate();

    const QImage& image() const { return m_image; }
    SelectionGuidesView& guides() const { return *m_guides; }
    std::optional<QRectF> selection() const { return m_selection; }
    // Whether a press reaches this view while its overlay is not the key
    // window, so that the first click on any display starts a selection there.
    bool acceptsFirstMouse() const;

    // The report: a rectangle in image pixels, or nothing.
    std::function<void(std::optional<QRectF>)> onFinish;
    // Called once, after the first drawing.
    std::function<void()> onDraw;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintSnapshot(QPainter& painter, const QRect& area);
    void dragTo(QPointF point);
    void report(std::optional<QRectF> pixels);
    void makeKey();

    QImage m_image;
    SelectionGuidesView* m_guides;
    std::optional<QPointF> m_anchor;
    std::optional<QRectF> m_selection;
};
