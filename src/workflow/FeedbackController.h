#pragma once

#include "workflow/Scheduler.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Announcer;
class QScreen;

// The heads-up panel's content: reports the pointer entering and leaving.
class HoverView : public QWidget {
public:
    using QWidget::QWidget;

    std::function<void(bool)> onHover;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The heads-up panel's window: a PanelWindow, which floats above other
// windows, outside the window manager, takes neither activation nor the
// keyboard, and leaves an open menu of ours open above it.
class FeedbackPanel : public QWidget {
public:
    FeedbackPanel();
};

// Owns the heads-up panel: a card at the top right of a screen with one
// message, an optional action button and "Dismiss". It closes by itself
// after duration seconds, a countdown that waits while the pointer rests on
// it. One instance lives for the whole run; main thread only.
class FeedbackController {
public:
    struct Services {
        Scheduler* scheduler;
        Announcer* announcer;
        // The process of the desktop's frontmost application, if any.
        std::function<std::optional<qint32>()> frontmostProcess;
        // Adds a timing-log row: Metrics::shared().record in production.
        std::function<void(const QString& event, const QVariantMap& fields)> record;

        static Services system();
    };

    static constexpr double duration = 10;
    static constexpr double panelWidth = 390;
    static constexpr double panelHeight = 144;

    explicit FeedbackController(Services services = Services::system());
    ~FeedbackController();
    FeedbackController(const FeedbackController&) = delete;
    FeedbackController& operator=(const FeedbackController&) = delete;

    // Replaces any panel shown with one carrying message, on screen (the
    // primary screen when none). The action button shows only when canOpen.
    void show(const QString& message, QScreen* screen = nullptr, bool canOpen = true,
              const QString& actionTitle = QStringLiteral("Open Editor"));
    void close();
    bool isVisible() const;

    // The action button: closes, then onOpen.
    void openEditor();
    // The "Dismiss" button.
    void closePanel();

    std::function<void()> onOpen;

    FeedbackPanel* panel() const { return m_panel; }
    QPushButton* actionButton() const { return m_actionButton; }
    QPushButton* dismissButton() const { return m_dismissButton; }
    QLabel* messageLabel() const { return m_messageLabel; }
    bool hasTimer() const { return m_timer && m_timer->isPending(); }

    // The panel's frame for a visible frame, both in global screen points
    // (y up): its top-right corner 20 points inside the frame's.
    static QRectF panelFrame(const QRectF& visibleFrame);

private:
    void hover(bool entered);
    void startTimer();

    Services m_services;
    QPointer<FeedbackPanel> m_panel;
    QPointer<QLabel> m_messageLabel;
    QPointer<QPushButton> m_actionButton;
    QPointer<QPushButton> m_dismissButton;
    std::optional<Scheduler::Timer> m_timer;
    std::shared_ptr<int> m_alive = std::make_shared<int>();
};
