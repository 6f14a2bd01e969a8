#include "smartcapture/DrawnControls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

constexpr double marginPoints = 24;
constexpr double largestGrowth = 4;
// Neighbouring pixels this far apart in a channel (0–255) are an edge: a
// light theme's outline on its header bar is about 8 apart.
constexpr int edgeStep = 6;
// An edge runs along this share of its side; glyphs and icons never do.
constexpr double solidShare = 0.9;
// How far beyond the fill's edge the outline's outer edge may lie; a shadow
// beyond that is no part of the widget.
constexpr int outlineLines = 3;

bool differs(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) >= edgeStep || std::abs(qGreen(a) - qGreen(b)) >= edgeStep ||
           std::abs(qBlue(a) - qBlue(b)) >= edgeStep;
}

// The image with a QRgb per pixel. Captures have that already and are read
// in place: a frozen window is looked at again at each batch of the tree.
QImage asPixels(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return image.convertToFormat(QImage::Format_ARGB32);
    }
}

// One side of a frame: the lines (columns, or rows when horizontal) beyond
// it, outward one at a time, and the span of the frame along them.
struct Side {
    bool horizontal;
    // -1 towards smaller coordinates (left and top), +1 towards larger.
    int outward;
    int first;
    int from;
    int to;
};

class Pixels {
public:
    explicit Pixels(const QImage& image) : m_image(asPixels(image)) {}

    // Whether line differs from the line outside it along (nearly) all of
    // side's span.
    bool edgeAt(const Side& side, int line) const {
        const int outside = line + side.outward;
        const int lines = side.horizontal ? m_image.height() : m_image.width();
        if (line < 0 || outside < 0 || line >= lines || outside >= lines) return false;
        int count = 0;
        for (int i = side.from; i <= side.to; ++i)
            count += side.horizontal ? differs(at(i, line), at(i, outside)) : differs(at(line, i), at(outside, i));
        return count >= solidShare * (side.to - side.from + 1);
    }

    // The outermost line of what is drawn around side: the first edge
    // outward within reach, or the outline's outer edge right beyond it.
    std::optional<int> drawnEdge(const Side& side, int reach) const {
        for (int step = 0; step <= reach; ++step) {
            const int line = side.first + step * side.outward;
            if (!edgeAt(side, line)) continue;
            for (int more = 1; more <= outlineLines; ++more)
                if (edgeAt(side, line + more * side.outward)) return line + more * side.outward;
            return line;
        }
        return std::nullopt;
    }

    QRect rect() const { return m_image.rect(); }

private:
    QRgb at(int x, int y) const { return reinterpret_cast<const QRgb*>(m_image.constScanLine(y))[x]; }

    QImage m_image;
};

// The drawn rectangle closely around frame, in whole pixels; nothing
// without one.
std::optional<CropRect> drawnAround(const Pixels& pixels, const CropRect& frame, int margin) {
    const QRect box = frame.integral().toQRectF().toRect().intersected(pixels.rect());
    if (box.isEmpty()) return std::nullopt;
    // An application at a scale of its own on an unscaled desktop draws
    // larger than the points say: the frame's own size reaches as far.
    const int reach = std::max({margin, box.width(), box.height()});
    const auto left = pixels.drawnEdge({false, -1, box.left(), box.top(), box.bottom()}, reach);
    const auto right = pixels.drawnEdge({false, 1, box.right(), box.top(), box.bottom()}, reach);
    const auto top = pixels.drawnEdge({true, -1, box.top(), box.left(), box.right()}, reach);
    const auto bottom = pixels.drawnEdge({true, 1, box.bottom(), box.left(), box.right()}, reach);
    if (!left || !right || !top || !bottom) return std::nullopt;
    const CropRect drawn{double(*left), double(*top), double(*right - *left + 1), double(*bottom - *top + 1)};
    if (drawn.width * drawn.height > largestGrowth * box.width() * box.height()) return std::nullopt;
    return drawn;
}

} // namespace

bool DrawnControls::isControlRole(const QString& role) {
    return role == QLatin1String("push button") || role == QLatin1String("page tab");
}

QList<CropCandidate> DrawnControls::grown(QList<CropCandidate> candidates, const QImage& image, double pixelsPerPoint) {
    const bool any = std::any_of(candidates.cbegin(), candidates.cend(),
                                 [](const CropCandidate& candidate) { return isControlRole(candidate.role); });
    if (!any || image.isNull()) return candidates;
    const Pixels pixels(image);
    const int margin = int(std::lround(marginPoints * pixelsPerPoint));
    for (CropCandidate& candidate : candidates) {
        if (!isControlRole(candidate.role)) continue;
        if (const std::optional<CropRect> drawn = drawnAround(pixels, candidate.rect, margin)) candidate.rect = *drawn;
    }
    return candidates;
}
