#pragma once

#include "capture/AreaSelectionSession.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The interactive preview of the selection overlay: the main screen split into
// two synthetic displays that both show the test image.
namespace AreaPreview {

// The left and the right half of frame (global screen points), each showing
// the whole image scaled to fit it.
std::vector<AreaSelectionSession::Surface> surfaces(const QRectF& frame, const QImage& image);

// Where the fixed guides of the guides preview cross: the middle of the left
// half, in global screen points.
QPointF guidesPoint(const QRectF& frame);

// The status line for the preview's outcome.
QString statusText(const std::optional<AreaSelectionSession::Selection>& selection);

// Starts the preview over the main screen: an ordinary selection, or with
// fixedGuides one that is not presented and shows Shift guides fixed on the
// left half. onEnd gets the status text once, when the session ends; the
// owner keeps the returned session until then. Nothing without a main screen
// or an image.
std::unique_ptr<AreaSelectionSession> start(const QImage& image, bool fixedGuides,
                                            std::function<void(const QString& status)> onEnd);

} // namespace AreaPreview
