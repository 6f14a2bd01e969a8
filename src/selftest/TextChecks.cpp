/*
 * Checks text annotations from the layout up to the canvas: rendering and history in a document,
 * then dragging, inline editing and resizing in a view. The document checks use a document of
 * their own. The canvas checks share one view and one document and run in a fixed order, each
 * starting from the text, zoom and undo state the last one left. Edits are expected to stay
 * pending, in the canvas or in the editor's draft, until a commit adds a single undo step.
 */
#include "canvas/CanvasCommands.h"
#include "canvas/CanvasView.h"
#include "canvas/InlineTextHost.h"
#include "canvas/InlineTextView.h"
#include "canvas/TextEditorController.h"
#include "document/CaptureDocument.h"
#include "platform/Pasteboard.h"
#include "selftest/CanvasChecks.h"
#include "selftest/CheckValues.h"
#include "selftest/SelfTests.h"

#include <QColorSpace>

#include <limits>

namespace SelfTests {

namespace {

// Gives each text a new id and the colour red, which redPixels looks for.
TextAnnotation text(QPointF position, const QString& characters, double fontSize, double width) {
    return TextAnnotation(QUuid::createUuid(), position, characters, fontSize, ArrowColour::red, width);
}

// Red pixels inside and outside frame.
std::pair<int, int> redPixels(QImage image, const QRectF& frame) {
    // Works on its own copy of the image. Pixels with a known colour space are brought to sRGB so
    // that the thresholds below mean the same for each such image; others are used as they are.
    if (image.colorSpace().isValid()) image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Demands strong red and little green, which leaves out white and the pale, blended
            // edges of letters.
            if (colour.redF() <= 0.7 || colour.greenF() >= 0.5) continue;
            ++(frame.contains(QPointF(x, y)) ? inside : outside);
        }
    }
    return {inside, outside};
}

// Layout, export and bounds of a text in a document; gives the document's
// snapshot with it.
RenderSnapshot checkTextLayout(const QImage& image, CaptureDocument& d1, const TextAnnotation& t1) {
    // 38 characters in a width of 80. A frame over 60 high, three times the type size, shows that
    // the text wrapped, and the laid-out length shows that no character was dropped.
    const TextAnnotation w = text({0, 0}, QStringLiteral("Several words wrap over multiple lines"), 20, 80);
    // Mixes accents, Japanese, right-to-left Arabic and an emoji. Lengths are in UTF-16 units,
    // where the emoji takes two, which makes 17 in all.
    const TextAnnotation u = text({0, 0}, QStringLiteral("Café 日本語 مرحبا 👋"), 20, 170);

    expect([&] { return d1.addText(t1); }, QStringLiteral("Valid text was rejected"));
    // Taken while t1 is the only annotation. The caller keeps it and renders it again after many
    // edits.
    const RenderSnapshot s0 = d1.renderSnapshot();
    const auto red = redPixels(s0.render(), t1.frame());
    // More than 100 red pixels must lie inside the frame and not one outside it, so text that is
    // missing or shifted out of place fails.
    expect([&] { return image.height() > 0 && red.first >= 101 && red.second == 0; },
           QStringLiteral("Text export is missing, inverted or outside its layout bounds"));
    expect([&] { return t1.layout().frame.laidOutLength() == t1.text.size(); },
           QStringLiteral("Text layout clipped lines"));
    expect([&] { return w.frame().height() > 60 && w.layout().frame.laidOutLength() == 38; },
           QStringLiteral("Text wrapping lost content"));
    expect([&] { return u.isValid() && u.layout().frame.laidOutLength() == 17; },
           QStringLiteral("Unicode text layout incomplete"));
    return s0;
}

