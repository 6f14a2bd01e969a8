/*
 * Builds, places and times a one-message card window, with at most one current at a time. show()
 * closes the previous card, lays out a new one, shows it and starts a countdown; hovering cancels
 * the countdown and leaving starts it again. The buttons, the countdown and the destructor all go
 * through close(), which drops the timer before the window. Callbacks hold a weak reference to
 * m_alive, so one that arrives after the controller is gone does nothing.
 */
#include "workflow/FeedbackController.h"

#include "diagnostics/Metrics.h"
#include "platform/Announcer.h"
#include "platform/ScreenSpace.h"
#include "platform/X11TopLevels.h"
#include "platform/XcbConnection.h"
#include "settings/ScreenFit.h"
#include "workflow/PanelWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double cornerRadius = 12;
constexpr double screenMargin = 20;
constexpr int sideMargin = 16;

// The frontmost application's process on an X display; nothing elsewhere.
std::optional<qint32> frontmostX11Process() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    // Made on the first query and kept for the rest of the process. The platform check comes
    // first, so no XcbConnection is made on other platforms.
    static const std::unique_ptr<XcbConnection> connection = std::make_unique<XcbConnection>();
    const std::optional<RunningApplication> application = frontmostApplication(*connection);
    if (!application) return std::nullopt;
    return application->processID;
}

// Both the painted background and the window mask use this outline, so they follow the same curve.
QPainterPath cardOutline(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    return path;
}

} // namespace

void HoverView::enterEvent(QEnterEvent*) {
    if (onHover) onHover(true);
}

void HoverView::leaveEvent(QEvent*) {
    if (onHover) onHover(false);
}

void HoverView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(cardOutline(QRectF(rect())), palette().color(QPalette::Window));
}

FeedbackPanel::FeedbackPanel() : QWidget(nullptr, PanelWindow::flags) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The window has no parent to free it, so closing it must. The controller's QPointers turn
    // null once the widgets are deleted.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
}

FeedbackController::Services FeedbackController::Services::system() {
    return {&Scheduler::realTime(), &Announcer::system(), frontmostX11Process,
            [](const QString& event, const QVariantMap& fields) { Metrics::shared().record(event, fields); }};
}

FeedbackController::FeedbackController(Services services) : m_services(std::move(services)) {}

FeedbackController::~FeedbackController() { close(); }

QRectF FeedbackController::panelFrame(const QRectF& visibleFrame) {
    // With y up, a visible frame of 1920 by 1080 at the origin gives x 1510 and y 916, so the
    // card's right edge is at 1900 and its top at 1060.
    return QRectF(visibleFrame.x() + visibleFrame.width() - panelWidth - screenMargin,
                  visibleFrame.y() + visibleFrame.height() - panelHeight - screenMargin, panelWidth, panelHeight);
}

void FeedbackController::show(const QString& message, QScreen* screen, bool canOpen, const QString& actionTitle) {
    close();
    // Sampled before the new window exists, so the record below can tell whether showing it
    // changed the frontmost application. Two empty answers compare as unchanged.
    const std::optional<qint32> frontmostBefore = m_services.frontmostProcess();

    auto* panel = new FeedbackPanel;
    auto* content = new HoverView(panel);
    content->onHover = [alive = std::weak_ptr<int>(m_alive), this](bool entered) {
        if (!alive.expired()) hover(entered);
    };

    auto* label = new QLabel(content);
    // Messages carry outside text (application names, error descriptions):
    // never read it as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(message);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(13);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setAccessibleName(message);

    auto* action = new QPushButton(actionTitle, content);
    // A hidden button takes no room in the row, so "Dismiss" then moves to the left edge.
    action->setVisible(canOpen);
    QObject::connect(action, &QPushButton::clicked, [alive = std::weak_ptr<int>(m_alive), this] {
        if (!alive.expired()) openEditor();
    });
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), content);
    QObject::connect(dismiss, &QPushButton::clicked, [alive = std::weak_ptr<int>(m_alive), this] {
        if (!alive.expired()) closePanel();
    });
    for (QPushButton* button : {action, dismiss})
        button->setFocusPolicy(Qt::NoFocus);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(action);
    buttons->addWidget(dismiss);
    buttons->addStretch();
    auto* column = new QVBoxLayout(content);
    // The vertical margins are 0 because the height computed below adds sideMargin above and
    // below. The two stretches centre the rows in whatever height is left over.
    column->setContentsMargins(sideMargin, 0, sideMargin, 0);
    column->setSpacing(8);
    column->addStretch();
    column->addWidget(label);
    column->addLayout(buttons);
    column->addStretch();

    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 900, 600);
    // panelFrame() counts y upward while Qt counts it downward, so the available area is converted
    // to the model's space and the result converted back.
    QRect geometry =
        ScreenSpace::current().fromModel(panelFrame(ScreenSpace::current().toModel(QRectF(available)))).toRect();
    // A message longer than the card holds makes it taller; a screen smaller
    // than the card (a small or scaled display) makes it fit, whole.
    geometry.setHeight(std::max(geometry.height(), column->totalHeightForWidth(geometry.width()) + 2 * sideMargin));
    geometry = ScreenFit::fit(geometry, geometry.size(), {}, available).client;
    panel->setGeometry(geometry);
    // The panel has no layout of its own, so the content has to be sized by hand to match it.
    content->setGeometry(0, 0, geometry.width(), geometry.height());
    // Rounded corners without relying on a compositor.
    panel->setMask(QRegion(cardOutline(QRectF(0, 0, geometry.width(), geometry.height())).toFillPolygon().toPolygon()));

    m_panel = panel;
    m_messageLabel = label;
    m_actionButton = action;
    m_dismissButton = dismiss;
    PanelWindow::show(*panel);
    startTimer();

    const std::optional<qint32> frontmostAfter = m_services.frontmostProcess();
    m_services.record(QStringLiteral("feedback_presented"),
                      {{QStringLiteral("error"), true},
                       {QStringLiteral("visible"), panel->isVisible()},
                       {QStringLiteral("foreground_unchanged"), frontmostBefore == frontmostAfter}});
    m_services.announcer->announce(message, Announcer::mediumPriority);
}

void FeedbackController::close() {
    // The countdown is cancelled before its handle is dropped, so that it can't fire later and
    // close a card shown after this one. With no timer or panel each step does nothing, so
    // repeated calls are fine.
    if (m_timer) m_timer->cancel();
    m_timer.reset();
    if (m_panel) m_panel->close();
    // Deletion on close waits for the event loop, which lets a button get here from its own click.
    // Clearing the pointer makes the card count as gone at once.
    m_panel.clear();
}

bool FeedbackController::isVisible() const { return m_panel && m_panel->isVisible(); }

void FeedbackController::openEditor() {
    // Closing comes first so that a card shown by onOpen isn't closed straight afterwards.
    close();
    if (onOpen) onOpen();
}

void FeedbackController::closePanel() { close(); }

void FeedbackController::hover(bool entered) {
    if (entered) {
        if (m_timer) m_timer->cancel();
        return;
    }
    // Leaving grants the full duration, not the remainder: a pointer that enters after 9 seconds
    // and leaves gives the card 10 more. Without a panel there is nothing to time, so a late leave
    // event starts no countdown.
    if (m_panel) startTimer();
}

void FeedbackController::startTimer() {
    // Keeps a single countdown running; an earlier one left pending would close the card too soon.
    if (m_timer) m_timer->cancel();
    m_timer = m_services.scheduler->schedule(duration, [alive = std::weak_ptr<int>(m_alive), this] {
        if (!alive.expired()) close();
    });
}
