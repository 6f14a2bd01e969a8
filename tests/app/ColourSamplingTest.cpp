/*
 * Checks colour sampling from the arithmetic on one pixel up to the click that reports a copied
 * colour. The first tests call the pixel, chip and cursor functions directly with small inputs and
 * exact results. The later ones build a Sampling around a delegate and drive its canvas, its
 * render and its status line. Rendering runs on workers, so those tests hold the workers, act
 * while the render is pending, release them, and then run the event loop until the render or the
 * gate is done.
 */
#include "CanvasTestDocuments.h"
#include "DelegateFixture.h"
#include "HeldWorkers.h"
#include "TestSupport.h"

#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "document/LabError.h"
#include "editor/ColourPreview.h"
#include "editor/ColourSampling.h"
#include "editor/SampledColour.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Writes the channels into the scan line as given, already multiplied by alpha. Filling the image
// with a QColor would multiply them once more, and the rows below could not choose the exact
// stored values.
QImage premultipliedPixel(QRgb premultiplied) {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    reinterpret_cast<QRgb*>(image.scanLine(0))[0] = premultiplied;
    return image;
}

struct PixelRow {
    std::string name;
    QRgb premultiplied;
    SampledColour expected;
};

class SamplePixel : public testing::TestWithParam<PixelRow> {};

