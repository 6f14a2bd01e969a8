#include "app/reporting/NotesEditor.h"
#include "app/reporting/SupportReportWindow.h"

#include "analytics/Analytics.h"
#include "document/Graphemes.h"
#include "document/LabError.h"
#include "platform/WindowFront.h"
#include "reporting/ReportOutbox.h"
#include "reporting/ReportSentences.h"
#include "reporting/UuidText.h"

#include <QComboBox>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

const QString draftFailure = QStringLiteral("Could not save the draft. Copy or export it before closing Vantrel.");
const QString removedByHand = QStringLiteral(
    "That saved report is no longer on this computer: its file was removed. Choose another report or begin a new one.");
constexpr qsizetype titleLength = 45;

bool isLineBreak(QChar c) {
    const char16_t code = c.unicode();
    return (code >= 0x0A && code <= 0x0D) || code == 0x85 || code == 0x2028 || code == 0x2029;
}

// The first non-empty line of the notes, cut to 45 characters as the user
// sees them; a line of spaces is not empty, and nothing is trimmed.
QString reportTitle(const QString& notes) {
    qsizetype start = 0;
    while (start < notes.size()) {
        qsizetype end = start;
        while (end < notes.size() && !isLineBreak(notes[end]))
            ++end;
        if (end > start) return Graphemes::prefix(notes.mid(start, end - start), titleLength);
        start = end + 1;
    }
    return QStringLiteral("Untitled report");
}

QString teamName(const SavedReportSummary& record) {
    return record.team ? record.team->name : QStringLiteral("Vantrel");
}

QString historyTitle(const SavedReportSummary& record) {
    return record.statusText() + QStringLiteral(" · ") +
           QLocale().toString(record.createdAt.toLocalTime(), QLocale::ShortFormat) + QStringLiteral(" · ") +
           reportTitle(record.notes);
}

bool sameReport(const SavedReportSummary& a, const SavedReportSummary& b) { return a.id == b.id; }

} // namespace

std::optional<SavedReportSummary> SupportReportWindow::currentRecord() {
    if (!m_report) return std::nullopt;
    const QList<SavedReportSummary>& records = m_outbox.records();
    const auto found = std::find_if(records.begin(), records.end(),
                                    [this](const SavedReportSummary& record) { return record.id == m_report->id; });
    if (found == records.end()) return std::nullopt;
    return *found;
}

void SupportReportWindow::presentReport() {
    m_analytics.track(AnalyticsEvent::reportView);
    WindowFront::present(*this);
    if (m_opening) {
        m_presentedWhileOpening = true;
        return;
    }
    settleShownReport();
}

void SupportReportWindow::settleShownReport() {
    const std::optional<SavedReportSummary> record = currentRecord();
    if (record && record->isPending()) m_awaitingDelivery = m_report->id;
    if ((!m_report || (record && record->receipt)) && !m_outbox.error()) beginNewReport();
}

void SupportReportWindow::beginNewReport() {
    if (m_loading) return;
    m_awaitingDelivery.reset();
    m_loading = true;
    refreshActions();
    setStatus(QStringLiteral("Preserving recent diagnostics…"));
    gather();
}

QCoro::Task<> SupportReportWindow::gather() {
    QMap<QString, QString> environment = m_outside.environment();
    const QPointer<SupportReportWindow> self(this);
    const Metrics::RecentRows rows = co_await m_outside.recentRows();
    if (!self) co_return;
    environment.insert(QStringLiteral("Diagnostic storage"),
                       rows.fromLog ? QStringLiteral("Available") : QStringLiteral("Unavailable or incomplete"));
    m_report = SupportReport(environment, rows.lines, QDateTime::currentDateTimeUtc());
    m_loading = false;
    // The status line says it gathers until the draft's file is written,
    // and Send waits as long; the notes take typing meanwhile.
    m_storingNew = true;
    display(m_report);
    refreshActions();
    m_notes->setFocus(Qt::OtherFocusReason);
    const QUuid id = m_report->id;
    const bool stored = co_await storeDraft();
    if (!self) co_return;
    m_storingNew = false;
    refreshActions();
    if (stored) m_analytics.track(AnalyticsEvent::reportCreate, {{AnalyticsField::reportID, UuidText::upper(id)}});
}

QCoro::Task<bool> SupportReportWindow::storeDraft() {
    m_saveTimer.stop();
    if (!m_report) co_return false;
    const std::optional<SavedReportSummary> record = currentRecord();
    if (record && record->hasDestination()) co_return true;
    const QPointer<SupportReportWindow> self(this);
    bool stored = true;
    try {
        co_await m_outbox.storeRecord(SavedReport(*m_report));
    } catch (const std::exception&) {
        stored = false;
    }
    if (self && !stored) setStatus(draftFailure);
    co_return stored;
}

