#pragma once

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

// Plain text set in the system font at a size in pixels (fractions allowed)
// and wrapped within a width: the lines ready to draw and their measures.
// The text is laid out once at a fixed reference size and scaled, so every
// measure is exactly proportional to the size and wrapping does not depend
// on it.
class TextFrame {
public:
    // Without a wrap width the text stays on its own lines. Line feeds,
    // carriage returns and paragraph separators break lines. A size or width
    // that is not a finite positive number gives an empty frame.
    TextFrame(const QString& text, double pixelSize, std::optional<double> wrapWidth, bool bold = false);
    TextFrame(TextFrame&&) noexcept;
    TextFrame& operator=(TextFrame&&) noexcept;
    ~TextFrame();

    // The height of all lines; 0 for empty text.
    double height() const { return m_height; }
    int lineCount() const;
    // How many UTF-16 units of the text the lines show.
    int laidOutLength() const;
    // The union of the glyph outlines (their ink, not their advances),
    // relative to the frame's top left; empty when nothing has ink.
    QRectF inkBounds() const;
    // The insertion point before the character at position, from the top to
    // the bottom of its line, relative to the frame's top left. Line breaks
    // and separators count as one character each, as in the text given.
    QLineF caretLine(int position) const;
    // The position whose insertion point lies nearest to point (relative to
    // the frame's top left).
    int positionAt(QPointF point) const;
    // Draws the lines, top-aligned, with the frame's top left at topLeft.
    // The painter's state is left as it was.
    void draw(QPainter& painter, QPointF topLeft, const QColor& colour) const;

private:
    std::unique_ptr<QTextLayout> m_layout;
    double m_scale = 0;
    double m_height = 0;
};
