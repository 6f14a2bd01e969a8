/*
 * Builds synthetic snapshots for the connected screens and runs selection sessions over them. A
 * test calls sessionInto, whose callbacks count into its Outcome, then presentAndWaitForDrawing,
 * and can read the result back from the screen with rootPixel.
 */
#include "RealDisplays.h"

#include "TestSupport.h"
#include "platform/ScreenSpace.h"

#include <QColorSpace>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QtCore/qtestsupport_core.h>

namespace RealDisplays {

// Red repeats after 256 columns and green after 256 rows; at x = 100, red is 300 % 256 = 44.
QColor patternAt(int x, int y) { return QColor((x * 3) % 256, (y * 5) % 256, 160); }

std::vector<AreaSelectionSession::Surface> surfaces() {
    std::vector<AreaSelectionSession::Surface> result;
    const ScreenSpace space = ScreenSpace::current();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setColorSpace(QColorSpace(QColorSpace::SRgb));
        for (int y = 0; y < image.height(); ++y) {
            // Writing plain rgba values into a premultiplied image is right only because the
            // pattern is opaque.
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = patternAt(x, y).rgba();
        }
        result.push_back({space.toModel(QRectF(screen->geometry())), image});
    }
    return result;
}

QColor rootPixel(QPoint position) {
    QScreen* screen = QGuiApplication::screenAt(position);
    if (!screen) return {};
    const QImage grabbed = screen->grabWindow(0, position.x(), position.y(), 1, 1).toImage();
    return grabbed.isNull() ? QColor() : grabbed.pixelColor(0, 0);
}

std::unique_ptr<AreaSelectionSession> sessionInto(Outcome& outcome, SelectionOverlays* overlays,
                                                  std::vector<AreaSelectionSession::Surface> over) {
    // Both callbacks keep a reference to outcome, so it must outlive the session.
    return std::make_unique<AreaSelectionSession>(
        over, [&outcome] { ++outcome.draws; },
        [&outcome](std::optional<AreaSelectionSession::Selection> selection) {
            ++outcome.calls;
            outcome.last = selection;
        },
        overlays);
}

bool presentAndWaitForDrawing(AreaSelectionSession& session, Outcome& outcome, QPoint pointer) {
    // The pointer is moved first, so that the real one already stands where present() is told it
    // is.
    if (!xdotool({QStringLiteral("mousemove"), QString::number(pointer.x()), QString::number(pointer.y())}))
        return false;
    session.present(AreaSelectionSession::currentModifierFlags(), ScreenSpace::current().toModel(QPointF(pointer)));
    // Compared for equality, so outcome.draws must be zero on entry.
    const int expected = int(session.windows().size());
    return QTest::qWaitFor([&] { return outcome.draws == expected; }, TestSupport::stateDeadline);
}

} // namespace RealDisplays
