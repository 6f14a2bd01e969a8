/*
 * Checks capture feedback without showing a window: the geometry of the notch receipt, the
 * availability of symbols, the stored setting and the counting of rapid copies. The geometry
 * checks feed a made-up screen to NotchReceiptGeometry::compute and change one condition at a
 * time. The copy checks drive one controller through a fixed sequence on a hand-set clock, so each
 * expected count depends on the calls before it.
 */
#include "selftest/FeedbackChecks.h"

#include "document/LabError.h"
#include "platform/DefaultsStore.h"
#include "selftest/CheckValues.h"
#include "selftest/SelfTests.h"
#include "settings/Preferences.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/NotchReceiptGeometry.h"
#include "workflow/SymbolGlyph.h"

#include <QScopeGuard>

#include <cmath>

namespace SelfTests {
namespace {

// A notched built-in display left of the primary one, in points, y up.
const QRectF screenFrame(-1512, 300, 1512, 982);
// The areas beside the notch end at -851.5 and begin at -659.5, leaving a gap 192 wide. The half
// points matter: they fall on a pixel edge at scale 2 but not at scale 1.
const QRectF leftArea(-1512, 1250, 660.5, 32);
const QRectF rightArea(-659.5, 1250, 659.5, 32);

// The defaulted left area lets a check pass std::nullopt to take it away while the rest stays
// valid.
std::optional<NotchReceiptGeometry> fixture(bool builtIn, bool active, bool asleep, double topInset, double scale,
                                            const std::optional<QRectF>& left = leftArea) {
    return NotchReceiptGeometry::compute(screenFrame, builtIn, active, asleep, topInset, scale, left, rightArea);
}

// Unwraps a geometry that has to exist. An absent one throws with the message of the check it was
// needed for.
NotchReceiptGeometry required(const std::optional<NotchReceiptGeometry>& geometry, const QString& message) {
    if (!geometry) throw LabError(message);
    return *geometry;
}

void expectSymbol(const QString& name, const QString& messagePrefix) {
    expect([&] { return SymbolGlyph::named(name).has_value(); }, messagePrefix + name);
}

} // namespace

void checkNotchReceipt() {
    const QString retinaMessage =
        QStringLiteral("Retina outline must inset exactly one physical pixel at each notch edge");
    const NotchReceiptGeometry retina = required(fixture(true, true, false, 32, 2.0), retinaMessage);
    const QRectF content = retina.contentRect();
    // One pixel at scale 2 is 0.5 points, so the content runs from -851 to -660.
    expect([&] { return content.left() == leftArea.right() + 0.5 && content.right() == rightArea.left() - 0.5; },
           retinaMessage);
    expect(
        [&] {
            return retina.frame.left() == std::floor(retina.frame.left()) &&
                   retina.frame.right() == std::ceil(retina.frame.right());
        },
        QStringLiteral("Window canvas must remain integral after notch-edge calibration"));

    const QString standardMessage = QStringLiteral("Non-Retina outline must inset one physical pixel per edge");
    const QRectF standard = required(fixture(true, true, false, 32, 1.0), standardMessage).contentRect();
    expect(
        [&] {
            // At scale 1 the edges are first rounded into the gap, to -851 and -660, and then
            // inset by one point, giving -850 to -661.
            return standard.left() == std::ceil(leftArea.right()) + 1.0 &&
                   standard.right() == std::floor(rightArea.left()) - 1.0;
        },
        standardMessage);

    // With y up, the top edge is y plus height: 300 + 982 = 1282. The receipt's lower edge is then
    // 1282 - 32 - 48 = 1202, and its upper edge reaches past 1250 by the overlap.
    const double screenTop = screenFrame.y() + screenFrame.height();
    expect(
        [&] {
            return retina.frame.y() == screenTop - 32 - 48 &&
                   retina.frame.y() + retina.frame.height() == screenTop - 32 + retina.overlap;
        },
        QStringLiteral("Receipt must extend down from notch, including seam overlap"));

    expect([] { return !fixture(false, true, false, 32, 2.0); },
           QStringLiteral("External displays must not receive a fake notch"));
    expect([] { return !fixture(true, false, false, 32, 2.0) && !fixture(true, true, true, 32, 2.0); },
           QStringLiteral("Inactive/sleeping built-in display must not receive feedback"));
    expect([] { return !fixture(true, true, false, 0, 2.0); },
           QStringLiteral("Unnotched display must use menu fallback"));
    expect([] { return !fixture(true, true, false, 32, 1.0, std::nullopt); },
           QStringLiteral("Missing notch geometry must use menu fallback"));

    for (const char* name : {"checkmark.app", "checkmark.circle.fill", "camera.viewfinder"})
        expectSymbol(QString::fromLatin1(name), QStringLiteral("Feedback SF Symbol unavailable: "));

    // A fresh name for each run keeps earlier settings from hiding the default. The guard removes
    // the suite even when an expectation throws.
    const QString suite = QStringLiteral("local.vantrel.feedback.tests.") + uuidText();
    const auto removeSuite = qScopeGuard([&] { DefaultsStore::removeSuite(suite); });
    const std::shared_ptr<DefaultsStore> store = DefaultsStore::suite(suite);
    Preferences preferences(store);
    expect([&] { return !preferences.notchFeedback(); }, QStringLiteral("Notch feedback must be opt-in"));
    preferences.setNotchFeedback(true);
    // A second Preferences object reads the value back from the store, so a value held only in the
    // first object would fail.
    expect([&] { return Preferences(store).notchFeedback(); }, QStringLiteral("Notch feedback setting must persist"));
}

void checkCopyBursts() {
    double clock = 0.0;
    // The controller reads the time through this lambda, so setting clock moves time without
    // waiting.
    CaptureFeedbackController controller([&clock] { return clock; });
    const auto cleanUp = qScopeGuard([&] { controller.reset(true); });
    const auto acknowledge = [&](CaptureAcknowledgement outcome) { controller.acknowledge(outcome, false, true); };
    const auto copyAt = [&](double time) {
        clock = time;
        acknowledge(CaptureAcknowledgement::copied);
    };
    const auto expectCount = [&](long long count, const QString& message) {
        expect([&] { return controller.burstCount() == count; }, message);
    };

    copyAt(0.0);
    expectCount(1, QStringLiteral("First successful copy must show the tick"));
    copyAt(0.15);
    expectCount(2, QStringLiteral("Repeat during initial drawing must advance to two"));
    copyAt(0.3);
    expectCount(3, QStringLiteral("Rapid third copy must advance to three"));
    // With false, reset keeps the burst, so the copy 0.1 s later counts as the fourth. With true,
    // as further down, it ends the burst.
    controller.reset(false);
    copyAt(0.4);
    expectCount(4, QStringLiteral("Capture UI cleanup must preserve a recent successful-copy burst"));
    // The gap since the last copy is 2.6 s, long enough to end the burst.
    copyAt(3.0);
    expectCount(1, QStringLiteral("Expired bursts must restart with a tick"));
    // The clock stays at 3.0, so the copy is not late. A count of 1 shows that the capture in
    // between neither adds to the burst nor lets it go on; otherwise this would be 2 or more.
    acknowledge(CaptureAcknowledgement::captured);
    acknowledge(CaptureAcknowledgement::copied);
    expectCount(1, QStringLiteral("Captured must not count as a clipboard copy"));
    controller.reset(true);
    acknowledge(CaptureAcknowledgement::copied);
    expectCount(1, QStringLiteral("An explicit reset must start a new burst"));

    const CaptureAcknowledgement copied = CaptureAcknowledgement::copied;
    // The values lie around the changes from one digit to two and from 50 to the overflow, each
    // with both values of the flag.
    for (const long long n : {2, 3, 9, 10, 50, 51}) {
        expectSymbol(copied.symbolName(n, false), QStringLiteral("Burst SF Symbol missing: "));
        expectSymbol(copied.symbolName(n, true), QStringLiteral("Burst SF Symbol missing: "));
    }
    expect([&] { return copied.receiptLabel(51) == QStringLiteral("Copied 50+"); },
           QStringLiteral("Overflow must remain truthful and bounded in the UI"));
}

} // namespace SelfTests