// Undoing the multiplication is channel * 255 / alpha, rounded. For half_red that is 64 * 255 /
// 128 = 127.5, which must become 128. The transparent row has alpha 0, where the division has no
// result, and must give all zeros.
TEST_P(SamplePixel, UnpremultipliesWithHalvesAwayFromZero) {
    EXPECT_EQ(SampledColour::samplePixel({0.5, 0.5}, premultipliedPixel(GetParam().premultiplied)),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Pixels, SamplePixel,
                         testing::Values(PixelRow{"opaque_blue", qRgba(0, 0, 255, 255), {0, 0, 255, 255}},
                                         PixelRow{"half_red", qRgba(64, 0, 0, 128), {128, 0, 0, 128}},
                                         PixelRow{"transparent", qRgba(0, 0, 0, 0), {0, 0, 0, 0}}),
                         TestSupport::RowName());

// The alpha of 12 must leave no trace in the text: a fourth pair of digits would make it a
// different colour notation.
TEST(SampledColourText, HexLeavesAlphaOut) {
    EXPECT_EQ((SampledColour{0x1E, 0x90, 0xFF, 12}).hexString(), QStringLiteral("#1E90FF"));
}

// A point belongs to the pixel whose square contains it, so coordinates round down: (5.9, 5.2) is
// pixel (5, 5), the only blue one. Rounding to the nearest would read (6, 5), which is white.
TEST(SamplePixelPlace, TakesThePixelContainingThePointAndRefusesOutsidePoints) {
    QImage image(10, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    image.setPixel(5, 5, qRgb(0, 0, 255));
    EXPECT_EQ(SampledColour::samplePixel({5.9, 5.2}, image).hexString(), QStringLiteral("#0000FF"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Columns run from 0 to 9 and rows from 0 to 7, so 10 and 8 are the first values outside. -0.5
    // would turn into column 0 if it were cut to an integer before the range check, and NaN
    // compares false with every bound.
    for (const QPointF point :
         {QPointF(10, 0), QPointF(-0.5, 0), QPointF(0, 8), QPointF(nan, 1), QPointF(1, infinity)}) {
        try {
            SampledColour::samplePixel(point, image);
            ADD_FAILURE() << point.x() << ", " << point.y() << " was sampled";
        } catch (const LabError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Choose a pixel inside the image."));
        }
    }
}

TEST(SamplePixelColourSpace, DisplayP3IsReturnedInSRGB) {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 100, 50));
    // Setting the colour space only tags the image; the stored numbers stay 200, 100, 50 and now
    // mean Display P3. Qt's own transform gives the expected sRGB colour, with a margin of 1 for
    // rounding.
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QColor expected =
        QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace::SRgb).map(QColor(200, 100, 50));
    const SampledColour colour = SampledColour::samplePixel({0, 0}, image);
    EXPECT_NEAR(colour.red, expected.red(), 1);
    EXPECT_NEAR(colour.green, expected.green(), 1);
    EXPECT_NEAR(colour.blue, expected.blue(), 1);
    EXPECT_EQ(colour.alpha, 255);
    // Shows that a conversion took place: a sampler that ignored the tag would return the stored
    // 200.
    EXPECT_NE(colour.red, 200);
}

struct ChipRow {
    std::string name;
    QPointF pointer;
    QPointF origin;
};

class ChipPlacement : public testing::TestWithParam<ChipRow> {};

// The chip sits 22 right of and below the pointer unless it would leave the view less a margin of
// 4. In the "right" row, 300 + 22 + 152 = 474 passes 396, so it flips to 300 - 22 - 152 = 126. In
// "bottom", 280 + 22 + 48 = 350 passes 296, giving 280 - 22 - 48 = 210. Each axis flips by itself;
// "corner" flips both.
TEST_P(ChipPlacement, FlipsAtTheFarEdgesAndStaysInside) {
    const QRectF visible(0, 0, 400, 300);
    const QRectF chip = ColourPreview::chipRect(GetParam().pointer, visible);
    EXPECT_EQ(chip.topLeft(), GetParam().origin);
    EXPECT_EQ(chip.size(), QSizeF(152, 48));
    EXPECT_TRUE(visible.adjusted(4, 4, -4, -4).contains(chip));
}

INSTANTIATE_TEST_SUITE_P(Edges, ChipPlacement,
                         testing::Values(ChipRow{"middle", {100, 100}, {122, 122}},
                                         ChipRow{"right", {300, 100}, {126, 122}},
                                         ChipRow{"bottom", {100, 280}, {122, 210}},
                                         ChipRow{"corner", {390, 290}, {216, 220}},
                                         ChipRow{"top_left", {0, 0}, {22, 22}}),
                         TestSupport::RowName());

TEST(ChipTexts, SayWhatTheClickWillDo) {
    using Texts = std::pair<QString, QString>;
    EXPECT_EQ(ColourPreview::chipTexts(std::nullopt, false), Texts("Preparing…", "Image colour"));
    EXPECT_EQ(ColourPreview::chipTexts(std::nullopt, true), Texts("Unavailable", "Image colour"));
    // Alpha 0 decides the text before the channels do, so 1, 2, 3 are not shown. In the last row
    // below, 128 / 255 is 50.2 percent, shown as 50%.
    EXPECT_EQ(ColourPreview::chipTexts(SampledColour{1, 2, 3, 0}, false), Texts("Transparent", "Nothing to copy"));
    EXPECT_EQ(ColourPreview::chipTexts(SampledColour{0, 0, 255, 255}, false), Texts("#0000FF", "Click to copy"));
    EXPECT_EQ(ColourPreview::chipTexts(SampledColour{0, 0, 255, 128}, false), Texts("#0000FF", "Alpha 50% · click"));
}

TEST(EyedropperCursor, HasItsHotSpotAtTheTip) {
    const QCursor cursor = ColourPreview::eyedropperCursor(2);
    EXPECT_EQ(cursor.hotSpot(), QPoint(3, 25));
    EXPECT_EQ(cursor.pixmap().size(), QSize(56, 56));
}

struct Sampling {
    Sampling() {
        delegate.shell().buildMenus();
        delegate.session().buildEditorWindow();
        QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::blue);
        // One transparent pixel in a blue image lets a test pick either outcome by the point it
        // samples.
        image.setPixel(0, 0, qRgba(0, 0, 0, 0));
        document = std::make_shared<CaptureDocument>(image);
        canvas.setDocument(document);
        canvas.setTool(CanvasTool::sample);
    }
    // Asks for a render and runs the event loop until none is running. True means only that
    // rendering ended; callers check the image themselves.
    bool rendered() {
        sampling.ensureSampleImage();
        return QTest::qWaitFor([this] { return !sampling.isRendering(); }, TestSupport::stateDeadline);
    }
    // Waits for the gate to be free, which happens both when a colour was reported and when the
    // result was dropped. The status text tells the two apart.
    bool sampled() {
        return QTest::qWaitFor([this] { return !delegate.isBusy(); }, TestSupport::stateDeadline);
    }
    QString status() const { return delegate.session().controls().status->text(); }

    // The members below are initialised in this order and before the constructor's body, so the
    // fixture must stay first and the references are bound before the editor window is built.
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    CanvasView& canvas = *delegate.session().canvas();
    ColourSampling& sampling = *delegate.transfer().sampling().colourSampling();
    std::shared_ptr<CaptureDocument> document;
};

