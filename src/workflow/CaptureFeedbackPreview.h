#pragma once

#include "workflow/CaptureAcknowledgement.h"
#include "workflow/FrameTicker.h"
#include "workflow/SymbolView.h"

#include <QUuid>
#include <QWidget>

#include <memory>

class CaptureFeedbackController;
class MenuAcknowledgementReplica;
class MotionPreference;
class QCheckBox;
class QLabel;
class Scheduler;

// The enlarged mock of the notch receipt inside the preview window.
class MockReceipt : public QWidget {
public:
    MockReceipt(Scheduler& scheduler, QWidget* parent = nullptr);

    SymbolView& symbol() { return m_symbol; }
    const QString& label() const { return m_label; }
    void setLabel(const QString& label);
    // Draws the symbol's current state, and every frame while it moves.
    void symbolChanged() { m_ticker.kick(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Scheduler& m_scheduler;
    SymbolView m_symbol;
    QString m_label = QStringLiteral("Copied");
    FrameTicker m_ticker;
};

// A window for inspecting the capture feedback without capturing anything.
// Each button replays a scenario through the application's real controller
// (the real tray icon, and a receipt on a notch when there is one) and on
// two enlarged replicas in the window.
class CaptureFeedbackPreview : public QWidget {
public:
    // simulatedNotch: the controller's notch is a simulated one, and the
    // status line says so.
    CaptureFeedbackPreview(CaptureFeedbackController& feedback, Scheduler& scheduler, MotionPreference& motion,
                           bool simulatedNotch = false);

    void copied();
    void captured();
    void rapid();
    void triple();
    void duringExit();
    void replay(CaptureAcknowledgement outcome);

    QCheckBox* notchBox() const { return m_notch; }
    QCheckBox* staticModeBox() const { return m_staticMode; }
    MenuAcknowledgementReplica* menuSymbol() const { return m_menuSymbol; }
    MockReceipt* receipt() const { return m_receipt; }
    QLabel* notchStatus() const { return m_notchStatus; }

protected:
    // The replica's brand is drawn in the text colour: again when it changes.
    void changeEvent(QEvent* event) override;

private:
    QImage brandImage() const;
    // Runs step after delay while this preview exists.
    void later(double delay, std::function<void()> step);

    CaptureFeedbackController& m_feedback;
    Scheduler& m_scheduler;
    MotionPreference& m_motion;
    QCheckBox* m_notch;
    QCheckBox* m_staticMode;
    MenuAcknowledgementReplica* m_menuSymbol = nullptr;
    QUuid m_menuGeneration;
    MockReceipt* m_receipt;
    QLabel* m_notchStatus;
    std::shared_ptr<int> m_alive = std::make_shared<int>();
};
