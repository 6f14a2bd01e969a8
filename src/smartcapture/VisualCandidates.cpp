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
// How far a contour of the widened edge map lies from the edge drawn: the
// widening's pixel and the edge detector's own pixel beside a thin line.
constexpr int edgeReach = 3;
// Of steps this close to the largest, the outermost is the edge: a thin
// line steps as much into the box as out of it.
constexpr double sameStep = 0.75;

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

// One side of a found box: the lines (columns, or rows when horizontal)
// that may hold it, and the span along them that it covers.
struct Side {
    bool horizontal;
    // +1 when the inside lies at larger coordinates (left and top), else -1.
    int inward;
    int found;
    int from;
    int to;
};

double lineMean(const cv::Mat& grey, bool horizontal, int line, int from, int to) {
    double sum = 0;
    for (int i = from; i <= to; ++i)
        sum += horizontal ? grey.at<uchar>(line, i) : grey.at<uchar>(i, line);
    return sum / (to - from + 1);
}

// The line of side that the drawn edge takes: of the lines within reach of
// the found one, the outermost whose step from the line outside it is among
// the largest. A line drawn around the box, or a fill that starts there,
// steps most where it begins.
int drawnEdge(const cv::Mat& grey, const Side& side) {
    const int lines = side.horizontal ? grey.rows : grey.cols;
    // The middle of the side: corners round off and neighbours touch there.
    const int margin = (side.to - side.from) / 8;
    const int from = side.from + margin;
    const int to = side.to - margin;
    if (to < from) return side.found;
    std::vector<std::pair<int, double>> steps;
    for (int line = side.found - edgeReach; line <= side.found + edgeReach; ++line) {
        const int outside = line - side.inward;
        if (line < 0 || line >= lines || outside < 0 || outside >= lines) continue;
        steps.push_back({line, std::abs(lineMean(grey, side.horizontal, line, from, to) -
                                        lineMean(grey, side.horizontal, outside, from, to))});
    }
    double largest = 0;
    for (const auto& [line, step] : steps)
        largest = std::max(largest, step);
    if (largest <= 0) return side.found;
    int edge = side.found;
    bool seen = false;
    for (const auto& [line, step] : steps) {
        if (step < sameStep * largest) continue;
        if (!seen || (side.inward > 0 ? line < edge : line > edge)) edge = line;
        seen = true;
    }
    return edge;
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

// The traced contours that are near-right-angled quadrilaterals of a
// useful size and shape, most confident first.
std::vector<Found> quadrilaterals(const std::vector<std::vector<cv::Point>>& contours, double width, double height) {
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

    // Of the contours of one edge, the outermost: a thick line's inner
    // contours lie further inside it than a side's search reaches.
    std::vector<Found> kept;
    for (const Found& candidate : found) {
        const auto same = std::find_if(kept.begin(), kept.end(), [&](const Found& other) {
            return boxOverlap(other.box, candidate.box) > sameRectangle;
        });
        if (same == kept.end())
            kept.push_back(candidate);
        else if (candidate.box.area() > same->box.area())
            *same = {candidate.corners, candidate.box, same->confidence};
    }

    if (kept.size() > size_t(maximumObservations)) kept.resize(size_t(maximumObservations));
    return kept;
}

// One kept quadrilateral as an observation in the image's normalised
// coordinates (origin bottom left), its sides on the edges drawn.
RectangleObservation observed(const cv::Mat& grey, const Found& candidate) {
    const double width = grey.cols;
    const double height = grey.rows;
    // Corners by where they lie: the top left has the smallest x + y.
    const auto byPlace = [&](auto score) {
        return *std::min_element(candidate.corners.begin(), candidate.corners.end(),
                                 [&](const cv::Point2f& a, const cv::Point2f& b) { return score(a) < score(b); });
    };
    const auto normalised = [&](const cv::Point2f& point) { return QPointF(point.x / width, 1 - point.y / height); };
    cv::Point2f topLeft = byPlace([](const cv::Point2f& p) { return p.x + p.y; });
    cv::Point2f bottomRight = byPlace([](const cv::Point2f& p) { return -p.x - p.y; });
    cv::Point2f topRight = byPlace([](const cv::Point2f& p) { return p.y - p.x; });
    cv::Point2f bottomLeft = byPlace([](const cv::Point2f& p) { return p.x - p.y; });
    // The contours follow the widened edge map, a pixel or two outside or
    // inside the edge drawn: each side moves onto that edge, the corners
    // with it, and the far sides take in their whole pixel.
    const int leftLine = int(std::lround(std::min(topLeft.x, bottomLeft.x)));
    const int rightLine = int(std::lround(std::max(topRight.x, bottomRight.x)));
    const int topLine = int(std::lround(std::min(topLeft.y, topRight.y)));
    const int bottomLine = int(std::lround(std::max(bottomLeft.y, bottomRight.y)));
    const float dl = float(drawnEdge(grey, {false, 1, leftLine, topLine, bottomLine}) - leftLine);
    const float dr = float(drawnEdge(grey, {false, -1, rightLine, topLine, bottomLine}) + 1 - rightLine);
    const float dt = float(drawnEdge(grey, {true, 1, topLine, leftLine, rightLine}) - topLine);
    const float db = float(drawnEdge(grey, {true, -1, bottomLine, leftLine, rightLine}) + 1 - bottomLine);
    topLeft += cv::Point2f(dl, dt);
    topRight += cv::Point2f(dr, dt);
    bottomLeft += cv::Point2f(dl, db);
    bottomRight += cv::Point2f(dr, db);
    RectangleObservation observation;
    observation.topLeft = normalised(topLeft);
    observation.bottomRight = normalised(bottomRight);
    observation.topRight = normalised(topRight);
    observation.bottomLeft = normalised(bottomLeft);
    const double left = std::min(observation.topLeft.x(), observation.bottomLeft.x());
    const double right = std::max(observation.topRight.x(), observation.bottomRight.x());
    const double bottom = std::min(observation.bottomLeft.y(), observation.bottomRight.y());
    const double top = std::max(observation.topLeft.y(), observation.topRight.y());
    observation.boundingBox = {left, bottom, right - left, top - bottom};
    observation.confidence = candidate.confidence;
    return observation;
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

    QList<RectangleObservation> observations;
    for (const Found& candidate : quadrilaterals(contours, grey.cols, grey.rows))
        observations.append(observed(grey, candidate));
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