// Editing, history, stacking, crop and validation of texts in a document.
void checkTextInDocument(const QImage& image, const TextAnnotation& t1) {
    CaptureDocument d1(image);
    // A copy keeps the id of t1, and updateText finds the text to replace by that id.
    TextAnnotation e = t1;
    e.text = QStringLiteral("Edited");
    e.fontSize = 32;
    e.colour = ArrowColour::blue;
    const Arrow a(QPointF(0, 0), QPointF(150, 60));
    // Carries the id of arrow a, as b below carries the id of t1. Each is used to try an update
    // across kinds, which has to be refused.
    const TextAnnotation k(a.id, {0, 0}, QStringLiteral("Wrong kind"), 32, ArrowColour::red, 320);
    const Arrow b(QPointF(0, 0), QPointF(20, 20), ArrowColour::red, 5, t1.id);
    const TextAnnotation l = text({10, 10}, QStringLiteral("Later"), 32, 320);

    const RenderSnapshot s0 = checkTextLayout(image, d1, t1);
    const QByteArray p0 = s0.pngData();
    d1.updateText(e);
    expect([&] { return d1.texts() == QList<TextAnnotation>{e} && d1.texts()[0].id == t1.id; },
           QStringLiteral("Text edit lost identity or style"));
    d1.undo();
    const QByteArray undone = d1.renderSnapshot().pngData();
    // Compares the encoded images, so the undo has to restore what is drawn and not just the
    // stored values.
    expect([&] { return undone == p0; }, QStringLiteral("Text undo did not restore exported pixels"));
    d1.redo();
    expect([&] { return d1.texts() == QList<TextAnnotation>{e}; }, QStringLiteral("Text redo failed"));
    // An update that changes nothing returns false, so it leaves no empty undo step.
    expect([&] { return !d1.updateText(e); }, QStringLiteral("No-op text edit added history"));
    d1.addArrow(a);
    expect(
        [&] {
            return annotationIDs(d1) == QList<QUuid>{t1.id, a.id};
        },
        QStringLiteral("Mixed annotation order differs from insertion order"));
    expect([&] { return !d1.updateText(k); }, QStringLiteral("Text update replaced an arrow"));
    expect([&] { return !d1.updateArrow(b); }, QStringLiteral("Arrow update replaced text"));
    d1.crop(QRectF(20, 10, 160, 80));
    // The crop's corner (20, 10) becomes the new origin, so the text moves from (40, 15) to (20,
    // 5).
    expect([&] { return d1.texts() == QList<TextAnnotation>{e.moved(-20, -10)}; },
           QStringLiteral("Crop lost text metadata or position"));
    // Added at (10, 10) within the crop, so once the crop is reset it has to stand at (30, 20) in
    // the full image.
    d1.addText(l);
    d1.resetCrop();
    expect(
        [&] {
            return d1.texts() == QList<TextAnnotation>{e, l.moved(20, 10)};
        },
        QStringLiteral("Reset crop misplaced newly added text"));
    // Deletes the lowest of three annotations. Undo must put it back at the bottom; appending it
    // would lift it above the arrow.
    d1.deleteText(t1.id);
    d1.undo();
    expect(
        [&] {
            return annotationIDs(d1) == QList<QUuid>{t1.id, a.id, l.id};
        },
        QStringLiteral("Undo deletion changed mixed stacking order"));
    // Renders the first snapshot again after all the edits. Equal bytes show that it shares no
    // changeable state with the document.
    const QByteArray frozen = s0.pngData();
    expect([&] { return frozen == p0; }, QStringLiteral("Later edits mutated frozen text export"));
    expect(
        [&] {
            return !d1.addText(text({0, 0}, QStringLiteral(" \n"), 32, 320));
        },
        QStringLiteral("Blank text accepted"));
    expect(
        [&] {
            return !d1.addText(text({0, 0}, QString(4001, u'x'), 32, 320));
        },
        QStringLiteral("Oversized text accepted"));
    expect(
        [&] {
            // NaN compares false with every number, so a range test written as "too small or too
            // large" would let it through.
            return !d1.addText(text({std::numeric_limits<double>::quiet_NaN(), 0}, QStringLiteral("Invalid"), 32, 320));
        },
        QStringLiteral("Invalid text geometry accepted"));
}

