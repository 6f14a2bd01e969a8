/*
 * Checks how a colour is read from an image and where that reading goes, from single pixels
 * through clipboard, import and canvas to the hover preview. The sampling checks share one
 * document: the spotlight added by checkSampledColours is the edit that
 * checkMeasurementsAndSampling later undoes and redoes, so the two must run in that order. The
 * hover checks use a canvas and documents of their own and turn on ColourSampleKey, which ties a
 * stored render to the document state it was made from. The base image is taken to be 200 × 100.
 */
#include "selftest/ColourChecks.h"

#include "canvas/CanvasCommands.h"
#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasView.h"
#include "capture/ClipboardWriter.h"
#include "capture/ImageFiles.h"
#include "document/CaptureDocument.h"
#include "document/ExifOrientation.h"
#include "document/ImageBudget.h"
#include "editor/ColourPreview.h"
#include "editor/ColourSampling.h"
#include "editor/ImageUtilities.h"
#include "editor/SelectionMeasure.h"
#include "platform/AppPaths.h"
#include "platform/Pasteboard.h"
#include "selftest/CheckValues.h"
#include "selftest/SelfTests.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QMimeData>
#include <QScopeGuard>
#include <QUrl>

#include <cmath>
#include <limits>

namespace SelfTests {

namespace {

SampledColour sample(const QImage& image, QPointF point) { return SampledColour::samplePixel(point, image); }

Arrow redArrow(QPointF start, QPointF end) { return Arrow(start, end, ArrowColour::red); }

// A 4 × 4 image whose left half is sRGB red at half coverage and whose
// right half is transparent.
QImage halfRedImage() {
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    // A new QImage has uninitialised pixels, so this fill is what makes the right half
    // transparent.
    image.fill(Qt::transparent);
    // setPixelColor takes an unpremultiplied colour, and the premultiplied format stores its red
    // as about 128 instead of 255. Sampling has to divide by alpha again to report FF.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            image.setPixelColor(x, y, QColor::fromRgbF(1, 0, 0, 0.5f));
    return image;
}

QImage displayP3Pixel() {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.fill(QColor::fromRgbF(0.25f, 0.5f, 0.75f));
    // The conversion changes the stored numbers but keeps the colour, so sampling must come back
    // to about 0.25, 0.5 and 0.75 of 255, which is 64, 128 and 191.
    image.convertToColorSpace(QColorSpace(QColorSpace::DisplayP3));
    return image;
}

} // namespace

// Encodes the JPEG in memory and adds the orientation tag to the finished bytes, so the stored
// pixels keep the size of the image while a reader that honours the tag sees width and height
// swapped. It stands between the two unnamed namespaces and so has external linkage. An encoding
// failure throws.
QByteArray rotatedJpeg(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.write(image)) throw LabError(writer.errorString());
    // The pixels as stored, with orientation 6: a viewer turns them a
    // quarter clockwise to show them upright.
    return ExifOrientation::tagged(data, 6);
}

namespace {

void writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    // A short write counts as a failure too. The file is closed when the function returns, so the
    // reads that follow find the data flushed.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) throw LabError(file.errorString());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw LabError(file.errorString());
    return file.readAll();
}

