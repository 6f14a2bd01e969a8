/*
 * Checks how a finished capture is delivered: which destinations the settings resolve to, what
 * bytes reach the file and the clipboard, and what survives when one destination fails. The groups
 * run in a fixed order over one fixture, whose settings store serves both the Preferences object
 * written to here and the delegate built later. The preference checks come first because they
 * leave the save folder pointing at the fixture's folder and the format at JPEG, which the
 * destination checks count on. Clipboard writes are diverted into a shared optional byte array,
 * where an empty optional means that no copy was made.
 */
#include "app/checks/ApplicationChecks.h"

#include "app/AppDelegate.h"
#include "canvas/CanvasView.h"
#include "document/ImageBudget.h"
#include "document/RenderSnapshot.h"
#include "editor/EditorWindow.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "selftest/CheckValues.h"
#include "selftest/FixtureView.h"
#include "selftest/SelfTests.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/CaptureWorkflow.h"
#include "workflow/FeedbackController.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScopeGuard>
#include <QScreen>

namespace SelfTests {

namespace {

// Judges by the bytes alone, since a buffer has no file name whose suffix could mislead the
// reader. The data is set before opening because QBuffer ignores setData while it is open.
// Unrecognised bytes give an empty name, which equals neither "jpeg" nor "png".
QByteArray formatOf(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).format();
}

// Hidden and system entries are listed too, so a stray file left beside a saved capture would
// upset the counts made from this list.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The private settings suite and folder; removed when the suite ends.
struct DeliveryFixture {
    // mkpath also succeeds when the folder already exists. The path is ready here because the
    // members below are initialised before this body runs.
    DeliveryFixture() {
        if (!QDir().mkpath(folder))
            throw LabError(QStringLiteral("The folder “%1” could not be made.").arg(QDir::toNativeSeparators(folder)));
    }
    // The delegate is still null when a preference check throws early, hence the test. Its windows
    // are closed and it is released before the suite and folder go, because it works over that
    // same settings store.
    ~DeliveryFixture() {
        if (delegate) {
            delegate->captureFeedback().reset(true);
            delegate->feedback().close();
            if (delegate->session().editor()) delegate->session().editor()->close();
            delegate.reset();
        }
        DefaultsStore::removeSuite(suite);
        QDir(folder).removeRecursively();
    }

