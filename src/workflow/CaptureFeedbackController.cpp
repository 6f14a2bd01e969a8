/*
 * Takes one acknowledgement at a time through its stages: acknowledge shows the menu symbol and
 * perhaps a receipt, the hold timer leads to retract, and a second timer leads to
 * finishRetraction. Each acknowledgement and reset makes a new generation id, and a delayed step
 * that finds another id than its own does nothing. Static feedback skips the exit and ends in a
 * reset. A changed notch geometry or motion preference also resets everything.
 */
#include "workflow/CaptureFeedbackController.h"

#include "platform/Announcer.h"
#include "platform/ScreenChanges.h"
#include "workflow/CaptureFeedbackMotion.h"
#include "workflow/MotionPreference.h"
#include "workflow/NotchReceiptPanel.h"
#include "workflow/NotchReceiptView.h"
#include "workflow/SymbolDrawReplay.h"
#include "workflow/TrayAcknowledgement.h"

#include <QSystemTrayIcon>

#include <limits>

CaptureFeedbackController::Services CaptureFeedbackController::Services::system() {
    return {&Scheduler::realTime(), systemNotchDisplays, &MotionPreference::shared(), &Announcer::system()};
}

// The menu image and the motion value are initialised from m_services, so it must stay declared
// before them. The scheduler and motion pointers must not be null.
CaptureFeedbackController::CaptureFeedbackController(std::function<double()> clock, Services services)
    : m_services(std::move(services)), m_menuImage(*m_services.scheduler),
      m_systemReduceMotion(m_services.motion->reduceMotion()), m_clock(std::move(clock)) {
    if (!m_clock) m_clock = [scheduler = m_services.scheduler] { return scheduler->now(); };
    QObject::connect(&ScreenChanges::shared(), &ScreenChanges::changed, &m_observers,
                     [this] { screenParametersChanged(); });
    QObject::connect(m_services.motion, &MotionPreference::changed, &m_observers,
                     [this] { accessibilityOptionsChanged(); });
}

// Reaches only the one kept timer; the symbol step in showReceipt has no handle and relies on
// m_alive.
CaptureFeedbackController::~CaptureFeedbackController() { cancelTimer(); }

void CaptureFeedbackController::attach(QSystemTrayIcon& trayIcon, const QImage& brand) {
    m_trayIcon = &trayIcon;
    m_menuImage.setBrandImage(brand);
    m_tray = std::make_unique<TrayAcknowledgement>(m_menuImage, trayIcon);
    // Comes last, so that the new binding exists to draw the rest frame.
    reset(true);
}

void CaptureFeedbackController::setBrandImage(const QImage& brand) { m_menuImage.setBrandImage(brand); }

void CaptureFeedbackController::reset(bool clearBurst) {
    // Also overtakes the delayed symbol step, which cancelTimer cannot reach.
    m_generation = QUuid::createUuid();
    cancelTimer();
    m_outcome.reset();
    m_isRetracting = false;
    closePanel();
    // Without clearBurst the count and time stay, so a copy soon after a reset still continues the
    // burst.
    if (clearBurst) {
        m_burstCount = 0;
        m_lastBurstAt.reset();
        m_lastBurstOutcome.reset();
    }
    // The tray binding draws the rest frame before this returns.
    m_menuImage.reset();
}

void CaptureFeedbackController::acknowledge(CaptureAcknowledgement outcome, bool wantsReceipt,
                                            std::optional<bool> reduceMotion) {
    const double now = m_clock();
    // A copy continues the burst up to 1.4 + 0.2 = 1.6 s after the one before. Copies at 0, 1.5
    // and 3.0 s count 1, 2 and 3, since each renews the time. A captured or saved outcome in
    // between starts the count again, and static feedback ends the burst at its 1.4 s reset.
    const bool continues =
        outcome == CaptureAcknowledgement::copied && m_lastBurstOutcome == CaptureAcknowledgement::copied &&
        m_lastBurstAt &&
        now - *m_lastBurstAt <= CaptureFeedbackMotion::holdDuration + CaptureFeedbackMotion::retractDuration;
    long long count = 1;
    bool replaceMenuSymbol = false;
    if (continues) {
        // Stays at the maximum, since signed overflow would be undefined.
        count = m_burstCount == std::numeric_limits<long long>::max() ? m_burstCount : m_burstCount + 1;
        // Read before m_outcome is overwritten below. After reset(false) the burst may continue
        // with no symbol shown, and then there is nothing to replace.
        replaceMenuSymbol = m_outcome == CaptureAcknowledgement::copied;
    }
    m_burstCount = count;
    m_lastBurstAt = now;
    m_lastBurstOutcome = outcome;

    m_generation = QUuid::createUuid();
    const QUuid token = m_generation;
    cancelTimer();
    m_outcome = outcome;
    m_isRetracting = false;

    m_systemReduceMotion = m_services.motion->reduceMotion();
    // Kept for the whole acknowledgement, so that retract ends it in the same mode it began.
    m_staticFeedback = reduceMotion.value_or(m_systemReduceMotion);

    m_menuImage.showSymbol(outcome.symbolName(count, true), replaceMenuSymbol, !m_staticFeedback && m_trayIcon);

    const std::optional<NotchReceiptGeometry> geometry =
        wantsReceipt ? NotchReceiptGeometry::detect(m_services.notch) : std::nullopt;
    if (geometry) {
        showReceipt(outcome, *geometry, continues, token);
    } else {
        // Removes a receipt left from the previous acknowledgement.
        closePanel();
    }

    announce(outcome);
    scheduleTimer(CaptureFeedbackMotion::holdDuration, token, [this] { retract(); });
}