TEST(SampleImage, RendersOncePerDocumentStateAndRefusesStaleRenders) {
    Sampling run;
    ASSERT_TRUE(run.rendered());
    EXPECT_EQ(run.sampling.currentSampleImage().size(), QSize(40, 30));

    // An edit makes the cache stale; the render started now finishes for a
    // state that an undo has already left.
    ASSERT_TRUE(run.document->addArrow(CanvasTestDocuments::arrow({1, 1}, {30, 20})));
    EXPECT_TRUE(run.sampling.currentSampleImage().isNull());
    // Holding the workers keeps this render pending until the undo has run. Otherwise it could
    // finish first, and no stale result would be tested.
    HeldWorkers workers;
    run.sampling.ensureSampleImage();
    ASSERT_TRUE(run.sampling.isRendering());
    run.sampling.ensureSampleImage();
    run.document->undo();
    workers.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.sampling.isRendering(); }, TestSupport::stateDeadline));
    // The finished render re-evaluated the pointer, which rendered again for
    // the current state.
    ASSERT_TRUE(run.rendered());
    // The cached image must carry the revision that the undo left, not the one with the arrow.
    EXPECT_EQ(run.sampling.canvasKey()->revision, run.document->revision());
    EXPECT_FALSE(run.sampling.currentSampleImage().isNull());

    // Under another tool there is no current image, even when one is asked for.
    run.canvas.setTool(CanvasTool::select);
    run.sampling.ensureSampleImage();
    EXPECT_TRUE(run.sampling.currentSampleImage().isNull());
}

TEST(SampleColour, TransparentPixelCopiesNothing) {
    Sampling run;
    // Held, so a render that finishes at once cannot resume the sample
    // before the status is read.
    HeldWorkers workers;
    run.delegate.transfer().sampling().sampleColour({0.5, 0.5});
    EXPECT_EQ(run.status(), QStringLiteral("Sampling image colour…"));
    workers.release();
    ASSERT_TRUE(run.sampled());
    EXPECT_EQ(run.status(), QStringLiteral("Transparent pixel · no RGB colour copied"));
}

TEST(SampleColour, ResultIsDroppedWhenTheToolChanges) {
    Sampling run;
    HeldWorkers workers;
    run.delegate.transfer().sampling().sampleColour({10.5, 10.5});
    run.canvas.setTool(CanvasTool::arrow);
    workers.release();
    ASSERT_TRUE(run.sampled());
    // The dropped result writes nothing, so the text from the start of the sampling stays although
    // the gate is free again.
    EXPECT_EQ(run.status(), QStringLiteral("Sampling image colour…"));
}

// The click's sampling runs no event loop of its own while it holds the
// gate: what was queued before it runs afterwards, in the application's loop.
TEST(SampleColour, RunsNoQueuedWorkWhileItTakesTheGate) {
    Sampling run;
    HeldWorkers workers;
    bool queuedRan = false;
    // A queued call runs only when an event loop turns. If it has not run when sampleColour
    // returns, no loop turned inside; the waiting in sampled() then delivers it.
    QMetaObject::invokeMethod(
        &run.canvas, [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
    run.delegate.transfer().sampling().sampleColour({10.5, 10.5});
    EXPECT_FALSE(queuedRan);
    workers.release();
    ASSERT_TRUE(run.sampled());
    EXPECT_TRUE(queuedRan);
    EXPECT_EQ(run.status(), QStringLiteral("#0000FF copied · sRGB · pixel 10, 10 · alpha 100%"));
}

TEST(SampleColour, NothingStartsWhileBusy) {
    Sampling run;
    const auto token = run.delegate.operations.begin();
    const QString before = run.status();
    // The point lies inside the image and the sample tool is chosen, so the taken gate is what
    // keeps the sampling from starting.
    run.delegate.transfer().sampling().sampleColour({10, 10});
    EXPECT_EQ(run.status(), before);
    run.delegate.operations.finish(*token);
}

} // namespace
