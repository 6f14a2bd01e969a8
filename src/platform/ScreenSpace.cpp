#include "platform/ScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>

ScreenSpace ScreenSpace::current() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return ScreenSpace(primary ? QRectF(primary->geometry()) : QRectF());
}

QPointF ScreenSpace::toModel(QPointF qtPoint) const { return {qtPoint.x() - m_primary.x(), originY() - qtPoint.y()}; }

QPointF ScreenSpace::fromModel(QPointF modelPoint) const {
    return {modelPoint.x() + m_primary.x(), originY() - modelPoint.y()};
}

QRectF ScreenSpace::toModel(const QRectF& qtRect) const {
    const QRectF r = qtRect.normalized();
    return {r.x() - m_primary.x(), originY() - r.bottom(), r.width(), r.height()};
}

QRectF ScreenSpace::fromModel(const QRectF& modelRect) const {
    const QRectF r = modelRect.normalized();
    return {r.x() + m_primary.x(), originY() - r.bottom(), r.width(), r.height()};
}