// Selecting, dragging, styling and placing texts on the canvas.
void checkTextDrags(CanvasView& canvas, const std::shared_ptr<CaptureDocument>& d2, const TextAnnotation& t1) {
    canvas.setTool(CanvasTool::select);
    // The press lands inside t1, whose frame starts at (40, 15), so the drag picks up that text.
    canvas.beginDrag(QPointF(50, 30));
    canvas.updateDrag(false, QPointF(70, 40));
    // While the drag runs, the moved text exists only as the canvas's pending text.
    expect([&] { return d2->texts() == QList<TextAnnotation>{t1} && canvas.pending().text; },
           QStringLiteral("Text drag mutated document before commit"));
    CanvasCommands::cancelInteraction(canvas);
    expect([&] { return d2->texts() == QList<TextAnnotation>{t1} && !canvas.pending().text; },
           QStringLiteral("Text cancellation changed content"));
    canvas.beginDrag(QPointF(50, 30));
    canvas.endDrag(false, QPointF(60, 40));
    // The text moves by the distance dragged, (10, 10); its corner does not jump to the pointer.
    expect([&] { return d2->texts() == QList<TextAnnotation>{t1.moved(10, 10)}; },
           QStringLiteral("Text move geometry failed"));
    d2->undo();
    // With the move undone, the next step to undo is the original adding, so the move took up
    // exactly one step.
    expect([&] { return d2->texts() == QList<TextAnnotation>{t1} && d2->undoActionName() == "Add Text"; },
           QStringLiteral("Text move did not undo in one step"));
    CanvasCommands::styleSelectedText(canvas, ArrowColour::green, 48);
    expect(
        [&] {
            const TextAnnotation styled = d2->texts()[0];
            // The undone move could still be redone until now; a new edit has to discard it.
            return styled.fontSize == 48 && styled.colour == ArrowColour::green && !d2->canRedo();
        },
        QStringLiteral("Text styling/redo branching failed"));
    CanvasCommands::deleteSelection(canvas);
    expect([&] { return d2->texts().isEmpty(); }, QStringLiteral("Selected text not deleted"));
    // Brings the styled text back, because the placing check below and the later functions count
    // on one text in the document.
    d2->undo();
    canvas.setTool(CanvasTool::text);
    std::optional<TextAnnotation> requested;
    bool requestedNew = false;
    canvas.onEditText = [&](const TextAnnotation& placed, bool isNew) {
        requested = placed;
        requestedNew = isNew;
    };
    canvas.beginDrag(QPointF(190, 90));
    // The click only asks for an editor with an empty text. The document still holds its one
    // earlier text.
    expect([&] { return requestedNew && requested && requested->text.isEmpty() && d2->texts().size() == 1; },
           QStringLiteral("New text prematurely committed before editing"));
    // The click sets the left edge and the vertical middle of the new text, so its position's y
    // lies above the click.
    expect([&] { return requested->frame().center().y() == 90 && requested->position.x() == 190; },
           QStringLiteral("New text is not vertically centred on the click"));
}

// The inline editor: its input, layout, style, commit and typing history.
void checkInlineTextEditing(CanvasView& canvas, const std::shared_ptr<CaptureDocument>& d2, const QImage& image) {
    // The checks leave the user's clipboard alone.
    const std::unique_ptr<Pasteboard> clipboard = Pasteboard::makePrivate();
    // An empty text used for two separate editors below: one that is typed into and one that is
    // left empty.
    const TextAnnotation n(QUuid::createUuid(), {20, 20}, QString(), 32, ArrowColour::red, 120);
    auto c1 = std::make_unique<TextEditorController>(n, true, d2->id(), &canvas, *clipboard);
    expect([&] { return c1->host()->parentWidget() == &canvas && c1->input()->parentWidget() == c1->host(); },
           QStringLiteral("Text input is not on the canvas"));
    const QString typed = QStringLiteral("A V C T\nPaste text");
    c1->input()->setText(typed);
    // Copies the input's text into the draft, which is what the following checks read.
    c1->syncDraft();
    expect([&] { return c1->draft().text == c1->input()->text() && c1->input()->typingHistory().isUndoRedoEnabled(); },
           QStringLiteral("Native inline input lost text/configuration"));
    expect([&] { return d2->texts().size() == 1; },
           QStringLiteral("Inline typing prematurely changed document history"));
    // At half zoom the host's frame follows the scaled image, while its bounds keep the full pixel
    // size. The editor inside can so go on working in image coordinates.
    canvas.setZoom(0.5);
    c1->updateLayout();
    expect([&] { return c1->host()->frame() == canvas.imageRect() && c1->host()->bounds().size() == d2->pixelSize(); },
           QStringLiteral("Inline input does not follow image transform"));
    c1->applyStyle(ArrowColour::blue, 48);
    expect(
        [&] {
            return c1->draft().colour == ArrowColour::blue && c1->input()->fontSize() == 48 &&
                   c1->draft().text == typed;
        },
        QStringLiteral("Live style changed text"));
    // Asks about an insertion of 4001 characters before it is made; the answer must be no, so the
    // input keeps its text.
    expect([&] { return !c1->shouldChange(0, QString(4001, u'x')); },
           QStringLiteral("Inline input accepted oversized paste"));
    // Holds the same image but is another document. The editor was given the id of d2, so it must
    // refuse to commit here and leave d3 empty.
    CaptureDocument d3(image);
    expect([&] { return !c1->commit(d3) && d3.texts().isEmpty(); },
           QStringLiteral("Inline edit applied to another document"));
    expect([&] { return c1->commit(*d2) && d2->texts().size() == 2 && d2->undoActionName() == "Add Text"; },
           QStringLiteral("Inline edit did not commit once"));
    // One undo takes back the whole typed text. It also leaves a redo step behind, which the check
    // on the empty editor below needs.
    d2->undo();
    expect([&] { return d2->texts().size() == 1; }, QStringLiteral("Inline typing required multiple document undos"));
    c1->close();
    expect([&] { return !canvas.editingText() && !c1->host()->parentWidget(); },
           QStringLiteral("Inline editor not removed"));
    // c1 is closed but still alive, so that the two typing histories can be compared by address as
    // distinct objects.
    auto c2 = std::make_unique<TextEditorController>(n, true, d2->id(), &canvas, *clipboard);
    expect(
        [&] {
            QTextDocument& history = c2->input()->typingHistory();
            return &history != &c1->input()->typingHistory() && !history.isUndoAvailable();
        },
        QStringLiteral("Separate inline edits share typing history"));
    // A new editor left empty commits nothing, and the redo step from the undo above has to
    // survive it.
    expect([&] { return !c2->commit(*d2) && d2->canRedo(); },
           QStringLiteral("Empty inline click created an edit or cleared redo"));
    c2->close();
    // This editor opens a text already in the document, so clearing it and committing means
    // deletion instead of doing nothing.
    auto c3 = std::make_unique<TextEditorController>(d2->texts()[0], false, d2->id(), &canvas, *clipboard);
    c3->input()->setText(QString());
    c3->syncDraft();
    c3->commit(*d2);
    expect([&] { return d2->texts().isEmpty(); }, QStringLiteral("Clearing existing inline text did not delete it"));
    // Restores the text, which checkTextResizing takes as the first in the document.
    d2->undo();
    expect([&] { return d2->texts().size() == 1; }, QStringLiteral("Clearing text could not be undone"));
    c3->close();
}

