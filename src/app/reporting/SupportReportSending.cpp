#include "app/reporting/SupportReportWindow.h"

#include "analytics/Analytics.h"
#include "app/FilePanel.h"
#include "capture/SaveFolder.h"
#include "platform/AtomicFile.h"
#include "reporting/ReportOutbox.h"
#include "reporting/ReportSentences.h"
#include "reporting/UuidText.h"
#include "workflow/OperationErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>
#include <system_error>

namespace {

// An export that failed: this, then why when that is known, then the rest.
const QString exportFailed = QStringLiteral("Export failed. ");
const QString exportFailedRest =
    QStringLiteral("Your draft is still open. Choose another location or use Copy Summary.");

bool isBlank(const QString& notes) {
    return std::all_of(notes.begin(), notes.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

QCoro::Task<> SupportReportWindow::sendReport() {
    const std::optional<SavedReportSummary> record = currentRecord();
    if (record && record->receipt) {
        // The address comes from a file on disk, which may have been changed
        // since it was written: only the tracker's own https addresses open.
        if (const std::optional<QUrl> link = record->receipt->link(m_outbox.endpoints().trackerWebHost)) {
            m_outside.openLink(*link);
        } else {
            setStatus(QStringLiteral("This report’s issue address is not a Linear address, so Vantrel did not open "
                                     "it. The report is kept."));
        }
        co_return;
    }
    if (!m_report || isBlank(m_report->notes)) {
        setStatus(QStringLiteral("Describe the problem before sending."));
        co_return;
    }
    const QPointer<SupportReportWindow> self(this);
    if (!co_await storeFirst()) co_return;
    const bool queued = record && record->hasDestination();
    if (!queued && !m_outbox.endpoints().hasRelay()) {
        // Nothing could ever take it: it stays a draft on this computer rather
        // than waiting as pending, retried every few minutes, for a delivery
        // that cannot come.
        setStatus(ReportSentences::noReportingService);
        co_return;
    }
    if (!queued) {
        m_storing = true;
        refreshActions();
        bool stored = true;
        try {
            co_await m_outbox.storeRecord(SavedReport(*m_report, std::nullopt, m_outbox.relayEndpointText()));
        } catch (const std::exception&) {
            stored = false;
        }
        if (!self) co_return;
        m_storing = false;
        if (!stored) {
            refreshActions();
            setStatus(QStringLiteral("Could not save the report for sending. Nothing was sent."));
            co_return;
        }
    }
    const QUuid id = m_report->id;
    m_analytics.track(AnalyticsEvent::reportSubmit, {{AnalyticsField::reportID, UuidText::upper(id)}});
    m_awaitingDelivery = id;
    m_sending = true;
    refreshActions();
    deliver(id);
}

QCoro::Task<> SupportReportWindow::deliver(QUuid id) {
    const QPointer<SupportReportWindow> self(this);
    co_await m_outbox.deliverPending();
    if (!self) co_return;
    m_sending = false;
    refreshHistory();
    completeDelivery(id);
}

void SupportReportWindow::completeDelivery(const QUuid& id) {
    if (!m_report || m_report->id != id) return;
    const std::optional<SavedReportSummary> record = currentRecord();
    if (!record || !record->receipt) return;
    m_lastSent = record->receipt;
    beginNewReport();
}

QCoro::Task<> SupportReportWindow::copySummary() {
    if (!m_report) co_return;
    // The summary of the moment the user asked for it.
    const QString summary = m_report->summaryText();
    const QPointer<SupportReportWindow> self(this);
    // A draft that could not be stored is copied all the same: the copy is
    // what its failure sentence asks for.
    co_await storeDraft();
    if (!self) co_return;
    try {
        m_outside.copyText(summary);
    } catch (const std::exception&) {
        setStatus(QStringLiteral("Clipboard write failed. Try Export Report instead."));
        co_return;
    }
    setStatus(QStringLiteral("Summary copied. Paste it into an email or conversation."));
}

QCoro::Task<> SupportReportWindow::exportReport() {
    if (!m_report || m_panel) co_return;
    storeDraft();
    // The copy of this moment: typing while the panel is up does not change it.
    const SupportReport copy = *m_report;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto* panel = new FilePanel({.mode = FileChooserPortal::Mode::save,
                                 .title = QStringLiteral("Export Report"),
                                 .acceptLabel = QStringLiteral("Export"),
                                 .folder = QDir(documents).exists() ? documents : QDir::homePath(),
                                 .name = QStringLiteral("Vantrel-report-%1.txt").arg(UuidText::upper(copy.id).left(8)),
                                 .filterName = QStringLiteral("Plain text"),
                                 .patterns = {QStringLiteral("*.txt")},
                                 .defaultSuffix = QStringLiteral("txt")},
                                *this, [this](QFileDialog& shown) {
                                    if (willShowPanel) willShowPanel(shown);
                                });
    m_panel = panel;
    std::optional<QString> path;
    std::optional<QString> failed;
    try {
        path = co_await FilePanel::answer(this, panel);
    } catch (const std::exception& failure) {
        failed = OperationErrors::message(failure) + u' ';
    }
    m_panel = nullptr;
    if (failed) {
        setStatus(exportFailed + *failed + exportFailedRest);
        co_return;
    }
    if (path) co_await finishExport(*path, copy);
}

// Off the main thread within the save folder's bounds, as a saved picture:
// the chosen folder may be a share that stopped answering once the panel
// closed, which the panel's look names within answerBound.
QCoro::Task<> SupportReportWindow::finishExport(QString path, SupportReport copy) {
    const QString folder = QFileInfo(path).absolutePath();
    std::optional<QString> failed;
    try {
        co_await SaveFolder::write(folder, this, [path, text = copy.exportText().toUtf8()](WriteProgress& progress) {
            // The user's document: the mode the umask gives, like a saved screenshot.
            AtomicFile::replace(path, text, PrivateFiles::Mode::fromUmask, &progress);
            return true;
        });
    } catch (const std::exception& failure) {
        const auto* call = dynamic_cast<const std::system_error*>(&failure);
        failed =
            call && call->code() == std::errc::timed_out ? SaveFolder::silence(folder).message() + u' ' : QString();
    }
    if (failed) {
        setStatus(exportFailed + *failed + exportFailedRest);
        co_return;
    }
    setStatus(QStringLiteral("Report exported. It contains notes and diagnostics only; no images or attachments."));
}
