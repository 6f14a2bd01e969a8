/*
 * Takes one stored support report through an unconfirmed delivery, a confirmed one and a repeated
 * completion, and reads the outbox's records to see whether the form kept its composer or opened a
 * new one. The outbox and the first record must be in place before the window is fetched, because
 * the form reads the saved reports while opening. The window is laid out without appearing on
 * screen, so geometry and visibility can be tested. Closing it is left to the caller.
 */
#include "app/checks/ApplicationChecks.h"

#include "app/AppDelegate.h"
#include "app/reporting/SupportReportWindow.h"
#include "base/Sleep.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "reporting/ReportOutbox.h"
#include "reporting/UuidText.h"
#include "selftest/SelfTests.h"
#include "selftest/StateWait.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <chrono>

using namespace std::chrono_literals;

namespace SelfTests {

namespace {

// isHidden() stays false for a widget that is unseen merely because a parent is hidden, so the
// parents are walked as well. The walk ends after testing the window itself, so whatever owns that
// window does not count.
bool hiddenOrInHiddenAncestor(const QWidget& widget) {
    for (const QWidget* current = &widget; current; current = current->parentWidget()) {
        if (current->isHidden()) return true;
        if (current->isWindow()) break;
    }
    return false;
}

// A picture of the window's content in the private temporary folder.
void renderSnapshot(QWidget& window) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The picture is an aid and not a check: if rendering fails, no file is written and the run
    // goes on.
    if (!window.grab().save(&buffer, "PNG") || png.isEmpty()) return;
    AtomicFile::write(AppPaths::temporaryDirectory() + QStringLiteral("/Vantrel-report-form-verification.png"), png);
}

} // namespace

QCoro::Task<> runReportFormChecks(AppDelegate& delegate, QString folder) {
    auto made = std::make_unique<ReportOutbox>(folder + QStringLiteral("/reports"));
    // Taken before ownership moves to the delegate; the reference holds as long as the delegate
    // keeps this outbox.
    ReportOutbox& outbox = *made;
    delegate.reporting().outbox.set(std::move(made));
    SupportReport report({}, {}, QDateTime::currentDateTimeUtc());
    report.notes = QStringLiteral("Synthetic delivery test");
    SavedReport record(report, std::nullopt, outbox.relayEndpointText());
    co_await outbox.storeRecord(record);

    // The cast gives null both for a missing window and for one of another type, so one test
    // covers the two.
    auto* window = dynamic_cast<SupportReportWindow*>(delegate.reporting().window.get());
    if (!window) throw LabError(QStringLiteral("Report form lost its window"));
    // It reads the saved reports off the main thread.
    co_await untilState([window] { return !window->isOpening(); });
    // Laid out as shown, but never on screen.
    window->setAttribute(Qt::WA_DontShowOnScreen);
    // The qualified call goes straight to QWidget's show, past any show the derived class may
    // declare. The attribute above has to be set first.
    window->QWidget::show();

    auto* send = window->findChild<QPushButton*>(QStringLiteral("sendReport"));
    if (!send) throw LabError(QStringLiteral("Report form lost its primary delivery action"));
    // The button's corner is mapped into window coordinates, so the test holds however deeply the
    // button is nested.
    expect([&] { return window->rect().contains(QRect(send->mapTo(window, QPoint(0, 0)), send->size())); },
           QStringLiteral("Primary report action must fit inside the compact window"));

    auto* preview = window->findChild<QPlainTextEdit*>(QStringLiteral("reportDiagnostics"));
    if (!preview) throw LabError(QStringLiteral("Report form lost its diagnostic disclosure content"));
    expect([&] { return hiddenOrInHiddenAncestor(*preview); }, QStringLiteral("Diagnostics must start collapsed"));

    if (QCoreApplication::arguments().contains(QStringLiteral("--render-ui-checks"))) renderSnapshot(*window);

    // No receipt has been set on the record yet, so this completion must change nothing. A fixed
    // pause is used because there is no new state to wait for.
    window->completeDelivery(report.id);
    co_await sleepFor(nullptr, 30ms);
    expect([&] { return outbox.records().size() == 1 && outbox.records().front().notes == report.notes; },
           QStringLiteral("Pending delivery must retain the submitted report"));

    record.receipt =
        LinearReceipt{UuidText::upper(report.id), QStringLiteral("TEST-1"),
                      QStringLiteral("https://%1/example/issue/TEST-1")
                          .arg(outbox.endpoints().trackerWebHost.isEmpty() ? QStringLiteral("linear.app")
                                                                           : outbox.endpoints().trackerWebHost)};
    // Stores the same report again, now with a receipt. The later count of two, this report plus
    // the new blank one, shows that it replaced its earlier record.
    co_await outbox.storeRecord(record);
    window->completeDelivery(report.id);
    // The new composer's diagnostics are gathered and its draft stored off
    // the main thread, which a loaded machine takes its time over.
    co_await untilState([&outbox] { return outbox.records().size() == 2; });
    expect([&] { return outbox.records().size() == 2 && outbox.records().front().notes.isEmpty(); },
           QStringLiteral("Confirmed explicit delivery must create a blank composer"));
    expect(
        [&] {
            return std::any_of(outbox.records().begin(), outbox.records().end(), [&](const SavedReportSummary& kept) {
                return kept.id == report.id && kept.receipt && kept.receipt->identifier == u"TEST-1" &&
                       kept.notes == report.notes;
            });
        },
        QStringLiteral("Fresh composer must retain the original sent report and receipt"));

    // Completes the already finished report once more; a third record would mean that the form had
    // reacted again.
    window->completeDelivery(report.id);
    co_await sleepFor(nullptr, 30ms);
    expect([&] { return outbox.records().size() == 2; },
           QStringLiteral("A late completion must not clear or replace the newer composer"));
}

} // namespace SelfTests
