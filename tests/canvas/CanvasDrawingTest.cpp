/*
 * Draws canvases on an offscreen screen and judges them by their pixels. The fixture gives two
 * pictures of the same canvas: a fresh drawing through grab, and the window's backing store, which
 * keeps whatever partial repaints left behind. Tests load a document through show, which lays out,
 * drains events and waits until no reduction is missing, so that later comparisons do not race
 * with one arriving. The gesture tests change the canvas, read the window after its partial
 * repaint, force a full repaint and demand identical images. One test drives the renderer without
 * a widget, to decide itself when a reduction is handed over.
 */
#include "canvas/CanvasCommands.h"
#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasRenderer.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "canvas/SmoothScaler.h"

#include "CanvasTestDocuments.h"
#include "TestSupport.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace CanvasTestDocuments;
using TestSupport::near;
using TestSupport::pixel;

namespace {

const QColor background(200, 100, 50);
const QColor accent(0, 0, 255);

// A canvas in its scroll view, shown on the offscreen screen of backing
// scale 2, with colours that tell background and accent apart.
class CanvasDrawing : public testing::Test {
protected:
    CanvasDrawing() : canvas(new CanvasView), scroll(canvas) {
        QPalette palette = canvas->palette();
        palette.setColor(QPalette::Window, background);
        palette.setColor(QPalette::Highlight, accent);
        canvas->setPalette(palette);
        // Large enough to show a 400 by 300 image at zoom 1.25, which is 500 by 375 points, whole
        // and with background around it.
        scroll.resize(600, 500);
        scroll.show();
    }

    // Shows the document as it looks once drawn from its reduction, if it
    // is reduced on the device.
    void show(std::shared_ptr<CaptureDocument> document, double zoom = 1) {
        canvas->setDocument(std::move(document));
        canvas->setZoom(zoom);
        // The layout comes after both the document and the zoom, which together decide the image's
        // size.
        scroll.layoutCanvas();
        settle();
        // The settle before this paints, and painting is what tells the renderer that a reduction
        // is missing. The wait lets the reduction arrive, and ends at once if none is missing; the
        // settle after it draws the result.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !canvas->renderer().missingReduction(); }, TestSupport::stateDeadline));
        settle();
    }

