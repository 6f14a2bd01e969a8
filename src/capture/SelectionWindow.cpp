#include "capture/SelectionWindow.h"

#include "capture/SelectionView.h"
#include "platform/HiddenRelease.h"
#include "platform/ScreenSpace.h"
#include "platform/WindowBuffer.h"

#include <QApplication>
#include <QLabel>
#include <QtMath>

namespace {

// What a screen reader says as the overlay takes the keyboard: the hint it
// shows, spoken.
const QString instructions =
    QStringLiteral("Area capture: drag across the area to capture. Hold Shift for guides. Press Escape to cancel.");

} // namespace

SelectionWindow::SelectionWindow(const QRectF& frame)
    : QWidget(nullptr,
              Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint),
      m_frame(frame) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAccessibleName(instructions);
    // The content view covers the whole window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(ScreenSpace::current().fromModel(frame).toRect());
    // The native window exists before presentation, which then only maps it.
    create();
    // A ready overlay waits for the next selection without its buffer, as
    // large as its display, unless that selection comes soon.
    new HiddenRelease(this, [this] { WindowBuffer::release(backingStore()); });
}

std::shared_ptr<SelectionWindow> SelectionWindow::make(const QRectF& frame) {
    return {new SelectionWindow(frame), [](SelectionWindow* window) { window->deleteLater(); }};
}

void SelectionWindow::setContentView(SelectionView* view) {
    hideDestination();
    if (m_contentView) {
        m_contentView->hide();
        m_contentView->deleteLater();
    }
    m_contentView = view;
    if (!view) return;
    // The view holds the keyboard focus, so it is what is read out.
    view->setAccessibleName(instructions);
    view->setParent(this);
    view->move(0, 0);
    view->show();
}

void SelectionWindow::showDestination(const QString& text) {
    if (!m_destination) {
        m_destination = new QLabel(this);
        m_destination->setObjectName(QStringLiteral("pasteDestinationLabel"));
        m_destination->setTextFormat(Qt::PlainText);
        m_destination->setAutoFillBackground(true);
        QPalette palette = m_destination->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 0, 204));
        palette.setColor(QPalette::WindowText, Qt::white);
        m_destination->setPalette(palette);
        QFont font = QApplication::font();
        font.setPixelSize(14);
        font.setWeight(QFont::Medium);
        m_destination->setFont(font);
    }
    m_destination->setText(text);
    m_destination->adjustSize();
    // Under the hint's plate rather than over the hint.
    const QRectF plate = SelectionView::hintPlate();
    m_destination->move(qRound(plate.left()), qCeil(plate.bottom()) + 8);
    m_destination->raise();
    m_destination->show();
}

void SelectionWindow::hideDestination() {
    if (m_destination) m_destination->hide();
}

void SelectionWindow::orderFrontRegardless() {
    if (!isVisible()) WindowBuffer::make(backingStore(), size());
    // A newly mapped override-redirect window is already on top.
    show();
}

void SelectionWindow::makeKey() {
    if (!m_contentView || !isVisible()) return;
    activateWindow();
    m_contentView->setFocus(Qt::OtherFocusReason);
    m_contentView->grabKeyboard();
}

QPointF SelectionWindow::fromScreen(QPointF screenPoint) const {
    return {screenPoint.x() - m_frame.x(), maxY() - screenPoint.y()};
}

QPointF SelectionWindow::toScreen(QPointF windowPoint) const {
    return {windowPoint.x() + m_frame.x(), maxY() - windowPoint.y()};
}
