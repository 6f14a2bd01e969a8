/*
 * Walks the steps from a captured image to its delivery, checking them with small fixed inputs
 * whose results are known in advance. The PNG rendered from an early snapshot in
 * checkCropsAndHistory is passed on to the clipboard and saving checks, so the same bytes are
 * compared at both destinations. The groups that work on values alone run first; the clipboard,
 * disk and settings groups follow, on resources created for the run and cleaned up by scope. The
 * numbers assume a 200 × 100 base image.
 */
#include "selftest/CapturePipelineChecks.h"

#include "capture/ClipboardWriter.h"
#include "capture/ImageFiles.h"
#include "capture/OperationGate.h"
#include "capture/WindowCandidate.h"
#include "document/CaptureDocument.h"
#include "document/CaptureGeometry.h"
#include "document/Geometry.h"
#include "document/ImageBudget.h"
#include "document/WindowFraming.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/AppPaths.h"
#include "platform/DefaultsStore.h"
#include "platform/Pasteboard.h"
#include "selftest/CheckValues.h"
#include "selftest/SelfTests.h"
#include "settings/Preferences.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QScopeGuard>
#include <QUuid>

#include <limits>

namespace SelfTests {

namespace {

// The expected zooms match the smaller of 1 / scale and what fits after leaving 48 free in each
// direction. 800 × 400 at scale 2 stops at 0.5, 2000 × 1200 in 548 × 348 gives 500 / 2000 = 0.25,
// and a width of 10000 in 148 gives 100 / 10000 = 0.01. The comparison is exact, so fitZoom has to
// return these very doubles.
void checkEditorFit() {
    struct Fit {
        double width, height, scale, viewportWidth, viewportHeight, zoom;
        const char16_t* message;
    };
    const Fit fits[] = {
        {800, 400, 2, 1200, 800, 0.5, u"Retina capture enlarged beyond original screen size"},
        {800, 400, 1, 1200, 800, 1.0, u"1x capture enlarged beyond original screen size"},
        {2000, 1200, 2, 548, 348, 0.25, u"Large capture does not shrink to fit"},
        {800, 400, 2, 4000, 3000, 0.5, u"Larger editor enlarged a small capture"},
        {10000, 100, 2, 148, 148, 0.01, u"Very wide image cannot fit below old zoom floor"},
    };
    for (const Fit& fit : fits) {
        expect(
            [&] {
                return CaptureGeometry::fitZoom(fit.width, fit.height, fit.scale, fit.viewportWidth,
                                                fit.viewportHeight) == fit.zoom;
            },
            QString::fromUtf16(fit.message));
    }
}

void checkDefaultShortcuts() {
    const Bindings& defaults = HotkeyManager::defaultBindings();
    // The defaults must be one fewer than the primary actions, with smart left unbound. Both
    // iterators are tested against end() before they are dereferenced, so a dropped default fails
    // the check instead of reading past the map.
    expect(
        [&] {
            const auto window = defaults.find(CaptureAction::window);
            const auto editor = defaults.find(CaptureAction::editor);
            return defaults.size() + 1 == CaptureAction::primaryActions().size() &&
                   !defaults.contains(CaptureAction::smart) && window != defaults.end() &&
                   window->second.display() == QStringLiteral("Ctrl+Shift+7") && editor != defaults.end() &&
                   editor->second.display() == QStringLiteral("Ctrl+Shift+8");
        },
        QStringLiteral("Reset defaults omit capture actions"));
    // validate reports a problem by throwing, so a plain call is the whole check.
    HotkeyManager::validate(defaults);
}

void checkWindowFraming(const QImage& image) {
    const QImage framed = WindowFraming::frame(image, 2);
    // The frame adds 192 pixels to each dimension, 200 + 192 = 392 and 100 + 192 = 292, which is
    // 96 a side, or 48 times the scale of 2.
    expect([&] { return framed.width() == 392 && framed.height() == 292; },
           QStringLiteral("Window padding did not preserve pixel scale"));
    expect([&] { return framed.pixelColor(0, 146).alpha() == 0; },
           QStringLiteral("Window shadow clipped at image edge"));
    // Row 146 is the middle of 292. With the image centred on columns 96 to 295, columns 90 and
    // 301 each lie 6 pixels outside it, where the shadow has to show.
    expect([&] { return framed.pixelColor(90, 146).alpha() > 0 && framed.pixelColor(301, 146).alpha() > 0; },
           QStringLiteral("Window shadow missing from either side"));
    const QImage decoded = ImageBudget::decodeImage(RenderSnapshot(framed, {}).pngData());
    expect([&] { return decoded.pixelColor(0, 0).alpha() == 0; }, QStringLiteral("PNG lost transparent padding"));
    expect([&] { return framed.colorSpace().description() == image.colorSpace().description(); },
           QStringLiteral("Window framing changed color space"));
}

// Crops, arrows and undo on a document of image at scale 2; returns the PNG
// of the snapshot taken right after its arrow was added.
QByteArray checkCropsAndHistory(const QImage& image) {
    CaptureDocument document(image, 2);
    document.addArrow(Arrow(QPointF(50, 30), QPointF(130, 30)));
    // Taken before the crops but rendered after them, so the size and arrow checks on its PNG show
    // that a snapshot does not follow the document.
    const RenderSnapshot frozen = document.renderSnapshot();

    expect([&] { return document.crop(QRectF(10, 10, 150, 70)); }, QStringLiteral("First crop failed"));
    expect([&] { return document.crop(QRectF(10, 10, 100, 40)); }, QStringLiteral("Nested crop failed"));
    // The origins add up to (10 + 10, 10 + 10) in original pixels, and the size is that of the
    // inner crop.
    expect([&] { return sameRect(document.cropBounds(), QRectF(20, 20, 100, 40)); },
           QStringLiteral("Nested crop lost original coordinates"));
    // An equal cacheKey means the document still shares the caller's pixels and has not replaced
    // them with a changed copy.
    expect([&] { return document.originalImage().cacheKey() == image.cacheKey() && document.sourceScale() == 2; },
           QStringLiteral("Original image or scale discarded"));
    expect(
        [&] {
            const QSizeF size = document.pixelSize();
            return CaptureGeometry::fitZoom(size.width(), size.height(), document.sourceScale(), 1200, 800) == 0.5;
        },
        QStringLiteral("Cropping lost natural screen scale"));
    // The arrow started at (50, 30), and taking off the combined (20, 20) crop origin leaves (30,
    // 10).
    expect(
        [&] {
            const QList<Arrow> arrows = document.arrows();
            return !arrows.isEmpty() && samePoint(arrows.first().start, QPointF(30, 10));
        },
        QStringLiteral("Nested crop misplaced annotation"));

    const QByteArray frozenPng = frozen.pngData();
    const QImage exported = ImageBudget::decodeImage(frozenPng);
    expect([&] { return exported.width() == 200 && exported.height() == 100; },
           QStringLiteral("Snapshot changed after edits"));
    expect([&] { return showsArrowRed(exported, 80, 30); }, QStringLiteral("Frozen export lost arrow"));

    document.undo();
    document.undo();
    expect([&] { return sameRect(document.cropBounds(), QRectF(0, 0, 200, 100)) && document.image().width() == 200; },
           QStringLiteral("Repeated undo did not restore full original"));

    // The history keeps fewer steps than this, so the last undos find nothing.
    for (int i = 0; i < 40; ++i)
        document.addArrow(Arrow(QPointF(0, 0), QPointF(20, 20)));
    for (int i = 0; i < 40; ++i)
        document.undo();
    // The first arrow and the 40 added here would make 41 entries, so 40 undos would leave one
    // behind if the history had no limit. An undo that finds nothing must also be harmless.
    expect([&] { return document.image().width() == 200 && !document.canUndo(); },
           QStringLiteral("Bounded history damaged original"));
    return frozenPng;
}

void checkImageBudget() {
    // Twice the largest 64-bit value overflows, so validate must not judge by a wrapped product.
    // Zero is tried separately because it would pass any upper limit.
    expectThrows(QStringLiteral("Invalid dimensions accepted"),
                 [] { ImageBudget::validate(std::numeric_limits<qint64>::max(), 2); });
    expectThrows(QStringLiteral("Zero dimensions accepted"), [] { ImageBudget::validate(10, 0); });
    expectThrows(QStringLiteral("Malformed image accepted"),
                 [] { ImageBudget::decodeImage(QByteArray::fromHex("010203")); });
    // 32 million pixels must fit the budget; a throw here fails the group.
    ImageBudget::validate(8000, 4000);
}

void checkOperationGate() {
    OperationGate gate;
    const std::optional<QUuid> first = gate.begin();
    expect([&] { return !gate.begin(); }, QStringLiteral("Overlapping operation accepted"));
    // An id the gate did not hand out must be ignored, so an operation that completes late cannot
    // release a gate now held by another.
    gate.finish(QUuid::createUuid());
    expect([&] { return first && gate.isCurrent(*first); }, QStringLiteral("Stale completion ended current operation"));
    if (first) gate.finish(*first);
    // isBusy is read first because the begin beside it makes the gate busy again.
    expect([&] { return !gate.isBusy() && gate.begin().has_value(); }, QStringLiteral("Operation did not release"));
}

void checkWindowTargeting() {
    const QRectF bounds(0, 0, 400, 300);
    // Each of the first three entries fails one condition for process 2: the first belongs to
    // process 1, the second is on layer 3 and the third has alpha 0. Windows 4 and 5 both qualify,
    // and the one earlier in the list wins.
    const QList<WindowCandidate> candidates{
        {1, 1, 0, bounds, 1}, {2, 2, 3, bounds, 1}, {3, 2, 0, bounds, 0}, {4, 2, 0, bounds, 1}, {5, 2, 0, bounds, 1},
    };
    expect(
        [&] {
            const std::optional<WindowCandidate> chosen = WindowCandidate::frontmost(candidates, 2, std::nullopt);
            return chosen && chosen->id == 4;
        },
        QStringLiteral("Window targeting ignored PID/layer/alpha/z-order"));
    expect([&] { return !WindowCandidate::frontmost(candidates, 99, std::nullopt); },
           QStringLiteral("Missing window silently fell back"));
}

void checkShortcutValidation() {
    const Shortcut controlShift5{23, Shortcut::control | Shortcut::shift, QStringLiteral("5")};
    const Shortcut controlQ{12, Shortcut::control, QStringLiteral("q")};
    expectThrows(QStringLiteral("Duplicate shortcuts accepted"), [&] {
        HotkeyManager::validate({{CaptureAction::full, controlShift5}, {CaptureAction::area, controlShift5}});
    });
    expectThrows(QStringLiteral("Reserved app shortcut accepted"), [&] {
        HotkeyManager::validate({{CaptureAction::full, controlQ}});
    });
    // The same shortcut is accepted on its own, so the refusal of the pair comes from its being
    // used twice.
    HotkeyManager::validate({{CaptureAction::full, controlShift5}});
}

void checkClipboard(const QByteArray& frozenPng, Pasteboard& pasteboard) {
    ClipboardWriter::copyImage(frozenPng, pasteboard);
    expect([&] { return pasteboard.pngData() == frozenPng; },
           QStringLiteral("Clipboard PNG differs from rendered output"));

    pasteboard.clear();
    auto* newer = new QMimeData;
    newer->setText(QStringLiteral("Newer content"));
    pasteboard.write(newer);
    // copyImage is given no change count to compare, so it replaces whatever arrived in between.
    // The absence of plain text shows that the older content is not left beside the image.
    ClipboardWriter::copyImage(frozenPng, pasteboard);
    expect([&] { return pasteboard.pngData() == frozenPng && !pasteboard.hasPlainText(); },
           QStringLiteral("Requested screenshot copy must replace intervening clipboard content"));
}

// A failed open becomes a LabError with Qt's own error text, so an unreadable file is not mistaken
// for an empty one.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw LabError(file.errorString());
    return file.readAll();
}

void checkSaving(const QByteArray& frozenPng, const QString& folder) {
    const QString first = ImageFiles::write(frozenPng, folder, CaptureFileFormat::png);
    const QString second = ImageFiles::write(frozenPng, folder, CaptureFileFormat::png);
    expect([&] { return first != second; }, QStringLiteral("Quick saves reused filename"));
    const QByteArray saved = readFile(first);
    expect([&] { return saved == frozenPng; }, QStringLiteral("Saved image differs from clipboard image"));
    // This subfolder was not created, and write is expected to throw instead of creating it.
    expectThrows(QStringLiteral("Missing folder save unexpectedly succeeded"), [&] {
        ImageFiles::write(frozenPng, QDir(folder).filePath(QStringLiteral("missing")), CaptureFileFormat::png);
    });
}

// What was set is read back from the file, through stores of their own, as
// the next run would read it.
void checkPreferences(const QString& suite, const QString& folder) {
    Preferences first(DefaultsStore::suite(suite));
    // Defaults can be read only while the suite is still new, so this check has to come before the
    // setters.
    expect([&] { return first.autoCopy() && first.autoOpen() && first.copyOnEscape() && !first.trimShadow(); },
           QStringLiteral("Product defaults wrong"));
    first.setAutoOpen(false);
    first.setTrimShadow(true);
    const Preferences second(DefaultsStore::fromFile(suite));
    expect([&] { return !second.autoOpen() && second.trimShadow(); }, QStringLiteral("Preferences did not persist"));
    first.setSaveFolder(folder);
    // Both paths go through cleanPath, so redundant separators do not count as a difference.
    expect(
        [&] {
            const std::optional<QString> saved = Preferences(DefaultsStore::fromFile(suite)).bookmarkedSaveFolder();
            return saved && QDir::cleanPath(*saved) == QDir::cleanPath(folder);
        },
        QStringLiteral("Folder bookmark failed"));
}

} // namespace