    static void settle() {
        // Posted events go first, then whatever else the event loop has ready. Neither call waits,
        // so results made off the main thread need qWaitFor instead.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // The canvas as drawn afresh, in device pixels.
    QImage rendered() const { return canvas->grab().toImage(); }
    // Turns view points into device pixels at backing scale 2, rounded to the nearest: (24.25, 10)
    // becomes (49, 20). The result fits both rendered and onScreen, since both start at the
    // canvas's top left corner while it is not scrolled.
    QPoint device(QPointF viewPoint) const { return (viewPoint * 2).toPoint(); }

    // What the window shows now, repaints of parts included: the window's
    // backing store, which keeps what earlier paints left.
    QImage onScreen() const {
        QPaintDevice* device = scroll.backingStore()->paintDevice();
        // Only a raster backing store can be read as an image; with another kind the result is a
        // null image, which callers have to tell from a drawing.
        if (device->devType() != QInternal::Image) return {};
        const QImage& window = *static_cast<QImage*>(device);
        // The canvas need not start at the window's corner, so its origin is mapped into the
        // window before doubling. The copy is detached from the backing store, so later paints do
        // not change it, and its format has no alpha, so comparisons concern colour alone.
        const QPoint origin = canvas->mapTo(&scroll, QPoint(0, 0)) * 2;
        return window.copy(QRect(origin, canvas->visibleRect().size() * 2)).convertToFormat(QImage::Format_RGB32);
    }

    // Declared before scroll, because members are initialised in this order and scroll's
    // constructor takes the pointer.
    CanvasView* canvas;
    CanvasScrollView scroll;
};

// Guards the factor 2 that device and onScreen have built in; at another scale the other tests
// would sample the wrong pixels.
TEST_F(CanvasDrawing, RunsAtBackingScaleTwo) {
    show(blank());
    EXPECT_EQ(canvas->backingScale(), 2);
    EXPECT_EQ(rendered().devicePixelRatio(), 2);
}

// A closed editor keeps the document it shows, not renders of it; showing it
// again draws the document as before.
TEST_F(CanvasDrawing, ReleasedRendersAreDrawnAgainWhenShown) {
    // At zoom 0.5 and backing scale 2 an image pixel covers exactly one device pixel, so the image
    // is not reduced.
    show(blank(400, 300, Qt::green), 0.5);
    ASSERT_GT(canvas->renderer().keptBytes(), 0) << "a shown canvas keeps what its paints reuse";

    // Hidden before the release, so that no paint can fill the renders again before they are
    // counted.
    scroll.hide();
    canvas->releaseRenders();
    EXPECT_EQ(canvas->renderer().keptBytes(), 0);
    EXPECT_NE(canvas->document(), nullptr);

    scroll.show();
    settle();
    const QPoint centre = device(canvas->imageRect().center());
    EXPECT_TRUE(near(pixel(onScreen(), centre.x(), centre.y()), Qt::green, 2));
    EXPECT_GT(canvas->renderer().keptBytes(), 0);
}

// The next capture of the same size is drawn into the last one's layers and
// shows its own pixels.
TEST_F(CanvasDrawing, ADocumentOfTheSameSizeShowsItsOwnPixels) {
    // All three captures go through one canvas, so pixels left over from the capture before would
    // show as the wrong colour.
    for (const QColor& colour : {QColor(Qt::green), QColor(Qt::blue), QColor(Qt::red)}) {
        show(blank(400, 300, colour), 0.5);
        const QPoint centre = device(canvas->imageRect().center());
        EXPECT_TRUE(near(pixel(onScreen(), centre.x(), centre.y()), colour, 2)) << colour.name().toStdString();
    }
}

TEST_F(CanvasDrawing, SpotlightDarkensOnlyTheImagesOwnPixels) {
    // The left quarter of the image is transparent: the background shows
    // there, undimmed, as it does around the image.
    QImage image = TestSupport::solidImage(200, 100, Qt::white);
    {
        QPainter painter(&image);
        // Source mode replaces pixels outright; in the default mode, filling with a transparent
        // colour would leave the white as it was.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(0, 0, 50, 100, Qt::transparent);
    }
    auto document = std::make_shared<CaptureDocument>(image);
    ASSERT_TRUE(document->addShape(spotlight({100, 25}, {180, 75}, 0.5)));
    // At zoom 1 a view point is as large as an image pixel, so the offsets from rect's corner
    // below are image coordinates.
    show(document);
    const QRectF rect = canvas->imageRect();
    const QImage shown = rendered();

    // (140, 50) lies inside the spotlight, which spans 100 to 180 across and 25 to 75 down, so the
    // white must be exact.
    EXPECT_TRUE(
        near(pixel(shown, device(rect.topLeft() + QPointF(140, 50)).x(), device(rect.topLeft() + QPointF(140, 50)).y()),
             Qt::white, 0));
    // (70, 10) is opaque but outside the spotlight: white at half strength is 255 × 0.5 = 127.5,
    // hence 128 with a tolerance of 2.
    const QPoint dimmed = device(rect.topLeft() + QPointF(70, 10));
    EXPECT_TRUE(near(pixel(shown, dimmed.x(), dimmed.y()), QColor(128, 128, 128), 2))
        << pixel(shown, dimmed.x(), dimmed.y()).name().toStdString();
    // (20, 10) is in the transparent quarter, where x is below 50.
    const QPoint clear = device(rect.topLeft() + QPointF(20, 10));
    EXPECT_TRUE(near(pixel(shown, clear.x(), clear.y()), background, 0));
    const QPoint margin = device(rect.topLeft() - QPointF(10, 10));
    EXPECT_TRUE(near(pixel(shown, margin.x(), margin.y()), background, 0));
}

// Black and white pixels in turn: reduced smoothly, most pixels turn grey.
QImage checkers(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    }
    return image;
}

int greys(const QImage& image, const QRect& area) {
    int count = 0;
    // QRect's bottom and right are the last row and column inside it, so the loops include them.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Values from 11 to 244 count as grey; the slack at both ends keeps slightly altered
            // black or white from counting.
            const int value = qGray(image.pixel(x, y));
            count += value > 10 && value < 245;
        }
    }
    return count;
}

