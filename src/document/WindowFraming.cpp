#include "document/WindowFraming.h"

#include "document/ImageBudget.h"
#include "document/LabError.h"

#include <QColorSpace>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr double paddingPoints = 48;
constexpr double shadowDropPoints = 8;
constexpr double shadowBlurPoints = 24;
constexpr double shadowAlpha = 0.28;

// Radii of three successive box blurs that together approximate a Gaussian
// of the given standard deviation (box widths after Kutskir / Jarosz).
std::array<int, 3> boxRadii(double sigma) {
    constexpr int boxes = 3;
    int lower = int(std::floor(std::sqrt(12 * sigma * sigma / boxes + 1)));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double lowerCount =
        (12 * sigma * sigma - boxes * lower * lower - 4 * boxes * lower - 3 * boxes) / (-4 * lower - 4);
    std::array<int, 3> radii{};
    for (int i = 0; i < boxes; ++i)
        radii[size_t(i)] = ((i < std::lround(lowerCount) ? lower : upper) - 1) / 2;
    return radii;
}

// One box blur along each row, in place, with zeros beyond both ends;
// `scratch` holds the row's original values meanwhile.
void boxBlurRow(float* row, int length, int radius, std::vector<float>& scratch) {
    std::copy_n(row, length, scratch.begin());
    const float scale = 1.0f / float(2 * radius + 1);
    float sum = 0;
    for (int i = 0; i < std::min(radius, length); ++i)
        sum += scratch[size_t(i)];
    for (int i = 0; i < length; ++i) {
        if (i + radius < length) sum += scratch[size_t(i + radius)];
        row[i] = std::max(0.0f, sum * scale);
        if (i - radius >= 0) sum -= scratch[size_t(i - radius)];
    }
}

// The same down every column at once, row by row so memory is read in
// order; `ring` keeps the original rows still needed after being overwritten.
void boxBlurColumns(float* values, int width, int height, int radius) {
    const float scale = 1.0f / float(2 * radius + 1);
    std::vector<float> sums(size_t(width), 0.0f);
    std::vector<float> ring(size_t(radius + 1) * size_t(width));
    const auto rowAt = [&](int y) { return values + qsizetype(y) * width; };
    const auto savedRow = [&](int y) { return ring.data() + qsizetype(y % (radius + 1)) * width; };
    for (int y = 0; y < std::min(radius, height); ++y)
        for (int x = 0; x < width; ++x)
            sums[size_t(x)] += rowAt(y)[x];
    for (int y = 0; y < height; ++y) {
        if (y + radius < height) {
            const float* entering = rowAt(y + radius);
            for (int x = 0; x < width; ++x)
                sums[size_t(x)] += entering[x];
        }
        float* row = rowAt(y);
        std::copy_n(row, width, savedRow(y));
        for (int x = 0; x < width; ++x)
            row[x] = std::max(0.0f, sums[size_t(x)] * scale);
        if (y - radius >= 0) {
            const float* leaving = savedRow(y - radius);
            for (int x = 0; x < width; ++x)
                sums[size_t(x)] -= leaving[x];
        }
    }
}

// Paints the window's blurred alpha, moved down by `drop`, as translucent
// black onto the transparent canvas.
void paintShadow(QImage& canvas, const QImage& window, QPoint origin, int drop, double sigma) {
    const std::array<int, 3> radii = boxRadii(sigma);
    const int reach = radii[0] + radii[1] + radii[2];
    const QRect area =
        QRect(origin + QPoint(0, drop), window.size()).adjusted(-reach, -reach, reach, reach) & canvas.rect();
    if (area.isEmpty()) return;

    std::vector<float> mask;
    try {
        mask.assign(size_t(area.width()) * size_t(area.height()), 0.0f);
    } catch (const std::bad_alloc&) {
        throw LabError(QStringLiteral("Cannot render window shadow."));
    }
    const QPoint windowInArea = origin + QPoint(0, drop) - area.topLeft();
    for (int y = 0; y < window.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(window.constScanLine(y));
        float* out = mask.data() + qsizetype(windowInArea.y() + y) * area.width() + windowInArea.x();
        for (int x = 0; x < window.width(); ++x)
            out[x] = float(qAlpha(row[x])) / 255.0f;
    }

    std::vector<float> scratch(size_t(area.width()));
    for (int y = 0; y < area.height(); ++y)
        for (const int radius : radii)
            boxBlurRow(mask.data() + qsizetype(y) * area.width(), area.width(), radius, scratch);
    for (const int radius : radii)
        boxBlurColumns(mask.data(), area.width(), area.height(), radius);

    for (int y = 0; y < area.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(area.y() + y)) + area.x();
        const float* in = mask.data() + qsizetype(y) * area.width();
        for (int x = 0; x < area.width(); ++x)
            row[x] = qRgba(0, 0, 0, int(std::lround(std::min(1.0f, in[x]) * shadowAlpha * 255)));
    }
}

} // namespace

QImage WindowFraming::frame(const QImage& image, double scale) {
    const double s = std::isnan(scale) ? 1.0 : std::max(scale, 1.0);
    // Clamped so that an absurd scale fails the budget check below instead
    // of overflowing.
    const qint64 padding = qint64(std::min(std::ceil(paddingPoints * s), double(ImageBudget::maxPixels)));
    ImageBudget::validate(image.width() + 2 * padding, image.height() + 2 * padding);

    QImage canvas(int(image.width() + 2 * padding), int(image.height() + 2 * padding),
                  QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) throw LabError(QStringLiteral("Cannot allocate window framing."));
    canvas.setColorSpace(image.colorSpace().isValid() ? image.colorSpace() : QColorSpace(QColorSpace::SRgb));
    canvas.fill(Qt::transparent);

    const QImage window = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QPoint origin{int(padding), int(padding)};
    // A blur value is read as twice the Gaussian's standard deviation, as
    // shadow blur radii usually are.
    paintShadow(canvas, window, origin, int(std::lround(shadowDropPoints * s)), shadowBlurPoints * s / 2);
    QPainter painter(&canvas);
    painter.drawImage(origin, window);
    return canvas;
}