// Sampling orientation, rounding, bounds, composited spotlights,
// premultiplied alpha and wide-gamut sources.
void checkSampledColours(const QImage& image, const SampledColour& s1, CaptureDocument& ds) {
    expect([&] { return s1.hexString() == u"#0000FF" && s1.alpha == 255; },
           QStringLiteral("Colour sample orientation or rounding incorrect"));
    expect(
        [&] {
            return sample(image, {80, 80}).hexString() == u"#FFFFFF";
        },
        QStringLiteral("sRGB sample conversion failed"));
    // Columns run from 0 to 199, so x = 200 is the first one outside.
    expectThrows(QStringLiteral("Out-of-bounds pixel accepted"), [&] { sample(image, {200, 50}); });
    expectThrows(QStringLiteral("Non-finite pixel accepted"), [&] {
        sample(image, {std::numeric_limits<double>::quiet_NaN(), 50});
    });

    // The spotlight keeps the area from (30, 10) to (100, 50) and dims the rest by 0.65, so white
    // at (180, 80) becomes 255 × 0.35, about 89 or hex 59. The shape stays in ds after this
    // function returns.
    ds.addShape(ShapeAnnotation(QUuid::createUuid(), ShapeAnnotation::Kind::spotlight, {30, 10}, {100, 50},
                                ArrowColour::red, 5, false, 0.65, 12, false));
    const SampledColour dimmed = sample(ds.renderSnapshot().render(), {180, 80});
    expect([&] { return dimmed.hexString() == u"#595959"; }, QStringLiteral("Sampling ignored composited spotlight"));

    const QImage half = halfRedImage();
    const SampledColour ha = sample(half, {0, 0});
    const SampledColour hb = sample(half, {3, 0});
    // Half coverage is 127.5 in eight bits, so the alpha may land on either side of it.
    expect([&] { return ha.hexString() == u"#FF0000" && std::abs(ha.alpha - 128) <= 1 && hb.alpha == 0; },
           QStringLiteral("Colour unpremultiplication or transparent sample failed"));
    const SampledColour p3 = sample(displayP3Pixel(), {0, 0});
    expect([&] { return std::abs(p3.red - 64) <= 2 && std::abs(p3.green - 128) <= 2 && std::abs(p3.blue - 191) <= 2; },
           QStringLiteral("Display P3 sampling did not convert to sRGB"));
}

// The HEX text on the clipboard, and a newer clipboard left alone.
void checkColourClipboard(const SampledColour& s1) {
    const std::unique_ptr<Pasteboard> pasteboard = Pasteboard::makePrivate();
    ClipboardWriter::copyColour(s1.hexString(), *pasteboard, pasteboard->changeCount());
    expect([&] { return pasteboard->plainText() == u"#0000FF"; }, QStringLiteral("HEX clipboard output failed"));
    // Noted after the first copy. Clearing and writing then move the count on, so the next
    // copyColour sees a mismatch and must throw before it touches the pasteboard.
    const qint64 noted = pasteboard->changeCount();
    pasteboard->clear();
    auto* newer = new QMimeData;
    newer->setText(QStringLiteral("Keep newer content"));
    pasteboard->write(newer);
    expectThrows(QStringLiteral("HEX overwrote newer clipboard"),
                 [&] { ClipboardWriter::copyColour(QStringLiteral("#FFFFFF"), *pasteboard, noted); });
    expect([&] { return pasteboard->plainText() == u"Keep newer content"; },
           QStringLiteral("Clipboard conflict lost newer content"));
}

// Importing a file: its pixels and orientation kept, the original never
// overwritten, remote and invalid files refused.
void checkImageImport(const QImage& image) {
    const QString folder =
        QDir(AppPaths::temporaryDirectory()).filePath(QStringLiteral("vantrel-import-") + uuidText());
    AppPaths::ensurePrivateDirectory(folder);
    const auto removeFolder = qScopeGuard([&] { ImageFiles::discard(folder); });
    const QString source = QDir(folder).filePath(QStringLiteral("source.png"));
    const QByteArray sourceBytes = CaptureDocument(image).renderSnapshot().pngData();
    writeFile(source, sourceBytes);
    const QImage imported = ImageUtilities::readLocalImageFile(QUrl::fromLocalFile(source));
    expect([&] { return imported.size() == QSize(200, 100); }, QStringLiteral("File import changed pixel dimensions"));
    CaptureDocument di(imported, 1.0);
    di.addArrow(redArrow({50, 50}, {150, 50}));
    // The export goes into the folder that holds the source, where a clash of names would matter.
    // The check therefore compares both the file identity and the source's bytes.
    const QString exported = ImageFiles::write(di.renderSnapshot().pngData(), folder, CaptureFileFormat::png);
    const QByteArray reread = readFile(source);
    expect([&] { return QFileInfo(exported) != QFileInfo(source) && reread == sourceBytes; },
           QStringLiteral("Editing/export overwrote imported original"));
    expectThrows(QStringLiteral("Remote import accepted"), [] {
        ImageUtilities::readLocalImageFile(QUrl(QStringLiteral("https://images.example.invalid/image.png")));
    });
    const QString bad = QDir(folder).filePath(QStringLiteral("bad.png"));
    // The name ends in png but three bytes do not decode, so the import has to judge by content.
    writeFile(bad, QByteArray("\x01\x02\x03", 3));
    expectThrows(QStringLiteral("Invalid local image imported"),
                 [&] { ImageUtilities::readLocalImageFile(QUrl::fromLocalFile(bad)); });
    // The stored pixels are 200 × 100, and the quarter turn in the tag must make them 100 × 200.
    const QImage upright = ImageBudget::decodeImage(rotatedJpeg(image));
    expect([&] { return upright.size() == QSize(100, 200); }, QStringLiteral("EXIF orientation was ignored on import"));
}