    // Declaration order matters in this group: defaults is opened from suite, and preferences is
    // built from defaults. The random part of both names keeps parallel or repeated runs apart.
    const QString suite = QStringLiteral("local.vantrel.delivery.tests.") + uuidText();
    const QString folder = QDir::temp().filePath(QStringLiteral("Vantrel-delivery-") + uuidText());
    std::shared_ptr<DefaultsStore> defaults = DefaultsStore::suite(suite);
    Preferences preferences{defaults};
    std::unique_ptr<AppDelegate> delegate;
};

// The delivery settings: migration, per-mode overrides, destination
// shortcuts, and the save folder and format kept.
void checkDeliveryPreferences(DeliveryFixture& fixture) {
    Preferences& preferences = fixture.preferences;
    // Written straight to the store instead of through a setter, so that captureOutput() has to
    // derive its answer from the old key. With copying off the derived output is the editor.
    fixture.defaults->set(QStringLiteral("autoCopy"), false);
    preferences.setAutoOpen(false);
    expect(
        [&] {
            return preferences.captureOutput() == CaptureOutput::editor &&
                   !preferences.delivery(CaptureAction::area).openEditor;
        },
        QStringLiteral("Legacy copy/editor opt-outs must survive output migration"));
    preferences.setCaptureOutput(CaptureOutput::both);
    // From here area has an override of its own, while window and full still follow the app
    // default.
    preferences.setOutputOverride(CaptureOutput::folder, CaptureAction::area);
    expect(
        [&] {
            return preferences.delivery(CaptureAction::area).output == CaptureOutput::folder &&
                   preferences.delivery(CaptureAction::window).output == CaptureOutput::both;
        },
        QStringLiteral("Per-mode override must not change other capture modes"));
    // Moving the default separates the two cases: area stays at folder, and full, which has no
    // override, goes from both to clipboard.
    preferences.setCaptureOutput(CaptureOutput::clipboard);
    expect(
        [&] {
            return preferences.delivery(CaptureAction::area).output == CaptureOutput::folder &&
                   preferences.delivery(CaptureAction::full).output == CaptureOutput::clipboard;
        },
        QStringLiteral("Inherited output must follow the current app default"));
    for (const CaptureAction mode : {CaptureAction::full, CaptureAction::area, CaptureAction::window}) {
        // The variants are expected in the order clipboard, folder, both, paste, and paste also
        // resolves to the clipboard. Area still holds its folder override in this loop, so its
        // first variant giving clipboard shows that an explicit shortcut wins over the override.
        const std::vector<CaptureAction> variants = mode.variants();
        expect(
            [&] {
                QList<CaptureOutput> outputs;
                for (const CaptureAction variant : variants)
                    outputs.append(preferences.delivery(variant).output);
                return outputs == QList<CaptureOutput>{CaptureOutput::clipboard, CaptureOutput::folder,
                                                       CaptureOutput::both, CaptureOutput::clipboard};
            },
            QStringLiteral("Explicit destination shortcuts must bypass inherited settings"));
        expect(
            [&] {
                // Calling back() on an empty vector is undefined, so a mode without variants fails
                // the check here.
                if (variants.empty()) return false;
                const CaptureDelivery paste = preferences.delivery(variants.back());
                return paste.requestsPaste && !paste.openEditor;
            },
            QStringLiteral("Paste shortcut must leave the editor closed"));
    }
    preferences.setOutputOverride(std::nullopt, CaptureAction::area);
    expect([&] { return !preferences.outputOverride(CaptureAction::area); },
           QStringLiteral("Reset to app default must remove mode override"));
    // A value is present but cannot be read as a folder. The answer must then be no folder at all,
    // so that a capture is not written somewhere the user did not choose.
    fixture.defaults->set(QStringLiteral("saveFolderBookmark"), QByteArray("\x01\x02\x03", 3));
    expect([&] { return !preferences.saveFolder(); },
           QStringLiteral("Unreadable chosen folder must not silently redirect to Downloads"));
    // This folder and the JPEG format stay set after the function returns, and checkDestinations
    // relies on both.
    preferences.setSaveFolder(fixture.folder);
    preferences.setCaptureFileFormat(CaptureFileFormat::jpeg);
    expect(
        [&] {
            // A second Preferences over the same store can only see what was really written there.
            // Canonical paths are compared because the temporary folder may be reached through a
            // symbolic link, which would give one folder two spellings.
            const Preferences again(fixture.defaults);
            const std::optional<QString> folder = again.saveFolder();
            return again.captureFileFormat() == CaptureFileFormat::jpeg && folder &&
                   QFileInfo(*folder).canonicalFilePath() == QFileInfo(fixture.folder).canonicalFilePath();
        },
        QStringLiteral("Folder/format must persist"));
}

// JPEG files hold JPEG bytes of the whole image, transparency flattened to white.
void checkEncodings(const QImage& image) {
    const QByteArray jpeg = RenderSnapshot(image, {}).encodedData(CaptureFileFormat::jpeg);
    expect([&] { return formatOf(jpeg) == "jpeg"; }, QStringLiteral("JPEG output must contain actual JPEG bytes"));
    const QImage decoded = ImageBudget::decodeImage(jpeg);
    expect([&] { return decoded.size() == image.size(); }, QStringLiteral("JPEG export must retain dimensions"));
    // JPEG has no alpha channel. A fully transparent premultiplied pixel has zero in its colour
    // channels as well, so dropping the alpha without blending would give black, not white.
    QImage transparent(8, 8, QImage::Format_ARGB32_Premultiplied);
    transparent.setColorSpace(QColorSpace(QColorSpace::SRgb));
    transparent.fill(Qt::transparent);
    const QImage flattened =
        ImageBudget::decodeImage(RenderSnapshot(transparent, {}).encodedData(CaptureFileFormat::jpeg));
    expect(
        [&] {
            // JPEG is lossy, so near-white is accepted: 0.95 of 255 is about 242, and a channel
            // has to be above that.
            const QColor colour = srgbPixel(flattened, 0, 0);
            return colour.redF() > 0.95 && colour.greenF() > 0.95 && colour.blueF() > 0.95;
        },
        QStringLiteral("Transparent JPEG pixels must flatten to white"));
}

// One delivery of image under a token of the gate.
QCoro::Task<> deliverOnce(AppDelegate& delegate, const QImage& image, QScreen* screen,
                          std::optional<CaptureDelivery> delivery) {
    // A token left over from an earlier delivery would make begin() fail, so a gate that was not
    // released stops the run here. The reference parameters stay valid across the suspension
    // because callers await this task at once.
    const std::optional<QUuid> token = delegate.operations.begin();
    if (!token) throw LabError(QStringLiteral("Delivery checks found the operation gate busy."));
    co_await delegate.capturing().workflow().deliver({.image = image,
                                                      .screen = screen,
                                                      .requestedAt = Clock::systemUptime(),
                                                      .token = *token,
                                                      .delivery = std::move(delivery)});
}

// What each destination setting writes, with the clipboard's PNG kept lossless.
QCoro::Task<> checkDestinations(DeliveryFixture& fixture, const QImage& image, QScreen* screen,
                                const std::shared_ptr<std::optional<QByteArray>>& copied) {
    AppDelegate& delegate = *fixture.delegate;
    Preferences& preferences = fixture.preferences;
    for (const CaptureOutput output : {CaptureOutput::clipboard, CaptureOutput::folder, CaptureOutput::both}) {
        // Without this, the copy from the clipboard round would still be there in the folder round
        // and look like a second copy.
        copied->reset();
        preferences.setCaptureOutput(output);
        // Files pile up over the rounds, so growth is measured and not the total. The clipboard
        // round adds none, and the folder and both rounds add one each.
        const qsizetype before = entries(fixture.folder).size();
        // Full was never given an override, so this delivery follows the output set just above.
        co_await deliverOnce(delegate, image, screen, preferences.delivery(CaptureAction::full));
        const QStringList after = entries(fixture.folder);
        expect(
            [&] {
                return copied->has_value() == output.copiesToClipboard() &&
                       after.size() == before + (output.savesToFolder() ? 1 : 0);
            },
            QStringLiteral("Capture output destinations must execute independently"));
        // The folder round leaves the optional empty, and reading through it then would be
        // undefined.
        if (copied->has_value())
            expect([&] { return formatOf(**copied) == "png"; },
                   QStringLiteral("JPEG file setting must not make clipboard lossy"));
        expect([&] { return !delegate.session().editor()->isVisible() && !delegate.isBusy(); },
               QStringLiteral("Background capture must preserve editor opt-out and release operation"));
        // Looks at the names from earlier rounds too. With no files yet, as after the clipboard
        // round, all_of is true.
        expect(
            [&] {
                return std::all_of(after.cbegin(), after.cend(),
                                   [](const QString& name) { return QFileInfo(name).suffix() == u"jpg"; });
            },
            QStringLiteral("Saved JPEG filename must match encoding"));
    }
}

// A refused copy still saves, and a failed save still copies; neither
// announces full success.
QCoro::Task<> checkPartialFailures(DeliveryFixture& fixture, const QImage& image, QScreen* screen,
                                   const std::shared_ptr<std::optional<QByteArray>>& copied) {
    AppDelegate& delegate = *fixture.delegate;
    const auto capturingWriter = [copied](const QByteArray& png) { *copied = png; };
    fixture.preferences.setCaptureOutput(CaptureOutput::both);
    // The writer throws in the middle of the delivery. The workflow has to absorb that, since an
    // exception leaving deliverOnce would end the run before the save is checked.
    delegate.capturing().clipboard().divert(
        [](const QByteArray&) { throw LabError(QStringLiteral("Synthetic copy refusal")); });
    const qsizetype beforeRefusal = entries(fixture.folder).size();
    // Passing no delivery leaves the choice to the workflow. One new file is expected because the
    // output setting was just made both.
    co_await deliverOnce(delegate, image, screen, std::nullopt);
    expect(
        [&] {
            return entries(fixture.folder).size() == beforeRefusal + 1 && delegate.session().canvas()->document() &&
                   delegate.feedback().isVisible();
        },
        QStringLiteral("Copy failure must not suppress saving or recovery"));

    // The recording writer goes back in before the second case, which needs the copy to succeed
    // while the save fails.
    delegate.capturing().clipboard().divert(capturingWriter);
    copied->reset();
    // Names a subfolder that these checks never create, so that the save half of the delivery
    // fails. The explicit delivery leaves the stored save folder as it was.
    co_await deliverOnce(
        delegate, image, screen,
        CaptureDelivery{.output = CaptureOutput::both, .folder = QDir(fixture.folder).filePath(u"unavailable"_qs)});
    expect(
        [&] {
            return copied->has_value() && delegate.session().canvas()->document() && delegate.feedback().isVisible() &&
                   !delegate.isBusy();
        },
        QStringLiteral("Save failure must preserve clipboard, image and recovery"));
    // Two controllers are told apart: feedback() must be showing its recovery message, while
    // captureFeedback(), which announces success, must be idle.
    expect([&] { return !delegate.captureFeedback().isActive(); },
           QStringLiteral("Partial output failure must not announce full success"));
}

} // namespace