QCoro::Task<bool> SupportReportWindow::storeFirst() {
    const QPointer<SupportReportWindow> self(this);
    m_storing = true;
    refreshActions();
    const bool stored = co_await storeDraft();
    if (!self) co_return false;
    m_storing = false;
    refreshActions();
    co_return stored;
}

void SupportReportWindow::display(const std::optional<SupportReport>& report) {
    m_settingNotes = true;
    // Replacing the whole text also empties the undo history.
    m_notes->setPlainText(report ? report->notes : QString());
    m_settingNotes = false;
    m_preview->setPlainText(report ? report->exportText() : QString());
}

void SupportReportWindow::notesChanged() {
    if (m_settingNotes) return;
    if (m_report) m_report->notes = m_notes->toPlainText();
    m_preview->setPlainText(m_report ? m_report->exportText() : QString());
    refreshActions();
    m_saveTimer.start();
}

QCoro::Task<> SupportReportWindow::newReport() {
    if (const std::optional<QString>& error = m_outbox.error()) {
        // A new report could be neither saved nor typed into: the sentence
        // that says which file to move away is the answer.
        setStatus(*error);
        co_return;
    }
    if (m_report && !co_await storeFirst()) co_return;
    beginNewReport();
}

QCoro::Task<> SupportReportWindow::selectReport(int index) {
    m_nextChoice = index;
    if (m_choosing) co_return;
    const QPointer<SupportReportWindow> self(this);
    m_choosing = true;
    // A new report being gathered is shown next whatever was chosen.
    while (m_nextChoice && !m_loading) {
        const int next = *std::exchange(m_nextChoice, std::nullopt);
        co_await showChoice(next);
        if (!self) co_return;
    }
    m_nextChoice.reset();
    m_choosing = false;
}

QCoro::Task<> SupportReportWindow::showChoice(int index) {
    const qsizetype position = index - 1;
    if (position == -1) {
        co_await newReport();
        co_return;
    }
    const QList<SavedReportSummary> records = m_outbox.records();
    if (position < 0 || position >= records.size()) co_return;
    const QUuid chosen = records[position].id;
    const QPointer<SupportReportWindow> self(this);
    if (m_report && !co_await storeFirst()) {
        if (self) refreshHistory();
        co_return;
    }
    std::optional<SavedReport> record;
    std::optional<QString> unreadable;
    m_reading = true;
    refreshActions();
    try {
        // A file removed by hand drops its report from the list.
        record = co_await m_outbox.readRecord(chosen);
    } catch (const LabError& failure) {
        unreadable = failure.message();
    } catch (const std::exception&) {
        unreadable = QStringLiteral("That saved report could not be read. Its file is kept as it is.");
    }
    if (!self) co_return;
    m_reading = false;
    if (unreadable) {
        refreshHistory();
        setStatus(*unreadable);
        co_return;
    }
    if (!record) {
        refreshHistory();
        setStatus(removedByHand);
        co_return;
    }
    m_report = record->report;
    display(m_report);
    refreshActions();
    refreshHistory();
    if (record->isPending())
        m_awaitingDelivery = chosen;
    else
        m_awaitingDelivery.reset();
}

void SupportReportWindow::listRecords(const QList<SavedReportSummary>& records) {
    if (records.size() == m_listed.size() + 1 &&
        std::equal(m_listed.begin(), m_listed.end(), records.begin() + 1, sameReport)) {
        // A report stored for the first time comes in front.
        m_listed.prepend(records.front());
        m_history->insertItem(1, historyTitle(records.front()));
    } else if (records.size() != m_listed.size() ||
               !std::equal(m_listed.begin(), m_listed.end(), records.begin(), sameReport)) {
        // Anything else, such as the saved reports read at the start: every row anew.
        QStringList titles;
        titles.reserve(records.size() + 1);
        titles.append(QStringLiteral("New report…"));
        for (const SavedReportSummary& record : records)
            titles.append(historyTitle(record));
        m_history->clear();
        m_history->addItems(titles);
        m_listed = records;
        return;
    }
    for (qsizetype index = 0; index < records.size(); ++index) {
        if (records[index] == m_listed[index]) continue;
        m_listed[index] = records[index];
        m_history->setItemText(int(index + 1), historyTitle(records[index]));
    }
}

