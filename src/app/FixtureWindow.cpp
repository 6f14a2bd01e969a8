#include "app/FixtureWindow.h"

#include "platform/ScreenSpace.h"
#include "selftest/FixtureView.h"

#include <QEvent>
#include <QVBoxLayout>

FixtureWindow::FixtureWindow() : m_view(new FixtureView(this)) {
    setWindowTitle(QStringLiteral("Vantrel Test Screen — live counter"));
    // Titled, closable and resizable, with no minimise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setGeometry(ScreenSpace::current().fromModel(QRectF(100, 120, 1000, 650)).toRect());
}

// X11 tells no occlusion; the view is live exactly while the window is
// shown and not minimised.
void FixtureWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_view->setLive(!isMinimized());
}

void FixtureWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_view->setLive(false);
}

void FixtureWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) m_view->setLive(isVisible() && !isMinimized());
}

void FixtureWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (onResize) onResize();
}

void FixtureWindow::closeEvent(QCloseEvent* event) {
    m_view->setLive(false);
    QWidget::closeEvent(event);
}
