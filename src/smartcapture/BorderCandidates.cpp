#include "smartcapture/BorderCandidates.h"

#include <QColorSpace>

#include <algorithm>
#include <vector>

namespace {

constexpr double reducedSide = 1600;
constexpr int minimumAlpha = 231;
// 3 × red + 6 × green + blue below this: a weighted brightness under 160.
constexpr int darkWeight = 1600;
constexpr int minimumWidth = 60;
constexpr int minimumHeight = 35;
constexpr double solidSide = 0.85;
// Each side may be any of its three outermost lines.
constexpr int sideLines = 3;

// The image as premultiplied ARGB in sRGB, the form captures have already.
QImage premultipliedSrgb(const QImage& image) {
    QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (pixels.colorSpace().isValid() && pixels.colorSpace() != QColorSpace(QColorSpace::SRgb))
        pixels.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    return pixels;
}

struct Component {
    int minColumn, maxColumn, minRow, maxRow;
    qsizetype pixels;
};

// One byte per pixel of the reduced image: whether it is dark, and whether
// the labelling has reached it.
class DarkMap {
public:
    static constexpr uint8_t darkBit = 1;
    static constexpr uint8_t visitedBit = 2;

    // The dark pixels of image reduced to w × h, each reduced pixel the
    // source pixel under its centre (nearest, no interpolation).
    DarkMap(const QImage& image, int w, int h) : w(w), h(h), bytes(size_t(w) * h) {
        std::vector<int> sourceColumns(w);
        for (int column = 0; column < w; ++column)
            sourceColumns[column] = std::min(int((column + 0.5) * image.width() / w), image.width() - 1);
        for (int row = 0; row < h; ++row) {
            const int sourceRow = std::min(int((row + 0.5) * image.height() / h), image.height() - 1);
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(sourceRow));
            uint8_t* out = bytes.data() + size_t(row) * w;
            for (int column = 0; column < w; ++column) {
                const QRgb pixel = line[sourceColumns[column]];
                out[column] =
                    qAlpha(pixel) >= minimumAlpha && 3 * qRed(pixel) + 6 * qGreen(pixel) + qBlue(pixel) < darkWeight;
            }
        }
    }

    // Of the lines first…last (rows, or columns when vertical), the largest
    // share of dark pixels between from and to.
    double bestLine(bool vertical, int first, int last, int from, int to) const {
        double best = 0;
        for (int line = first; line <= last; ++line) {
            int count = 0;
            for (int i = from; i <= to; ++i)
                count += vertical ? at(line, i) : at(i, line);
            best = std::max(best, double(count) / (to - from + 1));
        }
        return best;
    }

    uint8_t at(int column, int row) const { return bytes[size_t(row) * w + column] & darkBit; }

    const int w;
    const int h;
    std::vector<uint8_t> bytes;
};

} // namespace

QList<CropCandidate> BorderCandidates::find(const QImage& image) {
    if (image.isNull()) return {};
    const int width = image.width();
    const int height = image.height();
    const double s = std::min(reducedSide / std::max(width, height), 1.0);
    const int w = std::max(int(width * s), 1);
    const int h = std::max(int(height * s), 1);
    const QImage pixels = premultipliedSrgb(image);
    if (pixels.isNull()) return {};
    DarkMap map(pixels, w, h);
    uint8_t* bytes = map.bytes.data();

    // Room for every pixel at once: grown a push at a time, it was copied
    // and its memory taken afresh from the system a score of times a call.
    std::vector<int> queue;
    queue.reserve(size_t(w) * h);
    QList<CropCandidate> borders;
    for (int start = 0; start < w * h; ++start) {
        if (bytes[start] != DarkMap::darkBit) continue;
        queue.clear();
        queue.push_back(start);
        bytes[start] |= DarkMap::visitedBit;
        Component component{w, -1, h, -1, 0};
        for (size_t head = 0; head < queue.size(); ++head) {
            const int index = queue[head];
            const int column = index % w;
            const int row = index / w;
            component.minColumn = std::min(component.minColumn, column);
            component.maxColumn = std::max(component.maxColumn, column);
            component.minRow = std::min(component.minRow, row);
            component.maxRow = std::max(component.maxRow, row);
            const auto reach = [&](int next) {
                if (bytes[next] == DarkMap::darkBit) {
                    bytes[next] |= DarkMap::visitedBit;
                    queue.push_back(next);
                }
            };
            if (column > 0) reach(index - 1);
            if (column + 1 < w) reach(index + 1);
            if (row > 0) reach(index - w);
            if (row + 1 < h) reach(index + w);
        }
        component.pixels = qsizetype(queue.size());

        const int bw = component.maxColumn - component.minColumn + 1;
        const int bh = component.maxRow - component.minRow + 1;
        // An outline, not a filled area.
        if (bw < minimumWidth || bh < minimumHeight || component.pixels >= qsizetype(bw) * bh / 2) continue;
        const auto& [minColumn, maxColumn, minRow, maxRow, count] = component;
        const double top = map.bestLine(false, minRow, std::min(minRow + sideLines - 1, maxRow), minColumn, maxColumn);
        const double bottom =
            map.bestLine(false, std::max(maxRow - sideLines + 1, minRow), maxRow, minColumn, maxColumn);
        const double left =
            map.bestLine(true, minColumn, std::min(minColumn + sideLines - 1, maxColumn), minRow, maxRow);
        const double right =
            map.bestLine(true, std::max(maxColumn - sideLines + 1, minColumn), maxColumn, minRow, maxRow);
        if (std::min({top, bottom, left, right}) < solidSide) continue;
        const CropRect rect = CropRect{minColumn / s, minRow / s, bw / s, bh / s}.integral();
        borders.append({QStringLiteral("border-%1").arg(borders.size()), QStringLiteral("Connected border (visual)"),
                        QStringLiteral("Local borders"), rect, 0});
    }
    return borders;
}
