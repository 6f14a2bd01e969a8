#pragma once

#include "app/OnFirstUse.h"
#include "app/ShellSides.h"
#include "app/reporting/SupportReportController.h"
#include "app/reporting/SupportReportOutside.h"
#include "reporting/ReportOutbox.h"

#include <memory>

class Analytics;
class CaptureEngine;
class CaptureProvider;
class LinearConnectionController;
class OperationGate;
class OwnWindows;
class Pasteboard;
class Preferences;
class QWidget;

// Problem reporting: the outbox and its delivery, the problem-report window
// over it, the tracker connection window, and the links both open in the
// user's browser. Main thread only.
class ReportingController final : public ShellReporting, public SupportReportOutside {
public:
    // The long-lived objects reporting uses; the root owns them, and they
    // outlive this controller.
    struct Shared {
        Analytics& analytics;
        Preferences& preferences;
        CaptureEngine& engine;
        CaptureProvider& provider;
        OperationGate& operations;
        const CaptureStatus& captureStatus;
        // Where the problem-report and tracker connection windows are
        // registered once they are made.
        OwnWindows& windows;
        // Where a report's summary is copied.
        Pasteboard& clipboard;
    };

    explicit ReportingController(Shared shared);
    // The report window goes first, while the outbox and this controller,
    // which it reads, are still whole.
    ~ReportingController();
    ReportingController(const ReportingController&) = delete;
    ReportingController& operator=(const ReportingController&) = delete;

    // Made on first use: the outbox by the factory the normal start and the
    // preview runs set, the window by the one the root sets (makeWindow).
    OnFirstUse<ReportOutbox> outbox;
    OnFirstUse<SupportReportController> window;
    // The problem-report window over the outbox, with the shell's
    // application-wide shortcuts; nothing without an outbox.
    std::unique_ptr<SupportReportController> makeWindow(ReportingShell& shell);

    // The tracker connection window, once Settings' "Configure…" made one.
    LinearConnectionController* linearConnection() const { return m_linearConnection.get(); }

    void startDelivery() override;
    // Refused while an area selection is open.
    void reportProblem() override;
    bool canSend() override;
    // A new tracker connection window each time; the previous one goes.
    void connectLinear(ReportingShell& shell) override;
    void keepDraft() override;
    bool showsSheet() const override;

    // The report window's outside.
    QMap<QString, QString> environment() const override;
    QCoro::Task<Metrics::RecentRows> recentRows() override;
    // Opens an address in the user's browser (an issue, the tracker's key
    // settings).
    void openLink(const QUrl& address) override;
    void copyText(const QString& text) override;
    void openReportingSettings() override;

private:
    Shared m_shared;
    // Set with the report window; goes after this controller.
    ReportingShell* m_shell = nullptr;
    std::unique_ptr<LinearConnectionController> m_linearConnection;
};
