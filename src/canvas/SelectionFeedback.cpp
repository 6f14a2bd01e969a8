/*
 * Feedback is made in two steps: forItems turns the target items into a list of marks in image
 * pixels, and drawFeedback paints that list in order, so later marks cover earlier ones. Sizes
 * given in canvas points are divided by zoom only when painting, because the painter's transform
 * multiplies them by zoom again. drawCropOutline takes its rectangle directly and needs no marks.
 * Both drawing functions save and restore the painter, so their pens and hints do not leak out.
 */
#include "canvas/SelectionFeedback.h"

#include <QPainter>
#include <QPen>

namespace {

// The centre travels as the top left of an empty rectangle; drawFeedback reads it back with
// topLeft().
QRectF at(QPointF centre) { return {centre, QSizeF()}; }

void addCornerHandles(QList<FeedbackMark>& marks, const QRectF& rect) {
    for (const TextResizeHandle handle : TextResizeHandle::allCases()) {
        if (handle.isCorner()) marks.append({FeedbackMark::handle, at(handle.point(rect))});
    }
}

// The frame goes in before its handles, so that their white fill covers the frame's line at the
// corners.
void addFramed(QList<FeedbackMark>& marks, const QRectF& rect, bool withHandles) {
    marks.append({FeedbackMark::frame, rect});
    if (withHandles) addCornerHandles(marks, rect);
}

// For a centre of (10, 10) and a side of 8, the square runs from 6 to 14 both ways.
QRectF centredSquare(QPointF centre, double side) { return {centre.x() - side / 2, centre.y() - side / 2, side, side}; }

} // namespace

QList<FeedbackMark> FeedbackMark::forItems(CanvasTool tool, const CanvasItems& targets) {
    QList<FeedbackMark> marks;
    const bool selecting = tool == CanvasTool::select;
    if (selecting && targets.arrow) {
        marks.append({endpoint, at(targets.arrow->start)});
        marks.append({endpoint, at(targets.arrow->end)});
    }
    if ((selecting || tool == CanvasTool::text) && targets.text) addFramed(marks, targets.text->frame(), true);
    // Past this point marks belong to the select tool alone; the text tool has had its frame
    // above.
    if (!selecting) return marks;
    if (targets.markup)
        addFramed(marks, targets.markup->bounds(), targets.markup->kind == MarkupAnnotation::Kind::highlight);
    if (targets.counter) addFramed(marks, targets.counter->bounds(), true);
    if (const auto& shape = targets.shape) {
        // A line is held by its two ends, so it gets a handle on each and no frame.
        if (shape->kind == ShapeAnnotation::Kind::line) {
            marks.append({handle, at(shape->start)});
            marks.append({handle, at(shape->end)});
        } else {
            addFramed(marks, shape->bounds(), true);
        }
    }
    return marks;
}

double FeedbackMark::reach() { return endpointDiameter / 2 + endpointLineWidth; }

void drawFeedback(QPainter& painter, const QList<FeedbackMark>& marks, double zoom, const QColor& accent) {
    painter.save();
    for (const FeedbackMark& mark : marks) {
        switch (mark.kind) {
        case FeedbackMark::endpoint: {
            // Set for each mark, since circles need smoothing while frames and handles are drawn
            // without it, and the kinds can mix in one list.
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(accent, FeedbackMark::endpointLineWidth / zoom));
            painter.setBrush(Qt::white);
            // At zoom 2 this gives 2.5 image pixels, which the transform scales back to 5 points.
            const double radius = FeedbackMark::endpointDiameter / 2 / zoom;
            painter.drawEllipse(mark.area.topLeft(), radius, radius);
            break;
        }
        case FeedbackMark::frame:
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(accent, FeedbackMark::lineWidth / zoom));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(mark.area);
            break;
        case FeedbackMark::handle:
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(accent, FeedbackMark::lineWidth / zoom));
            painter.setBrush(Qt::white);
            painter.drawRect(centredSquare(mark.area.topLeft(), FeedbackMark::handleSide / zoom));
            break;
        }
    }
    painter.restore();
}

void drawCropOutline(QPainter& painter, const QRectF& selection, double zoom, const QColor& accent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double width = FeedbackMark::lineWidth / zoom;
    // Flat caps keep the dash lengths true: square caps would add half a pen width to both ends,
    // turning 5 drawn and 3 open into 6 and 2.
    QPen pen(accent, width, Qt::CustomDashLine, Qt::FlatCap);
    // A pen's dash pattern counts in pen widths, not in the painter's units:
    // the dash lengths in image pixels (points / zoom) divided by the width.
    pen.setDashPattern({FeedbackMark::dash / zoom / width, FeedbackMark::gap / zoom / width});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(selection);
    painter.restore();
}
