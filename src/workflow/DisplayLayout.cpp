/*
 * Answers placement questions from Qt's screen list, read afresh on each call: a snapshot of the
 * displays, the screen holding the pointer and the screen a window mostly covers.
 */
#include "workflow/DisplayLayout.h"

#include "platform/CaptureProvider.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

QList<CaptureDisplayLayout> CaptureDisplayLayout::current(const CaptureProvider& provider) {
    QList<CaptureDisplayLayout> layouts;
    for (QScreen* screen : QGuiApplication::screens())
        layouts.append(
            {provider.displayNumber(*screen).value_or(0), QRectF(screen->geometry()), screen->devicePixelRatio()});
    return layouts;
}

QScreen* screenUnderPointer() {
    const QPoint pointer = QCursor::pos();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect frame = screen->geometry();
        // The maximum edges are excluded so that neighbours don't overlap: with screens 1920 wide
        // at x 0 and x 1920, a pointer at x 1920 belongs to the second.
        if (pointer.x() >= frame.x() && pointer.x() < frame.x() + frame.width() && pointer.y() >= frame.y() &&
            pointer.y() < frame.y() + frame.height())
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

QScreen* screenForWindowBounds(const QRectF& bounds) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return nullptr;
    const auto area = [&bounds](QScreen* screen) {
        const QRectF shared = QRectF(screen->geometry()).intersected(bounds);
        // Overlap is scored by area: an 800 by 600 window with 500 of its width on the second
        // screen scores 180000 against 300000, so the second wins.
        return std::max(0.0, shared.width()) * std::max(0.0, shared.height());
    };
    QScreen* best = screens.first();
    double bestArea = area(best);
    for (QScreen* screen : screens.mid(1)) {
        const double candidate = area(screen);
        if (candidate > bestArea) {
            best = screen;
            bestArea = candidate;
        }
    }
    return best;
}
