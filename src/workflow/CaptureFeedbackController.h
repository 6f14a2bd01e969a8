#pragma once

#include "workflow/CaptureAcknowledgement.h"
#include "workflow/MenuAcknowledgementView.h"
#include "workflow/NotchReceiptGeometry.h"
#include "workflow/Scheduler.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Announcer;
class MotionPreference;
class NotchReceiptPanel;
class QSystemTrayIcon;
class TrayAcknowledgement;

// The short acknowledgement after every delivered capture, copy or save: a
// symbol over the tray icon, an optional receipt below the notch, and an
// announcement. Rapid copies count as a burst; an acknowledgement retracts
// after the hold; delayed work that a newer acknowledgement or a reset has
// overtaken does nothing. One instance lives for the whole run; main thread only.
class CaptureFeedbackController {
public:
    // What the controller works with; tests and previews replace parts.
    struct Services {
        Scheduler* scheduler;
        NotchProvider notch;
        MotionPreference* motion;
        Announcer* announcer;

        static Services system();
    };

    // clock: seconds for burst timing; the scheduler's clock when empty.
    explicit CaptureFeedbackController(std::function<double()> clock = {}, Services services = Services::system());
    ~CaptureFeedbackController();
    CaptureFeedbackController(const CaptureFeedbackController&) = delete;
    CaptureFeedbackController& operator=(const CaptureFeedbackController&) = delete;

    // Draws the acknowledgement into the tray icon from now on, with brand as
    // its icon at rest; starts from rest with the burst forgotten.
    void attach(QSystemTrayIcon& trayIcon, const QImage& brand);
    // Shows brand as the icon at rest from now on (drawn in another ink).
    void setBrandImage(const QImage& brand);
    // Removes whatever is shown at once; clearBurst also forgets the burst.
    void reset(bool clearBurst);
    // Shows one acknowledgement. wantsReceipt: the user's notch-receipt
    // preference. reduceMotion overrides the motion preference for this one.
    void acknowledge(CaptureAcknowledgement outcome, bool wantsReceipt, std::optional<bool> reduceMotion = {});

    // An outcome is shown, or the tray view has not yet come back to rest.
    bool isActive() const;
    bool isReceiptVisible() const;

    long long burstCount() const { return m_burstCount; }
    void setBurstCount(long long count) { m_burstCount = count; }
    std::optional<CaptureAcknowledgement> outcome() const { return m_outcome; }
    bool isRetracting() const { return m_isRetracting; }
    const MenuAcknowledgementView& menuImage() const { return m_menuImage; }
    NotchReceiptPanel* panel() const { return m_panel.get(); }
    const NotchProvider& notchProvider() const { return m_services.notch; }
    // The tray binding once attached: frames drawn into the tray icon.
    const TrayAcknowledgement* trayBinding() const { return m_tray.get(); }

private:
    void retract();
    void finishRetraction();
    void closePanel();
    void showReceipt(CaptureAcknowledgement outcome, const NotchReceiptGeometry& geometry, bool continuesBurst,
                     const QUuid& token);
    void announce(CaptureAcknowledgement outcome);
    void screenParametersChanged();
    void accessibilityOptionsChanged();
    // Runs step after delay if the controller still exists and token is
    // still the generation; kept as the one pending timer.
    void scheduleTimer(double delay, const QUuid& token, std::function<void()> step);
    void cancelTimer();

    Services m_services;
    QPointer<QSystemTrayIcon> m_trayIcon;
    MenuAcknowledgementView m_menuImage;
    std::unique_ptr<TrayAcknowledgement> m_tray;
    std::unique_ptr<NotchReceiptPanel> m_panel;
    std::optional<Scheduler::Timer> m_timer;
    QUuid m_generation = QUuid::createUuid();
    bool m_staticFeedback = false;
    std::optional<NotchReceiptGeometry> m_receiptGeometry;
    bool m_systemReduceMotion;
    std::function<double()> m_clock;
    std::optional<double> m_lastBurstAt;
    std::optional<CaptureAcknowledgement> m_lastBurstOutcome;
    long long m_burstCount = 0;
    std::optional<CaptureAcknowledgement> m_outcome;
    bool m_isRetracting = false;
    // The observers' connections end with it.
    QObject m_observers;
    std::shared_ptr<int> m_alive = std::make_shared<int>();
};
