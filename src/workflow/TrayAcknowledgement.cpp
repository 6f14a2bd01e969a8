#include "workflow/TrayAcknowledgement.h"

#include "workflow/MenuAcknowledgementView.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>

namespace {

// The acknowledgement view's side inside the icon; the margin around it
// holds the outline.
constexpr double viewSide = 20;

// glyph with an outline of colour one point wide around everything it
// draws. The tray's panel may be light or dark whatever our appearance, and
// a glyph in our text colour alone can vanish on it: the outline, in our
// background colour, keeps its shape visible on either.
QImage outlined(const QImage& glyph, const QColor& colour) {
    QImage halo = glyph;
    {
        QPainter painter(&halo);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(halo.rect(), colour);
    }
    QImage result(glyph.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(glyph.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    const int reach = std::max(1, qRound(glyph.devicePixelRatio()));
    // Device pixels: the offsets are whole pixels at any scale.
    painter.scale(1 / glyph.devicePixelRatio(), 1 / glyph.devicePixelRatio());
    halo.setDevicePixelRatio(1);
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (dx != 0 || dy != 0) painter.drawImage(QPoint(dx, dy), halo);
    QImage ink = glyph;
    ink.setDevicePixelRatio(1);
    painter.drawImage(QPoint(0, 0), ink);
    return result;
}

} // namespace

TrayAcknowledgement::TrayAcknowledgement(MenuAcknowledgementView& view, QSystemTrayIcon& trayIcon, QObject* parent)
    : QObject(parent), m_view(view), m_trayIcon(&trayIcon),
      m_ticker([&view] { return view.isAnimating(); }, [this] { drawFrame(); }, this) {
    m_view.onChange = [this] { m_ticker.kick(); };
    m_ticker.kick();
}

QColor TrayAcknowledgement::inkColour() { return QGuiApplication::palette().color(QPalette::WindowText); }

QColor TrayAcknowledgement::outlineColour() { return QGuiApplication::palette().color(QPalette::Window); }

void TrayAcknowledgement::drawFrame() {
    if (!m_trayIcon) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1;
    QImage glyph(QSize(iconSide, iconSide) * ratio, QImage::Format_ARGB32_Premultiplied);
    glyph.setDevicePixelRatio(ratio);
    glyph.fill(Qt::transparent);
    {
        QPainter painter(&glyph);
        const double margin = (iconSide - viewSide) / 2;
        m_view.paint(painter, QRectF(margin, margin, viewSide, viewSide), inkColour());
    }
    m_trayIcon->setIcon(QIcon(QPixmap::fromImage(outlined(glyph, outlineColour()))));
    ++m_iconChanges;
}