struct InterpolationRow {
    std::string name;
    double zoom;
    bool smooth;
};

class InterpolationTest : public CanvasDrawing, public testing::WithParamInterface<InterpolationRow> {};

TEST_P(InterpolationTest, SharpPixelsUnlessReducedOnTheDevice) {
    show(std::make_shared<CaptureDocument>(checkers(64)), GetParam().zoom);
    // The image's area in device pixels, less two on each side, because its edges may blend with
    // the background: at zoom 0.4 the 64-pixel image is 51.2 device pixels wide, so an edge falls
    // inside a pixel.
    const QRect inside = QRectF(canvas->imageRect().topLeft() * 2, canvas->imageRect().size() * 2)
                             .toAlignedRect()
                             .adjusted(2, 2, -2, -2);
    const int shownGreys = greys(rendered(), inside);
    if (GetParam().smooth)
        EXPECT_GT(shownGreys, inside.width() * inside.height() / 2);
    else
        EXPECT_EQ(shownGreys, 0);
}

// What matters is zoom times the backing scale of 2: zooms 1 and 0.5 give 2 and 1 device pixels
// for an image pixel and stay sharp, while 0.4 gives 0.8 and is reduced.
INSTANTIATE_TEST_SUITE_P(Zooms, InterpolationTest,
                         testing::Values(InterpolationRow{"Whole", 1, false}, InterpolationRow{"Half", 0.5, false},
                                         InterpolationRow{"FortyPercent", 0.4, true}),
                         TestSupport::RowName());

// The regions of the paints of a widget since it was last cleared.
class PaintedRegions : public QObject {
public:
    explicit PaintedRegions(QWidget& widget) { widget.installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Regions are united, so repainting the same area adds nothing. The filter sees the event
        // before the widget does, so a region is recorded before it is painted.
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        // Lets the event through; returning true would keep the widget from painting at all.
        return false;
    }
};

// A new capture's first frame comes without waiting for its reduction, which
// is made off the main thread: sharp pixels first, then the image's area
// alone drawn again from the reduction.
TEST_F(CanvasDrawing, AReducedImageIsDrawnSharpFirstThenFromItsReduction) {
    PaintedRegions regions(*canvas);
    std::optional<QImage> firstFrame;
    // Takes the window as it stands at the first draw, then forgets the regions recorded so far,
    // the first frame's own among them, so that painted holds only what comes later.
    canvas->onFirstDraw = [&] {
        firstFrame = onScreen();
        regions.painted = {};
    };
    // Loads the document by hand, since show waits for the reduction and would let the first frame
    // go by.
    canvas->setDocument(std::make_shared<CaptureDocument>(checkers(256)));
    canvas->setZoom(0.4);
    scroll.layoutCanvas();
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstFrame.has_value(); }, TestSupport::stateDeadline));
    // Rounds outwards: the image is 256 × 0.4 = 102.4 points wide, and a repaint of its partly
    // covered last point must still count as inside.
    const QRect image = canvas->imageRect().toAlignedRect();
    const QRect inside = QRect(device(image.topLeft()), image.size() * 2).adjusted(2, 2, -2, -2);
    EXPECT_EQ(greys(*firstFrame, inside), 0) << "the first frame was drawn from a reduction";

    const int half = inside.width() * inside.height() / 2;
    // More than half the pixels must be grey, and in the window itself, so it is not enough that
    // the reduction was made: it must have been drawn.
    EXPECT_TRUE(QTest::qWaitFor([&] { return greys(onScreen(), inside) > half; }, TestSupport::stateDeadline))
        << "the reduction was not drawn";
    EXPECT_TRUE(image.contains(regions.painted.boundingRect())) << "the reduction repainted more than the image's area";
}

