#pragma once

#include <QPointF>
#include <QWidget>

#include <optional>

// A transparent layer over an overlay that draws a full-length horizontal and
// vertical line through the pointer. It never takes mouse events.
class SelectionGuidesView : public QWidget {
public:
    explicit SelectionGuidesView(QWidget* parent);

    // Where the guides cross, in this view's coordinates; empty when hidden.
    std::optional<QPointF> pointer() const { return m_pointer; }

    // Moves the guides to pointer, or hides them with nothing; a point outside
    // the bounds counts as nothing. Only the bands around the old and the new
    // lines are repainted.
    void update(std::optional<QPointF> pointer);
    using QWidget::update;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void invalidateBands(QPointF pointer);

    std::optional<QPointF> m_pointer;
};
