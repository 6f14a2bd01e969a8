/*
 * Sets text once in a Qt text layout at the reference size, then answers each question about it by
 * scaling. The constructor builds the lines and fixes the factor between reference and requested
 * size. The measuring and drawing methods multiply layout coordinates by that factor, while
 * positionAt divides the incoming point by it. A frame with a refused size or width has no layout,
 * nor does one that was moved from, so the methods test for that first.
 */
#include "document/TextFrame.h"

#include "document/SystemFont.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <cmath>

namespace {

// Fonts only take whole pixel sizes, so text is laid out at this size and
// scaled to the one asked for.
constexpr double referenceSize = 128;

// The device every frame is laid out for: a QImage reports
// round(dots per metre × 0.0254) dots per inch, and 2835 gives 72, at which
// one point is one pixel.
QPaintDevice* layoutDevice() {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

// The text layout breaks lines only at the Unicode line separator.
QString withLineSeparators(QString text) {
    // The pair is replaced before the single characters; the loop alone would turn it into two
    // breaks with an empty line between them.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator) c = QChar::LineSeparator;
    }
    return text;
}

bool isPositive(double value) { return std::isfinite(value) && value > 0; }

} // namespace

TextFrame::TextFrame(const QString& text, double pixelSize, std::optional<double> wrapWidth, bool bold) {
    // Returning here leaves the layout null and both scale and height 0, the empty state the other
    // methods check for.
    if (!isPositive(pixelSize) || (wrapWidth && !isPositive(*wrapWidth))) return;
    // At 32 pixels the scale is 0.25, so a wrap width of 320 becomes 1280 in layout units below.
    m_scale = pixelSize / referenceSize;
    m_layout =
        std::make_unique<QTextLayout>(withLineSeparators(text), SystemFont::font(referenceSize, bold), layoutDevice());
    QTextOption option;
    // A word longer than the wrap width is broken inside the word instead of running past the
    // edge.
    option.setWrapMode(wrapWidth ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    m_layout->setTextOption(option);

    double y = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(wrapWidth ? *wrapWidth / m_scale : 0);
        line.setPosition({0, y});
        // Unrounded, unlike QTextLine::height(), so heights stay proportional.
        y += line.ascent() + line.descent() + line.leading();
    }
    m_layout->endLayout();
    // Even empty text gets one line from the layout. That line gives caretLine a place for the
    // caret, but the height must still be 0.
    m_height = text.isEmpty() ? 0 : y * m_scale;
}

// Defaulted here, where QTextLayout is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TextFrame::TextFrame(TextFrame&&) noexcept = default;
TextFrame& TextFrame::operator=(TextFrame&&) noexcept = default;
TextFrame::~TextFrame() = default;

int TextFrame::lineCount() const { return m_layout && !m_layout->text().isEmpty() ? m_layout->lineCount() : 0; }

int TextFrame::laidOutLength() const {
    if (!m_layout || m_layout->text().isEmpty()) return 0;
    int length = 0;
    for (int i = 0; i < m_layout->lineCount(); ++i)
        length += m_layout->lineAt(i).textLength();
    return length;
}

QRectF TextFrame::inkBounds() const {
    if (!m_layout) return {};
    QRectF bounds;
    for (const QGlyphRun& run : m_layout->glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            // An outline is relative to its own glyph's origin, so it is moved to the glyph's
            // place in the layout first. Spaces have empty outlines and add nothing.
            const QRectF glyph = font.pathForGlyph(glyphs[i]).boundingRect().translated(positions[i]);
            if (!glyph.isEmpty()) bounds = bounds.isNull() ? glyph : bounds.united(glyph);
        }
    }
    return {bounds.x() * m_scale, bounds.y() * m_scale, bounds.width() * m_scale, bounds.height() * m_scale};
}

QLineF TextFrame::caretLine(int position) const {
    if (!m_layout || m_layout->lineCount() == 0) return {};
    const QTextLine line = m_layout->lineForTextPosition(position);
    // A position that no line holds falls back to the last line.
    const QTextLine found = line.isValid() ? line : m_layout->lineAt(m_layout->lineCount() - 1);
    const double x = found.cursorToX(position);
    const double top = found.y();
    const double bottom = top + found.ascent() + found.descent();
    return {x * m_scale, top * m_scale, x * m_scale, bottom * m_scale};
}

int TextFrame::positionAt(QPointF point) const {
    if (!m_layout || m_layout->lineCount() == 0) return 0;
    // Dividing is sound because a layout exists only after m_scale was set from a positive size.
    const QPointF p = point / m_scale;
    // A point below all the text keeps this last line; one above the text already meets the test
    // for the first line. Leading counts as part of the line above it, so no gap lies between
    // lines.
    QTextLine chosen = m_layout->lineAt(m_layout->lineCount() - 1);
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        if (p.y() < line.y() + line.ascent() + line.descent() + line.leading()) {
            chosen = line;
            break;
        }
    }
    return chosen.xToCursor(p.x());
}

void TextFrame::draw(QPainter& painter, QPointF topLeft, const QColor& colour) const {
    if (!m_layout || !std::isfinite(topLeft.x()) || !std::isfinite(topLeft.y())) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(colour);
    // Translation comes before scaling because topLeft is in the painter's own units; the other
    // way round it would be shrunk or enlarged with the text.
    painter.translate(topLeft);
    painter.scale(m_scale, m_scale);
    m_layout->draw(&painter, {0, 0});
    painter.restore();
}
