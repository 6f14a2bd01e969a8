#pragma once

#include "app/DeferredParts.h"
#include "app/OnFirstUse.h"
#include "app/ShellSides.h"
#include "reporting/ReportOutbox.h"

#include <QUrl>

#include <functional>
#include <memory>

class Analytics;
class CaptureEngine;
class CaptureProvider;
class LinearConnectionController;
class OperationGate;
class Preferences;
class QWidget;

// Problem reporting: the outbox and its delivery, the problem-report window
// over it, the tracker connection window, and the links both open in the
// user's browser. Main thread only.
class ReportingController final : public ShellReporting {
public:
    // The long-lived objects reporting uses; the root owns them, and they
    // outlive this controller.
    struct Shared {
        Analytics& analytics;
        Preferences& preferences;
        CaptureEngine& engine;
        CaptureProvider& provider;
        OperationGate& operations;
        ShellCaptures& captures;
    };

    explicit ReportingController(Shared shared);
    // The report window leaves the outbox before either goes.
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
    // The problem-report window when it is made, which captures leave out
    // like our other windows.
    QWidget* madeWindow();

    // Opens an address in the user's browser (an issue, the tracker's key
    // settings); tests put their own here.
    std::function<void(const QUrl& address)> openLink;
    // The tracker connection window, once Settings' "Configure…" made one.
    LinearConnectionController* linearConnection() const { return m_linearConnection.get(); }

    void startDelivery() override;
    // Refused while an area selection is open.
    void reportProblem() override;
    bool canSend() override;
    // A new tracker connection window each time; the previous one goes.
    void connectLinear() override;
    void keepDraft() override;
    bool showsSheet() override;

private:
    Shared m_shared;
    std::unique_ptr<LinearConnectionController> m_linearConnection;
};
