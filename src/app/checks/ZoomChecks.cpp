/*
 * Checks that zooming keeps the chosen image point in place, stays within its limits and leaves
 * the document alone. The geometry comes first, on fixed sizes and without a window. Then an
 * editor window is built, given a document with one arrow, and zoomed through the commands, the
 * scroll view and fitting. The PNG and image key recorded early on are compared near the end, and
 * the closing undo must come after that comparison because it removes the arrow.
 */
#include "app/checks/ApplicationChecks.h"

#include "app/AppDelegate.h"
#include "canvas/CanvasNavigation.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasZoomAnchor.h"
#include "document/CaptureDocument.h"
#include "platform/DefaultsStore.h"

#include <QScopeGuard>

#include <cmath>
#include <limits>

namespace SelfTests {

namespace {

// The scaled 1200 by 800 image plus 24 points of margin on each side: 1248 by 848 at zoom 1.
QSizeF documentViewSize(double zoom) { return {1200 * zoom + 48, 800 * zoom + 48}; }

void checkNavigationGeometry() {
    const QSizeF visible(500, 400);
    const QUuid documentID = QUuid::createUuid();
    // Image point (450, 300) is to stay at viewport point (170, 130). At zoom 1 that needs a
    // horizontal scroll of 24 + 450 - 170 = 304, well inside the range, so clamping plays no part
    // in this loop.
    const CanvasZoomAnchor pointer{documentID, {450, 300}, {170, 130}};
    // These factors are exact in binary, so the products are too and the comparison needs no
    // tolerance.
    for (const double zoom : {0.75, 1.0, 1.25, 2.0, 4.0}) {
        const QSizeF view = documentViewSize(zoom);
        const QRectF frame = CanvasNavigation::imageRect({1200, 800}, zoom, view, 2.0);
        const QPointF origin = pointer.scrollOrigin(frame, zoom, view, visible);
        expect(
            [&] {
                return frame.left() + 450 * zoom - origin.x() == 170 && frame.top() + 300 * zoom - origin.y() == 130;
            },
            QStringLiteral("Zoom moved the pointer's image anchor"));
    }
    const QRectF frame(24, 24, 1200, 800);
    const QSizeF view = documentViewSize(1.0);
    // Unclamped, the origin would be 24 - 250 = -226 across and 24 - 200 = -176 down; both must
    // stop at 0.
    expect(
        [&] {
            return CanvasZoomAnchor{documentID, {0, 0}, {250, 200}}.scrollOrigin(frame, 1, view, visible) ==
                   QPointF(0, 0);
        },
        QStringLiteral("Zoom scrolled beyond top-left bounds"));
    // The furthest scroll is the view less the visible part: 1248 - 500 = 748 and 848 - 400 = 448.
    expect(
        [&] {
            return CanvasZoomAnchor{documentID, {1200, 800}, {0, 0}}.scrollOrigin(frame, 1, view, visible) ==
                   QPointF(748, 448);
        },
        QStringLiteral("Zoom scrolled beyond bottom-right bounds"));
    // With a scale of 2, zoom 8 is 16 times natural size, which is the 1600% limit.
    expect([] { return CanvasNavigation::clampZoom(100, 1, 2, 0.4) == 8.0; },
           QStringLiteral("Zoom exceeded 1600% natural size"));
    expect([] { return CanvasNavigation::clampZoom(0, 1, 2, 0.4) == 0.025; },
           QStringLiteral("Zoom crossed lower bound"));
    // The last argument can lower the minimum: 0.4 above leaves it at 0.025, while 0.001 here
    // takes it down to 0.001.
    expect([] { return CanvasNavigation::clampZoom(0, 1, 2, 0.001) == 0.001; },
           QStringLiteral("Zoom cannot accommodate very wide fitted image"));
    // NaN fails every ordered comparison, so plain min and max can't be relied on to stop it; the
    // second argument, 0.5, must come back instead.
    expect([] { return CanvasNavigation::clampZoom(std::numeric_limits<double>::quiet_NaN(), 0.5, 2, 0.4) == 0.5; },
           QStringLiteral("Invalid magnification corrupted zoom"));
    expect(
        [] {
            // The scaled image is 100.5 by 50.5 points, so exact centring would start it at
            // (199.75, 174.75). Doubled, that is (399.5, 349.5), halfway between display pixels,
            // so the position has to be rounded.
            const QRectF small = CanvasNavigation::imageRect({201, 101}, 0.5, {500, 400}, 2.0);
            return std::floor(2 * small.left()) == 2 * small.left() && std::floor(2 * small.top()) == 2 * small.top();
        },
        QStringLiteral("Zoom lost display-pixel alignment"));
}

} // namespace

void checkZoom(const QImage& image, const DelegateFactory& makeDelegate) {
    checkNavigationGeometry();

    const std::unique_ptr<AppDelegate> delegate = makeDelegate(DefaultsStore::standard());
    delegate->session().buildEditorWindow();
    // Declared after delegate, so it runs first on leaving the scope, while the session it uses
    // still exists.
    const auto closeEditor = qScopeGuard([&] {
        if (delegate->session().editor()) delegate->session().editor()->close();
    });
    auto document = std::make_shared<CaptureDocument>(image, 2.0);
    const qint64 original = document->image().cacheKey();
    document->addArrow(Arrow({40, 20}, {120, 60}));
    CanvasView& canvas = *delegate->session().canvas();
    canvas.setDocument(document);
    delegate->session().zoomToFit();
    const QByteArray reference = document->renderSnapshot().pngData();

    const double before = canvas.zoom();
    delegate->editorCommands().zoomIn();
    expect([&] { return canvas.zoom() > before; }, QStringLiteral("Zoom-in control did not change view"));

    CanvasScrollView& scroll = *delegate->session().controls().scroll;
    const auto anchor = scroll.zoomAnchor();
    const double current = canvas.zoom();
    // The fresh id matches no document, so this request to zoom to 2.0 must be ignored even though
    // its points are valid.
    scroll.setZoom(2.0, CanvasZoomAnchor{QUuid::createUuid(), anchor->imagePoint, anchor->viewportPoint});
    expect([&] { return canvas.zoom() == current; }, QStringLiteral("Stale document anchor changed view"));

    delegate->editorCommands().zoomOut();
    delegate->session().zoomToFit();
    expect(
        [&] {
            // The zoom lives in the canvas alone: the canvas is the image at
            // that zoom with its margins, never scaled again by the view.
            const QSize viewport = scroll.viewport()->size();
            // Fitting must stop at natural size, 0.5 for a scale of 2. The image then needs 148 by
            // 98 points with its margins, and the canvas grows to fill a larger viewport.
            const QSize expected(std::max(viewport.width(), int(std::ceil(200 * 0.5 + 48))),
                                 std::max(viewport.height(), int(std::ceil(100 * 0.5 + 48))));
            return canvas.zoom() == 0.5 && canvas.size() == expected;
        },
        QStringLiteral("View applied duplicate scaling or lost natural fit"));
    expect(
        [&] { return document->renderSnapshot().pngData() == reference && document->image().cacheKey() == original; },
        QStringLiteral("Navigation changed exported image or annotations"));
    // One undo must take away the arrow and leave nothing more to undo. Had zooming added an
    // entry, that entry would be undone instead and the arrow would remain.
    document->undo();
    expect([&] { return document->arrows().isEmpty() && !document->canUndo(); },
           QStringLiteral("Navigation polluted document undo history"));
}

} // namespace SelfTests