// Resizing a text by its width and corner handles.
void checkTextResizing(CanvasView& canvas, const std::shared_ptr<CaptureDocument>& d2) {
    // The inline checks left the zoom at one half.
    canvas.setZoom(1);
    canvas.setTool(CanvasTool::select);
    canvas.select<TextAnnotation>(d2->texts()[0]);
    // A copy made before the drag, used as the reference for each comparison below.
    const TextAnnotation r = d2->texts()[0];
    const QPointF p = r.handlePoint(TextResizeHandle::right);
    canvas.beginDrag(p);
    canvas.updateDrag(false, p + QPointF(80, 0));
    // The right handle adds the 80 dragged to the width. The type size stays the same, so the
    // lines reflow instead of growing.
    expect([&] { return d2->texts()[0] == r && canvas.pending().text && canvas.pending().text->width == r.width + 80; },
           QStringLiteral("Resize mutated document before mouse-up"));
    canvas.endDrag(false, p + QPointF(80, 0));
    expect(
        [&] {
            const TextAnnotation resized = d2->texts()[0];
            return resized.width == r.width + 80 && resized.fontSize == r.fontSize &&
                   d2->undoActionName() == "Resize Text";
        },
        QStringLiteral("Width handle did not reflow text"));
    d2->undo();
    expect([&] { return d2->texts()[0] == r; }, QStringLiteral("Resize did not undo in one step"));
    const QPointF q = r.handlePoint(TextResizeHandle::bottomRight);
    // The pointer is put twice as far from the text's position as the corner is, so both the width
    // and the type size must double.
    const TextAnnotation doubled = r.resized(TextResizeHandle::bottomRight, r.position + 2 * (q - r.position));
    expect([&] { return doubled.fontSize == 2 * r.fontSize && doubled.width == 2 * r.width; },
           QStringLiteral("Corner resize did not scale box and type together"));
    // The image's origin lies above and left of the text, so the corner is pulled past the
    // opposite one. The result must still be a valid text, not one of negative size.
    expect([&] { return r.resized(TextResizeHandle::bottomRight, QPointF(0, 0)).isValid(); },
           QStringLiteral("Extreme resize produced invalid text"));
}

} // namespace

void checkTextAnnotations(const QImage& image) {
    const TextAnnotation t1 = text({40, 15}, QStringLiteral("ABC\n123"), 20, 120);
    checkTextInDocument(image, t1);
    CanvasView canvas;
    auto d2 = std::make_shared<CaptureDocument>(image);
    d2->addText(t1);
    canvas.setDocument(d2);
    // The three steps hand on the same canvas and document. Each leaves exactly one text in d2,
    // and the next one depends on that.
    checkTextDrags(canvas, d2, t1);
    checkInlineTextEditing(canvas, d2, image);
    checkTextResizing(canvas, d2);
}

} // namespace SelfTests
