// The canvas's commands on its selection: restyle, delete, apply the crop.

#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"

namespace {

template <typename T>
void setIfGiven(T& target, const std::optional<T>& value) {
    if (value) target = *value;
}

QString styled(const QString& kind) { return QStringLiteral("Style ") + kind; }

} // namespace

void CanvasView::styleSelectedArrow(std::optional<ArrowColour> colour, std::optional<double> width) {
    if (drag) return;
    setIfGiven(style.arrowColour, colour);
    setIfGiven(style.arrowWidth, width);
    if (auto arrow = selectedArrow()) {
        setIfGiven(arrow->colour, colour);
        setIfGiven(arrow->width, width);
        m_document->updateArrow(*arrow, QStringLiteral("Style Arrow"));
    }
    changed();
}

void CanvasView::styleSelectedText(std::optional<ArrowColour> colour, std::optional<double> fontSize) {
    if (drag) return;
    setIfGiven(style.textColour, colour);
    setIfGiven(style.textSize, fontSize);
    auto text = selectedText();
    if (text && m_document) {
        setIfGiven(text->colour, colour);
        setIfGiven(text->fontSize, fontSize);
        m_document->updateText(*text, QStringLiteral("Style Text"));
    }
    changed();
}

void CanvasView::styleSelectedMarkup(std::optional<ArrowColour> colour, std::optional<double> width) {
    if (drag) return;
    auto markup = selectedMarkup();
    const bool highlightFocus = markup ? markup->kind == MarkupAnnotation::Kind::highlight : m_tool == Tool::highlight;
    setIfGiven(highlightFocus ? style.highlightColour : style.freehandColour, colour);
    if (!highlightFocus) setIfGiven(style.freehandWidth, width);
    if (markup) {
        setIfGiven(markup->colour, colour);
        if (markup->kind == MarkupAnnotation::Kind::freehand) setIfGiven(markup->width, width);
        m_document->updateMarkup(*markup, styled(markup->kind.rawValue()));
    }
    changed();
}

void CanvasView::styleSelectedCounter(std::optional<ArrowColour> colour, std::optional<double> diameter) {
    if (drag) return;
    setIfGiven(style.counterColour, colour);
    setIfGiven(style.counterDiameter, diameter);
    if (auto counter = selectedCounter()) {
        setIfGiven(counter->colour, colour);
        setIfGiven(counter->diameter, diameter);
        m_document->updateCounter(*counter, QStringLiteral("Style Counter"));
    }
    changed();
}

void CanvasView::styleSelectedShape(const ShapeStyleChange& change) {
    if (drag) return;
    auto shape = selectedShape();
    const auto focus = shape ? std::optional<ShapeAnnotation::Kind>(shape->kind) : shapeKindForTool();
    const bool spotlightFocus = focus == ShapeAnnotation::Kind::spotlight;
    setIfGiven(spotlightFocus ? style.spotlightColour : style.shapeColour, change.colour);
    setIfGiven(spotlightFocus ? style.spotlightWidth : style.shapeWidth, change.width);
    setIfGiven(spotlightFocus ? style.spotlightOpacity : style.shapeOpacity, change.opacity);
    setIfGiven(style.shapeFilled, change.filled);
    setIfGiven(style.spotlightRadius, change.cornerRadius);
    setIfGiven(style.spotlightBorder, change.border);
    if (shape) {
        setIfGiven(shape->colour, change.colour);
        setIfGiven(shape->width, change.width);
        setIfGiven(shape->filled, change.filled);
        setIfGiven(shape->opacity, change.opacity);
        setIfGiven(shape->cornerRadius, change.cornerRadius);
        setIfGiven(shape->hasBorder, change.border);
        m_document->updateShape(*shape, styled(shape->kind.rawValue()));
    }
    changed();
}

void CanvasView::deleteSelection() {
    if (drag) return;
    if (const auto id = m_selected.shapeID) {
        if (m_document) m_document->deleteShape(*id);
        selectShape(std::nullopt);
    } else if (const auto id = m_selected.counterID) {
        if (m_document) m_document->deleteCounter(*id);
        selectCounter(std::nullopt);
    } else if (const auto id = m_selected.markupID) {
        if (m_document) m_document->deleteMarkup(*id);
        selectMarkup(std::nullopt);
    } else if (const auto id = m_selected.textID) {
        if (m_document) m_document->deleteText(*id);
        selectText(std::nullopt);
    } else {
        return deleteSelectedArrow();
    }
    changed();
}

void CanvasView::deleteSelectedArrow() {
    if (drag || !m_selected.arrowID) return;
    if (m_document) m_document->deleteArrow(*m_selected.arrowID);
    selectArrow(std::nullopt);
    changed();
}

bool CanvasView::applyCrop() {
    if (drag || !m_selection || !m_document) return false;
    if (!m_document->crop(*m_selection)) return false;
    resetInteraction();
    selectArrow(std::nullopt);
    changed();
    return true;
}