// Selection measurements, and the revisions and sampling route on the canvas.
void checkMeasurementsAndSampling(const std::shared_ptr<CaptureDocument>& ds) {
    // At scale 2 the sizes are 300 / 2 = 150 and 151 / 2 = 75.5, so half points have to be shown
    // and not rounded away.
    expect([] { return SelectionMeasure::selectionSizeText(true, 300, 151, 2) == u"150 × 75.5 pt"; },
           QStringLiteral("Logical-point measurements incorrect"));
    expect([] { return SelectionMeasure::selectionSizeText(false, 300, 151, 2) == u"300 × 151 px"; },
           QStringLiteral("Pixel measurements changed with source scale"));
    // 20 + 1000 is held at 200 - 50 = 150 and 10 - 1000 at 0, while the size stays 50 × 30.
    expect(
        [] {
            return CanvasGeometry::clampMovedRect({20, 10, 50, 30}, 1000, -1000, {200, 100}) == QRectF(150, 0, 50, 30);
        },
        QStringLiteral("Selection nudge escaped image bounds"));

    CanvasView canvas;
    canvas.setDocument(ds);
    canvas.setTool(CanvasTool::crop);
    canvas.beginDrag({40, 20});
    canvas.endDrag(false, {100, 50});
    // Kept as a lambda so that the selection is read afresh after the zoom change, not compared
    // with an earlier copy.
    const auto sized = [&] {
        const auto bounds = CanvasCommands::selectionBounds(canvas);
        return bounds && bounds->width() == 60 && bounds->height() == 30;
    };
    expect(sized, QStringLiteral("Crop selection measurements wrong"));
    const quint64 r0 = ds->revision();
    canvas.setZoom(2.0);
    expect([&] { return ds->revision() == r0 && sized(); },
           QStringLiteral("Zoom changed document revision or selection dimensions"));
    // The crop selection was not applied and added no history, so this undo takes back the
    // spotlight from checkSampledColours. Without that edit there would be nothing to undo.
    ds->undo();
    const quint64 r1 = ds->revision();
    expect([&] { return r1 > r0; }, QStringLiteral("Undo did not invalidate asynchronous sampling revision"));
    ds->redo();
    // The redo has to move on to a further number instead of returning to r0, so that sampling
    // begun at an earlier revision can be told apart.
    expect([&] { return ds->revision() > r1; }, QStringLiteral("Redo did not invalidate sampling revision"));

    CanvasCommands::returnToSelectTool(canvas);
    std::optional<QPointF> sampled;
    canvas.onSample = [&sampled](QPointF point) { sampled = point; };
    canvas.setTool(CanvasTool::sample);
    // The press alone delivers the point through onSample and starts no drag, so no release
    // follows.
    canvas.beginDrag({50, 30});
    expect([&] { return sampled == QPointF(50, 30) && !canvas.isDragging(); },
           QStringLiteral("Colour tool did not route image-pixel sampling"));
}

} // namespace

void checkColourSampling(const QImage& image) {
    const SampledColour s1 = sample(image, {5.9, 5.2});
    auto ds = std::make_shared<CaptureDocument>(image, 2.0);
    checkSampledColours(image, s1, *ds);
    checkColourClipboard(s1);
    checkImageImport(image);
    checkMeasurementsAndSampling(ds);
}