void SupportReportWindow::refreshHistory() {
    const QList<SavedReportSummary>& records = m_outbox.records();
    listRecords(records);
    int selected = 0;
    if (m_report) {
        const auto shown = std::find_if(records.begin(), records.end(),
                                        [this](const SavedReportSummary& record) { return record.id == m_report->id; });
        if (shown != records.end()) selected = int(shown - records.begin()) + 1;
    }
    m_history->setCurrentIndex(selected);

    if (const std::optional<QString>& error = m_outbox.error()) {
        setStatus(*error);
    } else if (const std::optional<SavedReportSummary> record = currentRecord()) {
        if (record->receipt) {
            setStatus(QStringLiteral("Sent to %1 as %2. A local copy is kept.")
                          .arg(teamName(*record), record->receipt->identifier));
        } else if (record->lastError) {
            setStatus(*record->lastError);
        } else if (record->hasDestination()) {
            setStatus(
                QStringLiteral("Pending delivery to %1. Notes are frozen for reliable retry.").arg(teamName(*record)));
        } else if (m_lastSent) {
            setStatus(QStringLiteral("Sent as %1. Ready for another report.").arg(m_lastSent->identifier));
        } else if (m_outbox.endpoints().hasRelay()) {
            setStatus(QStringLiteral("Draft saved on this computer. Ready to send to Vantrel."));
        } else {
            // What Send would answer, said before it is pressed.
            setStatus(ReportSentences::noReportingService);
        }
    }
    refreshActions();
}

void SupportReportWindow::refreshActions() {
    const std::optional<SavedReportSummary> record = currentRecord();
    const bool busy = m_opening || m_loading || m_sending || m_storing || m_reading;
    // Asked only once the saved reports are in, which it would wait for.
    const bool outboxUsable = !busy && !m_outbox.error();
    // A build without a relay cannot send a new report anywhere: its Send
    // stays off, and the status line says why. A sent report's issue still
    // opens, and one queued by another build is still retried.
    const bool sendsNothing = !(record && record->hasDestination()) && !m_outbox.endpoints().hasRelay();
    m_send->setEnabled(m_report && outboxUsable && !m_storingNew && !m_outbox.sending() && !sendsNothing);
    m_send->setText(record && record->receipt            ? QStringLiteral("Open in Linear")
                    : record && record->hasDestination() ? QStringLiteral("Retry Now")
                                                         : QStringLiteral("Send report"));
    m_send->setToolTip(sendsNothing ? ReportSentences::noReportingService : QString());
    m_more->setEnabled(m_report && !m_loading);
    m_connectionHelp->setVisible(record && record->team);
    m_notes->setReadOnly(!(m_report && outboxUsable && !(record && record->hasDestination())));
    // The list stays enabled while its own choice is saved and read, so it
    // keeps the keyboard: disabled, it would hand it on to the notes, where
    // the Return meant for Send would type a line break.
    const bool choosing = m_choosing && !m_opening && !m_loading && !m_sending;
    m_history->setEnabled(!busy || choosing);
}

void SupportReportWindow::outboxChanged() {
    const bool shownWasListed = m_report && std::any_of(m_listed.begin(), m_listed.end(), [this](const auto& listed) {
                                    return listed.id == m_report->id;
                                });
    if (shownWasListed && !currentRecord()) {
        // Its file was removed by hand and the outbox let it go: shown on,
        // it would pass for a new report, and typing or Send would store it
        // again as a draft.
        m_report.reset();
        m_awaitingDelivery.reset();
        display(m_report);
        refreshHistory();
        setStatus(removedByHand);
        return;
    }
    refreshHistory();
    if (m_awaitingDelivery && m_report && *m_awaitingDelivery == m_report->id) {
        const std::optional<SavedReportSummary> record = currentRecord();
        if (record && record->receipt) {
            const QUuid id = *m_awaitingDelivery;
            m_awaitingDelivery.reset();
            completeDelivery(id);
        }
    }
}

void SupportReportWindow::togglePreview(bool on) {
    m_disclosure->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    m_previewContainer->setVisible(on);
    // The top edge, left edge and width stay; only the height changes,
    // within what the screen offers.
    QRect frame = geometry();
    int height = on ? std::max(frame.height(), expandedHeight) : compactHeight;
    if (const QScreen* screen = this->screen()) {
        const int frameExtra = frameGeometry().height() - frame.height();
        height = std::min(height, screen->availableGeometry().height() - frameExtra);
    }
    frame.setHeight(height);
    setGeometry(frame);
}