// The fixture is the first local, so it is destroyed last, after the guard that closes the report
// window and after the shared copy buffer. The factory is taken by value, which keeps it alive in
// the coroutine's frame.
QCoro::Task<> runDeliveryChecks(DelegateFactory makeDelegate) {
    DeliveryFixture fixture;
    checkDeliveryPreferences(fixture);

    const QImage image = FixtureView::renderImage();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (image.isNull() || !screen) throw LabError(QStringLiteral("Delivery test needs a display"));
    checkEncodings(image);

    // Built only now, over a store that already holds the final folder and format.
    fixture.delegate = makeDelegate(fixture.defaults);
    AppDelegate& delegate = *fixture.delegate;
    // The menus first: the editor window's controls carry their actions.
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    // Shared ownership is needed because the delegate keeps the writer, and the delegate lives in
    // the fixture, which outlasts this local.
    auto copied = std::make_shared<std::optional<QByteArray>>();
    delegate.capturing().clipboard().divert([copied](const QByteArray& png) { *copied = png; });
    co_await checkDestinations(fixture, image, screen, copied);
    co_await checkPartialFailures(fixture, image, screen, copied);
    // The report form's window goes first, however its checks end.
    const auto closeReportForm = qScopeGuard([&delegate] { delegate.reporting().window.set(nullptr); });
    // Runs after the destination checks because it puts a reports entry into the same folder,
    // which their counts and suffix check would notice.
    co_await runReportFormChecks(delegate, fixture.folder);
    printLine(QStringLiteral("Passed %1 checks including capture delivery").arg(checks));
}

} // namespace SelfTests
