/*
 * Tries out area selection on the primary screen, split into two side-by-side surfaces that carry
 * the same image. start converts the screen's geometry to model coordinates, opens a session over
 * those surfaces and turns its outcome into a status line for onEnd.
 */
#include "app/modes/AreaPreview.h"

#include "capture/SelectionWindow.h"
#include "platform/ScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>

namespace AreaPreview {

std::vector<AreaSelectionSession::Surface> surfaces(const QRectF& frame, const QImage& image) {
    // A frame at x 0, 1920 wide, gives halves starting at 0 and 960.
    const double half = frame.width() / 2;
    return {{QRectF(frame.x(), frame.y(), half, frame.height()), image},
            {QRectF(frame.x() + half, frame.y(), half, frame.height()), image}};
}

// For a 1920 × 1080 frame at the origin this is (480, 540).
QPointF guidesPoint(const QRectF& frame) { return {frame.x() + frame.width() / 4, frame.y() + frame.height() / 2}; }

QString statusText(const std::optional<AreaSelectionSession::Selection>& selection) {
    if (!selection) return QStringLiteral("Preview: cancelled all surfaces. Clipboard unchanged.");
    // The index counts from 0 and the text from 1, so index 0 reads as "surface 1".
    return QStringLiteral("Preview: selected surface %1, %2 × %3 px. Clipboard unchanged.")
        .arg(selection->surfaceIndex + 1)
        .arg(qint64(selection->pixels.width()))
        .arg(qint64(selection->pixels.height()));
}

std::unique_ptr<AreaSelectionSession> start(const QImage& image, bool fixedGuides,
                                            std::function<void(const QString& status)> onEnd) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // On this path onEnd is not called; the null result is the caller's only sign.
    if (!screen || image.isNull()) return nullptr;
    const QRectF frame = ScreenSpace::current().toModel(QRectF(screen->geometry()));
    auto session = std::make_unique<AreaSelectionSession>(
        surfaces(frame, image), [] {},
        [onEnd = std::move(onEnd)](std::optional<AreaSelectionSession::Selection> selection) {
            onEnd(statusText(selection));
        });
    if (!fixedGuides) {
        session->present();
        return session;
    }
    // Not presented: no monitor moves the guides and no screen change ends it;
    // a drag or Escape in an overlay still does.
    for (const auto& window : session->windows())
        window->orderFrontRegardless();
    session->windows().front()->makeKey();
    // The Shift state is passed in by hand, as no monitor supplies it here.
    session->updateGuides(Qt::ShiftModifier, guidesPoint(frame));
    return session;
}

} // namespace AreaPreview
