#pragma once

#include "app/FilePanel.h"
#include "app/reporting/HeldChoiceKey.h"
#include "app/reporting/SupportReportController.h"
#include "app/reporting/SupportReportOutside.h"
#include "reporting/LinearReceipt.h"
#include "reporting/SavedReport.h"
#include "reporting/SupportReport.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Analytics;
class QFileDialog;
class NotesEditor;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ReportOutbox;

// The problem-report window: the user writes notes, looks at the
// diagnostics that go with them, keeps drafts, goes back to earlier reports
// and sends one. Every save goes through the outbox, whose one change
// listener this window is, so each save comes back as a refresh of the
// saved-reports pop-up, the status line and the controls. The saved reports
// and the newest one are read off the main thread, so the window shows at
// once, in its loading state, however slow the disk. Closing hides the
// window after saving the draft. Main thread only.
class SupportReportWindow final : public QWidget, public SupportReportController {
public:
    static constexpr int compactHeight = 620;
    static constexpr int expandedHeight = 840;

    // Builds the window over the outbox and its outside (which must both
    // outlive it) and starts loading the outbox's newest report; shows
    // nothing.
    SupportReportWindow(ReportOutbox& outbox, Analytics& analytics, SupportReportOutside& outside);
    ~SupportReportWindow() override;

    // Told of Qt's widget export panel once it shows, where no desktop
    // portal takes the question (tests choose the file here).
    std::function<void(QFileDialog&)> willShowPanel;

    // Shows the window and brings it forward; begins a new report when none
    // is shown or the shown one was sent, once the saved reports are in.
    void presentReport() override;
    // Keeps the shown report as a draft; its file is written off the main
    // thread and finished before the application ends.
    void saveDraft() override { storeDraft(); }
    bool showsSheet() const override { return m_panel != nullptr; }

    // Stores the shown report as a draft unless it is queued or sent
    // already; whether it is safely stored, once its file is written.
    QCoro::Task<bool> storeDraft();
    // Gathers fresh diagnostics and shows a new, empty report.
    void beginNewReport();
    // Saves the shown report, then begins a new one.
    QCoro::Task<> newReport();
    // The pop-up's choice: "New report…" (0) or a saved report. A choice
    // made while another is still being saved and read waits for it, and
    // only the last of those is taken.
    QCoro::Task<> selectReport(int index);
    // The Send button: opens the sent report's issue, or queues the report
    // for the relay and runs a delivery pass.
    QCoro::Task<> sendReport();
    // Once the shown report with this identity has its receipt: keeps it and
    // begins a new report.
    void completeDelivery(const QUuid& id);
    // Stores the shown report, then copies its summary and says so: the
    // save's refresh of the status line comes before the copy's sentence.
    QCoro::Task<> copySummary();
    // Export…: a save panel for a plain-text copy of the report as it is
    // now, written off the main thread.
    QCoro::Task<> exportReport();
    void togglePreview(bool on);
    void refreshHistory();
    void refreshActions();

    const std::optional<SupportReport>& report() const { return m_report; }
    // Whether the saved reports and the newest one are still being read.
    bool isOpening() const { return m_opening; }
    // Whether it is opening or gathering a new report's diagnostics.
    bool isLoading() const { return m_opening || m_loading; }
    bool isSending() const { return m_sending; }
    // Whether a step waits for the shown report's save.
    bool isStoring() const { return m_storing; }
    QString statusText() const;

    // The controls, for the checks and tests.
    NotesEditor& notes() const { return *m_notes; }
    QPlainTextEdit& preview() const { return *m_preview; }
    QComboBox& history() const { return *m_history; }
    QPushButton& sendButton() const { return *m_send; }
    QPushButton& connectionHelp() const { return *m_connectionHelp; }
    QToolButton& disclosure() const { return *m_disclosure; }
    QWidget& previewContainer() const { return *m_previewContainer; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // The parts of the window, top to bottom, each added to stack.
    void addIntroAndHistory(QVBoxLayout& stack, bool canSend);
    void addNotes(QVBoxLayout& stack);
    void addDiagnostics(QVBoxLayout& stack, bool canSend);
    void addActions(QVBoxLayout& stack);
    QCoro::Task<> loadFirstContent();
    // What showing the window does once the saved reports are in.
    void settleShownReport();
    std::optional<SavedReportSummary> currentRecord();
    void setStatus(const QString& text);
    // Shows report in the notes and preview, clearing the notes' undo history.
    void display(const std::optional<SupportReport>& report);
    // Brings the pop-up's rows to records, rewriting only the rows that
    // changed: a save changes one row, however many reports there are.
    void listRecords(const QList<SavedReportSummary>& records);
    // storeDraft for a step that goes on only once the shown report is
    // stored: the notes, Send and the pop-up wait meanwhile.
    QCoro::Task<bool> storeFirst();
    // Saves the shown report, then shows the pop-up's choice index.
    QCoro::Task<> showChoice(int index);
    void notesChanged();
    void outboxChanged();
    QCoro::Task<> gather();
    QCoro::Task<> deliver(QUuid id);
    // Writes copy to the file chosen, off the main thread, and says how that
    // went.
    QCoro::Task<> finishExport(QString path, SupportReport copy);

    ReportOutbox& m_outbox;
    Analytics& m_analytics;
    SupportReportOutside& m_outside;

    std::optional<SupportReport> m_report;
    std::optional<LinearReceipt> m_lastSent;
    std::optional<QUuid> m_awaitingDelivery;
    bool m_sending = false;
    bool m_opening = true;
    // Shown before the saved reports were in.
    bool m_presentedWhileOpening = false;
    bool m_loading = false;
    // A new report's first draft is being stored.
    bool m_storingNew = false;
    bool m_storing = false;
    // A chosen saved report's file is being read.
    bool m_reading = false;
    // A choice of the pop-up is being shown, and the one made meanwhile.
    bool m_choosing = false;
    std::optional<int> m_nextChoice;
    // Set while the window itself replaces the notes' text.
    bool m_settingNotes = false;
    QTimer m_saveTimer;
    QPointer<FilePanel> m_panel;
    // The records the pop-up lists after "New report…", as it lists them.
    QList<SavedReportSummary> m_listed;
    // Return or Enter that chose in the pop-up, until its release.
    HeldChoiceKey m_choiceKey;

    QComboBox* m_history = nullptr;
    QPushButton* m_connectionHelp = nullptr;
    NotesEditor* m_notes = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QToolButton* m_disclosure = nullptr;
    QWidget* m_previewContainer = nullptr;
    QPushButton* m_more = nullptr;
    QPushButton* m_send = nullptr;
    QLabel* m_status = nullptr;
};