void CaptureFeedbackController::showReceipt(CaptureAcknowledgement outcome, const NotchReceiptGeometry& geometry,
                                            bool continuesBurst, const QUuid& token) {
    m_receiptGeometry = geometry;
    NotchReceiptView* view = m_panel ? m_panel->contentView() : nullptr;
    // A panel at the same frame is kept, so the receipt is not rebuilt for each copy of a burst.
    const bool reused = view && m_panel->frame() == geometry.frame;
    if (!reused) {
        closePanel();
        // closePanel has just cleared it, and screenParametersChanged compares against it.
        m_receiptGeometry = geometry;
        m_panel.reset(new NotchReceiptPanel(*m_services.scheduler, geometry, outcome));
        m_panel->orderFrontRegardless();
        view = m_panel->contentView();
    }
    view->setLabel(outcome.receiptLabel(m_burstCount));
    const QString name = outcome.symbolName(m_burstCount, false);
    // The symbol is swapped only within a burst and in a kept panel; otherwise it is drawn from
    // the beginning.
    const bool freshSymbol = !continuesBurst || !reused;
    if (!freshSymbol) {
        SymbolDrawReplay::replace(view->symbol(), name, !m_staticFeedback);
    } else {
        view->symbol().removeAllEffects();
        view->symbol().setImage(name);
        if (!m_staticFeedback) SymbolDrawReplay::prepare(view->symbol());
    }
    view->symbolChanged();
    view->playEntrance(!m_staticFeedback);
    if (m_staticFeedback || !freshSymbol) return;
    // The 0.24 s delay equals the reveal's duration, so the symbol starts when the outline has
    // grown. No handle is kept, so the step must check for itself that it still applies; alive
    // comes first because the other checks read members.
    m_services.scheduler->schedule(
        CaptureFeedbackMotion::symbolDelay,
        [alive = std::weak_ptr<int>(m_alive), this, token, view = QPointer<NotchReceiptView>(view)] {
            if (alive.expired() || m_generation != token || m_isRetracting || !view) return;
            SymbolDrawReplay::play(view->symbol());
            view->symbolChanged();
        });
}

void CaptureFeedbackController::announce(CaptureAcknowledgement outcome) {
    if (!m_trayIcon) return;
    // A count of 2 or more occurs only for copies, as acknowledge sets 1 for the other outcomes,
    // which read like "Image saved".
    const QString text = m_burstCount >= 2 ? QString::number(m_burstCount) +
                                                 QStringLiteral(" images copied; latest image ready to paste")
                                           : QStringLiteral("Image ") + outcome.title().toLower();
    m_services.announcer->announce(text, Announcer::mediumPriority);
}

void CaptureFeedbackController::retract() {
    if (m_staticFeedback) {
        reset(true);
        return;
    }
    // The generation is kept, not renewed, so a new acknowledgement during the exit overtakes
    // finishRetraction.
    const QUuid token = m_generation;
    const double start = m_services.scheduler->now();
    m_isRetracting = true;
    if (m_panel && m_panel->contentView()) m_panel->contentView()->playExit();
    m_menuImage.retract(bool(m_trayIcon));
    // Time spent starting the exits is taken off: if they took 0.03 s, the timer runs 0.17 s. It
    // never goes below zero.
    const double due = start + CaptureFeedbackMotion::retractDuration - m_services.scheduler->now();
    scheduleTimer(std::max(0.0, due), token, [this] { finishRetraction(); });
}

// Leaves the menu image alone, so isActive can stay true until that view is idle again.
void CaptureFeedbackController::finishRetraction() {
    closePanel();
    m_outcome.reset();
    m_isRetracting = false;
    m_timer.reset();
    m_burstCount = 0;
    m_lastBurstAt.reset();
    m_lastBurstOutcome.reset();
}

void CaptureFeedbackController::closePanel() {
    m_panel.reset();
    m_receiptGeometry.reset();
}

bool CaptureFeedbackController::isActive() const {
    return m_outcome.has_value() || m_menuImage.phase() != MenuAcknowledgementView::Phase::idle;
}

bool CaptureFeedbackController::isReceiptVisible() const { return m_panel && m_panel->isVisible(); }

void CaptureFeedbackController::screenParametersChanged() {
    if (!m_panel) return;
    // Losing the notch gives an empty result, which differs from the stored geometry and so also
    // resets.
    if (NotchReceiptGeometry::detect(m_services.notch) == m_receiptGeometry) return;
    reset(true);
}

void CaptureFeedbackController::accessibilityOptionsChanged() {
    const bool reduceMotion = m_services.motion->reduceMotion();
    // acknowledge updates the stored value too, so a change it has already taken up does not cut
    // that acknowledgement short.
    if (reduceMotion == m_systemReduceMotion) return;
    m_systemReduceMotion = reduceMotion;
    reset(true);
}

void CaptureFeedbackController::scheduleTimer(double delay, const QUuid& token, std::function<void()> step) {
    cancelTimer();
    m_timer = m_services.scheduler->schedule(
        delay, [alive = std::weak_ptr<int>(m_alive), this, token, step = std::move(step)] {
            if (alive.expired() || m_generation != token) return;
            step();
        });
}

void CaptureFeedbackController::cancelTimer() {
    if (m_timer) m_timer->cancel();
    m_timer.reset();
}