// The frame to paint a document with into target at a zoom, on a white
// window at backing scale 1.
CanvasFrame frameOf(const CaptureDocument& document, double zoom, const QImage& target) {
    CanvasFrame frame;
    // The frame holds only a pointer, so the document has to outlive it.
    frame.document = &document;
    // At zoom 0.3 the 200-pixel image takes 60 by 60 and the 240-pixel one 72 by 72, from (10,
    // 10). Whole pixels let a reduction be compared without blended edges.
    frame.imageRect = QRectF(QPointF(10, 10), document.pixelSize() * zoom);
    frame.zoom = zoom;
    frame.displayed = DisplayedAnnotations::make(document.annotations(), {}, std::nullopt);
    frame.background = Qt::white;
    frame.visibleRect = target.rect();
    return frame;
}

// A reduction that comes after the canvas moved on to another image is not
// drawn; the one for the image shown is, pixel for pixel.
TEST(CanvasReductions, ALateReductionForAnImageShownBeforeIsDropped) {
    const double zoom = 0.3;
    const CaptureDocument first(checkers(200)), second(checkers(240));
    // Comparing two QImages also compares their formats, so the target's format has to be that of
    // the reduction it is compared with.
    QImage target(300, 300, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    CanvasRenderer renderer;

    renderer.paint(painter, target.rect(), frameOf(first, zoom, target));
    ASSERT_TRUE(renderer.missingReduction());
    // A copy, because painting the second document replaces the renderer's request.
    const ImageReduction late = *renderer.missingReduction();
    // The key follows from the image and the scale alone, so a request built here from the same
    // two has the same key.
    EXPECT_EQ(late.key(), (ImageReduction{first.image(), zoom}.key()));
    renderer.paint(painter, target.rect(), frameOf(second, zoom, target));
    ASSERT_TRUE(renderer.missingReduction());
    const ImageReduction current = *renderer.missingReduction();

    // The result belongs to the first image while the renderer waits for the second. It must be
    // refused, and the request for the second must stay as it was.
    EXPECT_FALSE(renderer.takeReduction(late.key(), SmoothScaler::reduce(late.image, late.scale)));
    ASSERT_TRUE(renderer.missingReduction());
    EXPECT_EQ(renderer.missingReduction()->key(), current.key());
    const QImage reduced = SmoothScaler::reduce(current.image, current.scale);
    EXPECT_TRUE(renderer.takeReduction(current.key(), reduced));
    EXPECT_FALSE(renderer.missingReduction());

    // The paint before this one had no reduction to draw from, so the document is painted again
    // before the pixels are compared.
    renderer.paint(painter, target.rect(), frameOf(second, zoom, target));
    EXPECT_FALSE(renderer.missingReduction());
    // Painting has to be finished before the target's pixels are read.
    painter.end();
    EXPECT_EQ(target.copy(QRect(QPoint(10, 10), reduced.size())), reduced);
}

TEST_F(CanvasDrawing, CropOutlineDashesAreFiveAndThreePointsAtZoomThree) {
    show(blank(100, 60), 3);
    canvas->setTool(CanvasTool::crop);
    canvas->setSelection(QRectF(10, 10, 60, 30));
    const QRectF outline = CanvasGeometry::toView(QRectF(10, 10, 60, 30), canvas->imageRect(), 3);
    const QImage shown = rendered();
    // The 1-point line covers two device rows; take the upper one.
    const int row = int(outline.top() * 2) - 1;
    // Lengths of the alternating dashes and gaps along the row, starting with a dash at the
    // outline's left end.
    QList<int> runs;
    bool inDash = true;
    int length = 0;
    // Stops 16 device pixels early, the length of one dash and one gap, to keep clear of the right
    // corner. The run still open when the loop ends is not appended, so a run cut short is not
    // measured.
    for (int x = int(outline.left() * 2); x < int(outline.right() * 2) - 16; ++x) {
        const bool isDash = near(pixel(shown, x, row), accent, 0);
        if (isDash != inDash) {
            runs.append(length);
            inDash = isDash;
            length = 0;
        }
        ++length;
    }
    // Keeps the loop below from passing on an empty list. The outline is 60 × 3 = 180 points or
    // 360 device pixels wide; the 344 that are scanned hold 21 full periods of 16.
    ASSERT_GE(runs.size(), 8);
    // Even entries are dashes of 5 points, 10 device pixels, and odd ones gaps of 3 points, 6
    // device pixels. Lengths that grew with the zoom would be 30 and 18.
    for (qsizetype i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i], i % 2 ? 6 : 10) << "run " << i;
    // Under the dashes' gaps the image shows undimmed and untinted.
    EXPECT_TRUE(near(pixel(shown, int(outline.center().x() * 2), int(outline.center().y() * 2)), Qt::white, 0));
}

