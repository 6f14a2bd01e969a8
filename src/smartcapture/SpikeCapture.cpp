#include "smartcapture/SpikeCapture.h"

#include "base/OnWorker.h"
#include "base/Sleep.h"
#include "platform/CaptureProvider.h"
#include "platform/RunningApplication.h"
#include "platform/ScreenSpace.h"
#include "smartcapture/AXReader.h"
#include "smartcapture/CropGeometry.h"
#include "smartcapture/SpikeError.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <chrono>

namespace {

const QString excludedName = QStringLiteral("ChatGPT Computer Use");
const QString restrictedMessage = QStringLiteral("Smart Capture cannot inspect or capture this app.");
const QString unavailableMessage = QStringLiteral("The selected window is no longer available.");
const QString movedMessage = QStringLiteral("The window moved. Refresh and freeze it again.");
const QString movedDuringCaptureMessage =
    QStringLiteral("The window moved during capture. Bring it to the front and try Smart Capture again.");
const QString pointLimitMessage =
    QStringLiteral("That window exceeds the 32-million-pixel image limit. Resize it and try again.");
const QString noImageMessage = QStringLiteral("Screen capture returned no image.");
const QString imageLimitMessage = QStringLiteral("That window image is too large. Resize it and try again.");

constexpr double pixelLimit = 32'000'000;
constexpr double minimumWidth = 100;
constexpr double minimumHeight = 80;
constexpr double unmoved = 0.999;

constexpr ContentQuery onScreen{true, true, false};
// A window that has just mapped shows what lay beneath it until its
// application first draws it: a moment for most, seconds for GTK 4 drawing
// with GL on a busy machine. So long as it has not drawn, the window's
// pixels are not its own, and after this long it has none to freeze.
constexpr std::chrono::milliseconds firstDrawTime{2000};
constexpr std::chrono::milliseconds firstDrawPoll{50};

std::optional<qint32> ownerOf(const ShareableWindow& window) {
    if (!window.owningApplication || window.owningApplication->processID == 0) return std::nullopt;
    return window.owningApplication->processID;
}

QString nameOf(const ShareableWindow& window) {
    if (!window.className.isEmpty()) return window.className;
    if (window.owningApplication && !window.owningApplication->name.isEmpty()) return window.owningApplication->name;
    return QStringLiteral("App");
}

CropRect boundsOf(const ShareableWindow& window, const ScreenSpace& space) {
    return CropRect::fromQRectF(space.fromModel(window.frame));
}

// The on-screen window with source's number and owner, whatever else it is.
std::optional<ShareableWindow> findWindow(const ShareableContent& content, const WindowSource& source) {
    for (const ShareableWindow& window : content.windows)
        if (window.windowID == source.id && ownerOf(window) == source.pid) return window;
    return std::nullopt;
}

// The window's pixels, once it is found again with its number and owner,
// where source says and within the pixel limit.
QImage frozen(const CaptureProvider& provider, const ScreenSpace& space, const WindowSource& source) {
    const std::optional<ShareableWindow> window = findWindow(provider.shareableContent(onScreen), source);
    if (!window) throw SpikeError(unavailableMessage);
    if (nameOf(*window) == excludedName) throw SpikeError(restrictedMessage);
    if (!(CropGeometry::overlap(boundsOf(*window, space), source.bounds) > unmoved)) throw SpikeError(movedMessage);
    const double scale = window->pointPixelScale;
    if (source.bounds.standardWidth() * source.bounds.standardHeight() * scale * scale > pixelLimit)
        throw SpikeError(pointLimitMessage);

    QImage image = provider.captureWindow(source.id);
    if (image.isNull()) throw SpikeError(noImageMessage);
    if (double(image.width()) * image.height() > pixelLimit) throw SpikeError(imageLimitMessage);
    return image;
}

} // namespace

QList<WindowSource> SpikeCapture::windows(const CaptureProvider& provider, const ScreenSpace& space) {
    ShareableContent content;
    try {
        content = provider.shareableContent(onScreen);
    } catch (const std::exception&) {
        return {};
    }
    QList<WindowSource> sources;
    for (const ShareableWindow& window : std::as_const(content.windows)) {
        const std::optional<qint32> pid = ownerOf(window);
        if (!pid || !AXReader::isInspectableProcess(*pid)) continue;
        if (window.layer != ShareableWindow::normalLayer || !window.isOnScreen) continue;
        const CropRect bounds = boundsOf(window, space);
        if (!(bounds.width > minimumWidth && bounds.height > minimumHeight)) continue;
        if (!RunningApplication::forProcess(*pid)) continue;
        const QString name = nameOf(window);
        if (name == excludedName) continue;
        sources.append({window.windowID, *pid, name, bounds});
    }
    return sources;
}

QCoro::Task<QImage> SpikeCapture::capture(const CaptureProvider& provider, QThreadPool& workers, ScreenSpace space,
                                          WindowSource source) {
    if (!RunningApplication::forProcess(source.pid)) throw SpikeError(unavailableMessage);
    if (!AXReader::isInspectableProcess(source.pid)) throw SpikeError(restrictedMessage);
    // One trip to a worker a read: the checks right before it, as the window is now.
    const auto read = [&provider, space, source] { return frozen(provider, space, source); };
    // Counted from before the first read, which the wait includes.
    const QDeadlineTimer deadline(firstDrawTime);
    // Asked before the read, so that a window said to be drawn is read drawn.
    bool drawn = provider.hasDrawn(source.id);
    QImage image = co_await onWorker(&workers, &workers, read);
    if (drawn) co_return image;
    while (!(drawn = provider.hasDrawn(source.id)) && !deadline.hasExpired()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        co_await sleepFor(&workers, std::min(firstDrawPoll, left));
    }
    if (!drawn) throw SpikeError(noImageMessage);
    co_return co_await onWorker(&workers, &workers, read);
}

QCoro::Task<> SpikeCapture::checkUnmoved(const CaptureProvider& provider, QThreadPool& workers, ScreenSpace space,
                                         WindowSource source) {
    const ShareableContent content =
        co_await onWorker(&workers, &workers, [&provider] { return provider.shareableContent(onScreen); });
    const std::optional<ShareableWindow> window = findWindow(content, source);
    if (!window || !(CropGeometry::overlap(boundsOf(*window, space), source.bounds) > unmoved))
        throw LabError(movedDuringCaptureMessage);
}
