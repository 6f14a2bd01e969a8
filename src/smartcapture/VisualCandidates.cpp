#include "smartcapture/VisualCandidates.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int maximumObservations = 32;
constexpr double minimumConfidence = 0.65;
constexpr double minimumSize = 0.06;
constexpr double minimumAspectRatio = 0.1;
constexpr double quadratureTolerance = 5; // degrees
constexpr double uprightTolerance = 0.006;
// The analysis runs on a copy at most this many pixels on its longer side:
// rectangles big enough to propose survive it, and the time stays small.
constexpr double workingSide = 1280;
// Two finds this much alike are one rectangle (an edge's inner and outer contour).
constexpr double sameRectangle = 0.9;

double cornerCosine(const cv::Point2f& before, const cv::Point2f& corner, const cv::Point2f& after) {
    const cv::Point2f a = before - corner;
    const cv::Point2f b = after - corner;
    const double lengths = std::hypot(a.x, a.y) * std::hypot(b.x, b.y);
    return lengths > 0 ? std::abs(a.dot(b)) / lengths : 1;
}

double distance(const cv::Point2f& a, const cv::Point2f& b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct Found {
    std::vector<cv::Point2f> corners;
    cv::Rect2f box;
    double confidence;
};

double boxOverlap(const cv::Rect2f& a, const cv::Rect2f& b) {
    const double common = (a & b).area();
    return common / std::max(double(a.area()) + b.area() - common, 1.0);
}

// The image in grey at working size.
cv::Mat greyCopy(const QImage& image, double& scale) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const cv::Mat wrapped(pixels.height(), pixels.width(), CV_8UC4, const_cast<uchar*>(pixels.constBits()),
                          size_t(pixels.bytesPerLine()));
    cv::Mat grey;
    cv::cvtColor(wrapped, grey, cv::COLOR_BGRA2GRAY);
    scale = std::min(workingSide / std::max(pixels.width(), pixels.height()), 1.0);
    if (scale < 1) {
        cv::Mat small;
        cv::resize(grey, small, cv::Size(), scale, scale, cv::INTER_AREA);
        return small;
    }
    return grey;
}

} // namespace

QList<RectangleObservation> VisualCandidates::detectRectangles(const QImage& image) {
    if (image.isNull()) return {};
    double scale = 1;
    const cv::Mat grey = greyCopy(image, scale);
    cv::Mat edges;
    cv::Canny(grey, edges, 40, 120);
    // Closes the gaps antialiasing and compression leave in a drawn line.
    cv::dilate(edges, edges, cv::Mat());
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    const double width = grey.cols;
    const double height = grey.rows;
    const double smallestSide = minimumSize * std::min(width, height);
    const double rightAngle = std::sin(quadratureTolerance * std::numbers::pi / 180);
    std::vector<Found> found;
    for (const std::vector<cv::Point>& contour : contours) {
        if (contour.size() < 4) continue;
        const double perimeter = cv::arcLength(contour, true);
        if (perimeter < 4 * smallestSide) continue;
        std::vector<cv::Point> polygon;
        cv::approxPolyDP(contour, polygon, 0.02 * perimeter, true);
        if (polygon.size() != 4 || !cv::isContourConvex(polygon)) continue;
        std::vector<cv::Point2f> corners(polygon.begin(), polygon.end());
        bool square = true;
        for (int i = 0; i < 4 && square; ++i)
            square = cornerCosine(corners[(i + 3) % 4], corners[i], corners[(i + 1) % 4]) <= rightAngle;
        if (!square) continue;
        const double sideA = (distance(corners[0], corners[1]) + distance(corners[2], corners[3])) / 2;
        const double sideB = (distance(corners[1], corners[2]) + distance(corners[3], corners[0])) / 2;
        const double shorter = std::min(sideA, sideB);
        const double longer = std::max(sideA, sideB);
        if (shorter < smallestSide || shorter / longer < minimumAspectRatio) continue;
        // How much of the quadrilateral the traced contour fills, and the other way round.
        const double quadArea = cv::contourArea(polygon);
        const double traced = cv::contourArea(contour);
        const double confidence = quadArea > 0 ? std::min(quadArea, traced) / std::max(quadArea, traced) : 0;
        if (confidence < minimumConfidence) continue;
        found.push_back({corners, cv::boundingRect(corners), confidence});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.confidence > b.confidence; });

    QList<RectangleObservation> observations;
    QList<cv::Rect2f> kept;
    for (const Found& candidate : found) {
        if (observations.size() == maximumObservations) break;
        if (std::any_of(kept.cbegin(), kept.cend(),
                        [&](const cv::Rect2f& box) { return boxOverlap(box, candidate.box) > sameRectangle; }))
            continue;
        kept.append(candidate.box);
        // Corners by where they lie: the top left has the smallest x + y.
        const auto byPlace = [&](auto score) {
            return *std::min_element(candidate.corners.begin(), candidate.corners.end(),
                                     [&](const cv::Point2f& a, const cv::Point2f& b) { return score(a) < score(b); });
        };
        const auto normalised = [&](const cv::Point2f& point) {
            return QPointF(point.x / width, 1 - point.y / height);
        };
        RectangleObservation observation;
        observation.topLeft = normalised(byPlace([](const cv::Point2f& p) { return p.x + p.y; }));
        observation.bottomRight = normalised(byPlace([](const cv::Point2f& p) { return -p.x - p.y; }));
        observation.topRight = normalised(byPlace([](const cv::Point2f& p) { return p.y - p.x; }));
        observation.bottomLeft = normalised(byPlace([](const cv::Point2f& p) { return p.x - p.y; }));
        const double left = std::min(observation.topLeft.x(), observation.bottomLeft.x());
        const double right = std::max(observation.topRight.x(), observation.bottomRight.x());
        const double bottom = std::min(observation.bottomLeft.y(), observation.bottomRight.y());
        const double top = std::max(observation.topLeft.y(), observation.topRight.y());
        observation.boundingBox = {left, bottom, right - left, top - bottom};
        observation.confidence = candidate.confidence;
        observations.append(observation);
    }
    return observations;
}

QList<CropCandidate> VisualCandidates::fromObservations(const QList<RectangleObservation>& observations, QSize image) {
    QList<CropCandidate> proposals;
    for (qsizetype i = 0; i < observations.size(); ++i) {
        const RectangleObservation& o = observations[i];
        if (!(std::abs(o.topLeft.y() - o.topRight.y()) < uprightTolerance) ||
            !(std::abs(o.bottomLeft.y() - o.bottomRight.y()) < uprightTolerance) ||
            !(std::abs(o.topLeft.x() - o.bottomLeft.x()) < uprightTolerance) ||
            !(std::abs(o.topRight.x() - o.bottomRight.x()) < uprightTolerance))
            continue;
        const CropRect& box = o.boundingBox;
        const CropRect rect = CropRect{box.minX() * image.width(), (1 - box.maxY()) * image.height(),
                                       box.standardWidth() * image.width(), box.standardHeight() * image.height()}
                                  .integral();
        proposals.append({QStringLiteral("vision-%1").arg(i), QStringLiteral("Rectangle (visual)"),
                          QStringLiteral("Vision"), rect, 0});
    }
    return proposals;
}

QList<CropCandidate> VisualCandidates::rectangles(const QImage& image) {
    return fromObservations(detectRectangles(image), image.size());
}