TEST_F(CanvasDrawing, FirstDrawIsReportedOnceAndOnlyWithADocument) {
    int draws = 0;
    canvas->onFirstDraw = [&] { ++draws; };
    canvas->repaint();
    EXPECT_EQ(draws, 0);
    // A paint without a document must not use the callback up, or the first real draw would go
    // unreported.
    EXPECT_TRUE(canvas->onFirstDraw);
    show(blank());
    canvas->repaint();
    canvas->repaint();
    EXPECT_EQ(draws, 1);
    // The canvas drops the callback once it has reported, which is why the two further repaints
    // did not count.
    EXPECT_FALSE(canvas->onFirstDraw);
}

TEST_F(CanvasDrawing, FeedbackFollowsTheTool) {
    auto document = blank();
    const Arrow pointer = arrow({50, 150}, {350, 150});
    ASSERT_TRUE(document->addArrow(pointer));
    show(document);
    canvas->select<Arrow>(pointer);
    // A spot 5.25 points above the arrow's start, where selecting it shows the accent colour. The
    // wide tolerance of 60 allows for blending with what lies around it.
    const QPoint start = device(canvas->imageRect().topLeft() + QPointF(50, 150) + QPointF(0, -5.25));
    EXPECT_TRUE(near(pixel(rendered(), start.x(), start.y()), accent, 60))
        << pixel(rendered(), start.x(), start.y()).name().toStdString();
    // Only the tool changes; the accent has to go although the document is the same.
    canvas->setTool(CanvasTool::arrow);
    EXPECT_FALSE(near(pixel(rendered(), start.x(), start.y()), accent, 60));
}

// Each step changes what a gesture shows; what the window then shows, after
// repainting only what the canvas marked, must equal a fresh drawing.
struct DamageRow {
    std::string name;
    // Called once for each step on the same canvas and document. A step keeps no count of its own
    // and reads the pending state to tell where the gesture stands.
    std::function<void(CanvasView&, CaptureDocument&)> step;
    int steps = 4;
    // With the backing scale this makes 2.5 device pixels for an image pixel, so edges fall inside
    // device pixels and an area marked too tightly would leave traces.
    double zoom = 1.25;
};

// A stroke over the test document that loops across itself and the stored
// annotations, a few pixels between points.
QPointF scribbleAt(qsizetype i) {
    const double t = double(i) / 60;
    // x stays within 200 ± 170 and y within 150 ± 110, so the whole stroke lies inside a 400 by
    // 300 image and is not cut at its border.
    return QPointF(200, 150) +
           QPointF(150 * std::sin(3 * t) + 20 * std::cos(0.05 * double(i)), 110 * std::sin(2 * t + 0.5));
}