void checkColourHover(const QImage& image) {
    CanvasView canvas;
    canvas.setGeometry(0, 0, 600, 400);
    ColourSampling sampling(&canvas);
    auto document = std::make_shared<CaptureDocument>(image, 2.0);
    canvas.setDocument(document);
    canvas.setTool(CanvasTool::sample);
    // k0 is kept for later: once the document is edited, it stands for a render that is out of
    // date.
    const ColourSampleKey k0 = *sampling.canvasKey();
    sampling.storeSampleImage(image, k0);
    const QByteArray exported = document->renderSnapshot().pngData();
    const quint64 r0 = document->revision();

    for (const double zoom : {0.5, 1.0, 2.0}) {
        canvas.setZoom(zoom);
        const QRectF rect = canvas.imageRect();
        // The view position of image point (5.9, 5.2), which falls in pixel (5, 5) at each zoom.
        // The offset from the image's corner is (2.95, 2.6) at 0.5 and (11.8, 10.4) at 2.
        const QPointF p(rect.left() + 5.9 * zoom, rect.top() + 5.2 * zoom);
        sampling.updatePreview(p);
        expect([&] { return sampling.previewColour() && sampling.previewColour()->hexString() == u"#0000FF"; },
               QStringLiteral("Hover sampled display interpolation or wrong coordinates"));
        // Equal pixmap cache keys require both cursors to share one pixmap, so eyedropperCursor
        // has to reuse its drawing for a given backing scale.
        expect(
            [&] {
                const QCursor cursor = canvas.cursorAt(p);
                const QCursor eyedropper = ColourPreview::eyedropperCursor(canvas.backingScale());
                return cursor.shape() == Qt::BitmapCursor &&
                       cursor.pixmap().cacheKey() == eyedropper.pixmap().cacheKey() &&
                       cursor.hotSpot() == eyedropper.hotSpot();
            },
            QStringLiteral("Colour tool lost pipette cursor"));
    }
    expect([&] { return document->renderSnapshot().pngData() == exported && document->revision() == r0; },
           QStringLiteral("Colour hover altered exported image or history"));
    // At zoom 2 the image covers 400 × 200 of the 600 × 400 canvas, and the check counts on the
    // canvas corner lying outside it.
    sampling.updatePreview(QPointF(0, 0));
    expect([&] { return !canvas.colourPreviewPoint && !sampling.previewColour(); },
           QStringLiteral("Preview remained outside image"));

    // The viewport does not start at zero, as when scrolled, and each point sits 1 inside a corner
    // (300 + 600 = 900, 200 + 400 = 600). A chip placed on a fixed side of the point would leave
    // the viewport at one of them.
    const QRectF visible(300, 200, 600, 400);
    for (const QPointF q : {QPointF(301, 201), QPointF(899, 201), QPointF(301, 599), QPointF(899, 599)}) {
        const QRectF chip = ColourPreview::chipRect(q, visible);
        expect([&] { return visible.contains(chip) && !chip.contains(q); },
               QStringLiteral("Colour badge escaped scrolled viewport or obscured sampling point"));
    }

    // The edit changes the revision, so the image stored under k0 must no longer be offered.
    document->addArrow(redArrow({40, 40}, {150, 40}));
    expect([&] { return sampling.currentSampleImage().isNull(); },
           QStringLiteral("Edited document reused stale colour pixels"));
    // Emptying the cache first means that the next check tests whether the late image is refused,
    // not what was stored before.
    sampling.clear();
    sampling.storeSampleImage(image, k0);
    expect([&] { return sampling.currentSampleImage().isNull(); },
           QStringLiteral("Late colour render accepted obsolete revision"));
    const ColourSampleKey k1 = *sampling.canvasKey();
    // The new document shows the same pixels, so the key has to tell documents apart and not just
    // their content.
    canvas.setDocument(std::make_shared<CaptureDocument>(image, 1.0));
    sampling.storeSampleImage(image, k1);
    expect([&] { return sampling.currentSampleImage().isNull(); },
           QStringLiteral("Late colour render accepted different document"));
    canvas.setTool(CanvasTool::select);
    // This key is current, so the refusal has to come from the tool no longer being sample.
    const ColourSampleKey k2 = *sampling.canvasKey();
    sampling.storeSampleImage(image, k2);
    expect([&] { return sampling.sampleImage().isNull() && !canvas.colourPreviewPoint; },
           QStringLiteral("Leaving Colour retained preview/cache"));
}

} // namespace SelfTests
