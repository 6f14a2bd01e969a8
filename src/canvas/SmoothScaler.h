#pragma once

#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

// An image to be reduced to scale times its size, and what the reduction is
// known by: the image's cache key and the scale.
struct ImageReduction {
    using Key = std::pair<qint64, double>;

    QImage image;
    double scale = 1;

    Key key() const { return {image.cacheKey(), scale}; }
};

// Reduces the canvas's image with area averaging on a thread of its own: for
// a 3840x2160 capture that takes tens of milliseconds, which the main thread
// would otherwise spend before the editor could show it. One reduction runs
// at a time; of those asked for meanwhile, only the latest runs next.
class SmoothScaler : public QObject {
public:
    // Nothing when this reduction runs or waits already.
    void request(ImageReduction reduction);
    // With each reduction made, on the main thread; an empty image when
    // there was no memory for it.
    std::function<void(ImageReduction::Key key, const QImage& reduced)> onReduced;

    // The reduction itself: each side scale times the image's, rounded, and
    // at least one pixel.
    static QImage reduce(const QImage& image, double scale);

private:
    QCoro::Task<> run();

    std::optional<ImageReduction::Key> m_running;
    std::optional<ImageReduction> m_next;
    // Last: a scaler that goes first waits for the reduction under way.
    QThreadPool m_pool;
};