void checkCapturePipeline(const QImage& image) {
    checkEditorFit();
    expect([&] { return CaptureDocument(image, std::numeric_limits<double>::quiet_NaN()).sourceScale() == 1.0; },
           QStringLiteral("Invalid source scale was not normalized"));
    checkDefaultShortcuts();
    checkWindowFraming(image);
    const QByteArray frozenPng = checkCropsAndHistory(image);
    checkImageBudget();
    checkOperationGate();
    checkWindowTargeting();
    checkShortcutValidation();

    // Each private resource is removed on every exit once it exists; the
    // pasteboard is released when it is destroyed.
    const std::unique_ptr<Pasteboard> pasteboard = Pasteboard::makePrivate();
    checkClipboard(frozenPng, *pasteboard);

    const QString folder = QDir(AppPaths::temporaryDirectory()).filePath(QStringLiteral("vantrel-test-") + uuidText());
    AppPaths::ensurePrivateDirectory(folder);
    // Guards run in reverse order of declaration: the settings suite goes first, then the folder,
    // and the pasteboard is destroyed last. They capture their names by reference, so each string
    // has to be declared before its guard.
    const auto removeFolder = qScopeGuard([&] { ImageFiles::discard(folder); });
    checkSaving(frozenPng, folder);

    const QString suite = QStringLiteral("local.vantrel.tests.") + uuidText();
    const auto removeSuite = qScopeGuard([&] { DefaultsStore::removeSuite(suite); });
    checkPreferences(suite, folder);
}

} // namespace SelfTests
