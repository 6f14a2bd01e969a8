#include "workflow/TrayAcknowledgement.h"

#include "workflow/MenuAcknowledgementView.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

namespace {

// The acknowledgement view's side inside the icon.
constexpr double viewSide = 20;

} // namespace

TrayAcknowledgement::TrayAcknowledgement(MenuAcknowledgementView& view, QSystemTrayIcon& trayIcon, QObject* parent)
    : QObject(parent), m_view(view), m_trayIcon(&trayIcon),
      m_ticker([&view] { return view.isAnimating(); }, [this] { drawFrame(); }, this) {
    m_view.onChange = [this] { m_ticker.kick(); };
    m_ticker.kick();
}

QColor TrayAcknowledgement::inkColour() { return QGuiApplication::palette().color(QPalette::WindowText); }

void TrayAcknowledgement::drawFrame() {
    if (!m_trayIcon) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1;
    QPixmap pixmap(QSize(iconSide, iconSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        const double margin = (iconSide - viewSide) / 2;
        m_view.paint(painter, QRectF(margin, margin, viewSide, viewSide), inkColour());
    }
    m_trayIcon->setIcon(QIcon(pixmap));
    ++m_iconChanges;
}