// Starts a freehand drag of count points with the given width, or goes on
// with the next point.
void drawOn(CanvasView& canvas, qsizetype count, double width = 5) {
    // No pending markup means that no drag is running. So the first step of a row offers the whole
    // long stroke at once, and each later step adds a single point, whose small repaint must leave
    // the rest of the stroke intact.
    if (!canvas.pending().markup) {
        // Tool and width are set before the drag begins, so that the stroke has them from its
        // first point.
        canvas.setTool(CanvasTool::freehand);
        CanvasCommands::styleSelectedMarkup(canvas, std::nullopt, width);
        canvas.beginDrag(scribbleAt(0));
        for (qsizetype i = 1; i < count; ++i)
            canvas.updateDrag(false, scribbleAt(i));
        return;
    }
    // Takes the number of points held as the index of the next one, so the curve goes on without a
    // counter kept between steps.
    canvas.updateDrag(false, scribbleAt(canvas.pending().markup->points.size()));
}

// The last point of the freehand being drawn.
QPointF lastPoint(const CanvasView& canvas) { return canvas.pending().markup->points.last(); }

// Sends the event straight to the canvas, which therefore needs no keyboard focus and has handled
// the key when this returns.
void pressShift(CanvasView& canvas, bool down) {
    QKeyEvent key(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift,
                  down ? Qt::ShiftModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &key);
}

class DamageTest : public CanvasDrawing, public testing::WithParamInterface<DamageRow> {};

TEST_P(DamageTest, PartialRepaintsMatchAFreshDrawing) {
    auto document = blank(400, 300, QColor(30, 120, 200));
    // The steps rely on these annotations: the rectangle is the first shape and starts at x = 20,
    // the counter's centre is at x = 300, and there are five in all.
    ASSERT_TRUE(document->addShape(shape(ShapeAnnotation::Kind::rectangle, {20, 20}, {200, 120})));
    ASSERT_TRUE(document->addArrow(arrow({40, 200}, {300, 60})));
    ASSERT_TRUE(document->addMarkup(highlight({100, 100}, {250, 180})));
    ASSERT_TRUE(document->addText(text({150, 40}, QStringLiteral("Over the arrow"))));
    ASSERT_TRUE(document->addCounter(counter({300, 220})));
    show(document, GetParam().zoom);
    for (int i = 0; i < GetParam().steps; ++i) {
        GetParam().step(*canvas, *document);
        settle();
        // Read before the full repaint, which would paint over anything the partial one left
        // wrong.
        const QImage partial = onScreen();
        // Repaints the whole canvas, marked or not. This also gives the next step a correct window
        // to start from, so a mismatch belongs to the step that reports it.
        canvas->repaint();
        settle();
        const QImage fresh = onScreen();
        // Two null images would compare equal, so the size is checked first to prove that the
        // window could be read.
        ASSERT_EQ(partial.size(), canvas->visibleRect().size() * 2);
        // The far corner lies outside the image and must show the background, which a window never
        // painted would not.
        ASSERT_TRUE(near(pixel(partial, partial.width() - 1, partial.height() - 1), background, 0));
        ASSERT_EQ(partial.size(), fresh.size());
        ASSERT_TRUE(partial == fresh) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, DamageTest,
    testing::Values(
        DamageRow{"MoveLowestShape",
                  [](CanvasView& canvas, CaptureDocument& document) {
                      const ShapeAnnotation stored = document.shapes().first();
                      // The stored rectangle starts at x = 20, so the pending one's start less 20
                      // is the shift so far. Each step adds 17, giving shifts of 17, 34, 51 and
                      // 68, always applied to the stored shape.
                      const double by = canvas.pending().shape ? canvas.pending().shape->start.x() - 20 + 17 : 17;
                      canvas.setPending<ShapeAnnotation>(stored.moved(by, by / 2));
                  }},
        DamageRow{"DrawNewArrow",
                  [](CanvasView& canvas, CaptureDocument&) {
                      const QPointF end =
                          canvas.pending().arrow ? canvas.pending().arrow->end + QPointF(23, 11) : QPointF(60, 40);
                      // The id is made once and then carried over, so that each step changes the
                      // same arrow. Its end goes from (60, 40) to (83, 51) and (106, 62).
                      canvas.setPending<Arrow>(
                          Arrow({30, 30}, end, ArrowColour::green, 5,
                                canvas.pending().arrow ? canvas.pending().arrow->id : QUuid::createUuid()));
                  }},
        DamageRow{"DragSpotlight",
                  [](CanvasView& canvas, CaptureDocument&) {
                      const auto& current = canvas.pending().shape;
                      // The end starts at (61, 61) and has reached (92, 80) by the first drawing.
                      // A spotlight darkens the image outside itself, so its first appearance
                      // changes far more than its own rectangle.
                      ShapeAnnotation next = current ? *current : spotlight({60, 60}, {61, 61});
                      next.end += QPointF(31, 19);
                      canvas.setPending<ShapeAnnotation>(next);
                  }},
        DamageRow{"SelectAndMoveCounter",
                  [](CanvasView& canvas, CaptureDocument& document) {
                      const CounterAnnotation stored = document.counters().first();
                      canvas.select<CounterAnnotation>(stored);
                      // The stored centre is at x = 300: a pending centre at 275 gives 275 - 300 -
                      // 25 = -50, so the shifts run -25, -50, -75, -100.
                      const double by =
                          canvas.pending().counter ? canvas.pending().counter->centre.x() - 300 - 25 : -25;
                      canvas.setPending<CounterAnnotation>(stored.moved(by, by));
                  }},
        DamageRow{"CropSelection",
                  [](CanvasView& canvas, CaptureDocument&) {
                      const QRectF current = canvas.selection().value_or(QRectF(50, 50, 10, 10));
                      // Moves only the right and bottom edges: from 10 by 10 to 47 by 31, then 84
                      // by 52.
                      canvas.setSelection(current.adjusted(0, 0, 37, 21));
                  }},
        DamageRow{"LongFreehandDrag", [](CanvasView& canvas, CaptureDocument&) { drawOn(canvas, 1500); }, 40},
        DamageRow{"WideFreehandDrag", [](CanvasView& canvas, CaptureDocument&) { drawOn(canvas, 1500, 40); }, 30},
        DamageRow{"ThinFreehandDragReduced", [](CanvasView& canvas, CaptureDocument&) { drawOn(canvas, 1500, 1); }, 30,
                  0.3},
        DamageRow{"FreehandDragAtFitZoom", [](CanvasView& canvas, CaptureDocument&) { drawOn(canvas, 1500, 5); }, 30,
                  0.45},
        DamageRow{"FreehandThinning",
                  [](CanvasView& canvas, CaptureDocument&) {
                      if (!canvas.pending().markup) return drawOn(canvas, 300);
                      // Under half a pixel away the point is dropped; half a pixel is kept.
                      const bool keep = canvas.pending().markup->points.size() % 2 == 0;
                      canvas.updateDrag(false, lastPoint(canvas) + (keep ? QPointF(0.5, 0) : QPointF(0.25, 0.25)));
                  },
                  12},
        DamageRow{"FreehandWithShift",
                  [](CanvasView& canvas, CaptureDocument&) {
                      if (!canvas.pending().markup) return drawOn(canvas, 300);
                      // Shift goes down and up again within one step, and painting comes after it,
                      // so a single partial repaint has to cover all three changes.
                      pressShift(canvas, true);
                      canvas.updateDrag(true, scribbleAt(canvas.pending().markup->points.size()));
                      pressShift(canvas, false);
                  },
                  8},
        DamageRow{"FreehandAtThePointCap",
                  [](CanvasView& canvas, CaptureDocument&) {
                      // The first step offers nearly as many points as a markup may hold; each
                      // later one lies about 3.6 pixels on, too far to be thinned out.
                      if (!canvas.pending().markup) return drawOn(canvas, MarkupAnnotation::maxPoints - 2);
                      canvas.updateDrag(false, lastPoint(canvas) + QPointF(3, 2));
                  },
                  5},
        DamageRow{"DrawHighlightOverAnother",
                  [](CanvasView& canvas, CaptureDocument&) {
                      if (!canvas.pending().markup) {
                          canvas.setTool(CanvasTool::highlight);
                          canvas.beginDrag({80, 60});
                      }
                      // The first step begins the drag and also moves it, to (107, 79). Ten steps
                      // bring the corner to (350, 250), across the stored highlight and still
                      // inside the image.
                      const QPointF corner = canvas.pending().markup->points.last();
                      canvas.updateDrag(false, corner + QPointF(27, 19));
                  },
                  10},
        DamageRow{"CommitAFreehandAndDrawAcrossIt",
                  [](CanvasView& canvas, CaptureDocument& document) {
                      // Commits the stroke once it has more than 600 points. The document then
                      // holds more than five annotations, so this branch is not taken again and
                      // the next step starts a new stroke along the same path.
                      if (document.annotations().size() == 5 && canvas.pending().markup &&
                          canvas.pending().markup->points.size() > 600) {
                          canvas.endDrag(false, lastPoint(canvas));
                          return;
                      }
                      drawOn(canvas, 600);
                  },
                  6},
        DamageRow{"EndTheGesture",
                  [](CanvasView& canvas, CaptureDocument& document) {
                      // Steps take turns at showing the moved arrow and removing it; after a
                      // removal nothing of it may be left in the window.
                      if (canvas.pending().arrow) {
                          canvas.setPending<Arrow>(std::nullopt);
                          return;
                      }
                      canvas.setPending<Arrow>(document.arrows().first().moved(40, -30));
                  }}),
    TestSupport::RowName());

// The stroke shown during the drag is the one the document draws once it
// is committed, pixel for pixel.
struct CommitRow {
    std::string name;
    CanvasTool tool;
    double width;
    double zoom;
};

class CommitDrawing : public CanvasDrawing, public testing::WithParamInterface<CommitRow> {};

TEST_P(CommitDrawing, TheCommittedMarkupLooksAsItsPreview) {
    const CommitRow& row = GetParam();
    auto document = blank(400, 300, QColor(30, 120, 200));
    ASSERT_TRUE(document->addMarkup(highlight({100, 100}, {250, 180})));
    show(document, row.zoom);
    canvas->setTool(row.tool);
    CanvasCommands::styleSelectedMarkup(*canvas, std::nullopt, row.width);
    canvas->beginDrag(scribbleAt(0));
    for (qsizetype i = 1; i < 800; ++i) {
        canvas->updateDrag(false, scribbleAt(i));
        // Paints now and then during the drag, so that the preview is built up from partial
        // repaints and not from a single drawing of the finished stroke.
        if (i % 100 == 0) settle();
    }
    settle();
    const QImage preview = onScreen();
    // Ends at the point of the last update, so the commit has no new place to add to the stroke
    // already shown.
    canvas->endDrag(false, scribbleAt(799));
    settle();
    // The stored highlight and the new markup make two. With nothing pending any more, what the
    // window shows next comes from the document.
    ASSERT_EQ(document->annotations().size(), 2);
    ASSERT_FALSE(canvas->pending().markup);
    EXPECT_TRUE(onScreen() == preview);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CommitDrawing,
                         testing::Values(CommitRow{"Freehand", CanvasTool::freehand, 5, 1.25},
                                         CommitRow{"WideFreehand", CanvasTool::freehand, 40, 1},
                                         CommitRow{"ThinFreehandReduced", CanvasTool::freehand, 1, 0.3},
                                         CommitRow{"Highlight", CanvasTool::highlight, 5, 1.25}),
                         TestSupport::RowName());

} // namespace
