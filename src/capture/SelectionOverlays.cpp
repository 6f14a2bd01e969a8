#include "capture/SelectionOverlays.h"

#include "capture/SelectionWindow.h"
#include "document/Geometry.h"
#include "platform/ScreenChanges.h"
#include "platform/ScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>

SelectionOverlays::SelectionOverlays(QObject* parent) : QObject(parent) {
    connect(&ScreenChanges::shared(), &ScreenChanges::changed, this, &SelectionOverlays::screensChanged);
}

void SelectionOverlays::prepare() {
    m_prepared = true;
    m_ready.clear();
    const ScreenSpace space = ScreenSpace::current();
    for (const QScreen* screen : QGuiApplication::screens())
        m_ready.push_back(SelectionWindow::make(space.toModel(QRectF(screen->geometry()))));
}

std::shared_ptr<SelectionWindow> SelectionOverlays::take(const QRectF& frame) {
    for (const auto& window : m_ready) {
        // Held by this list alone: no session has it.
        if (window.use_count() == 1 && sameRect(window->frame(), frame)) return window;
    }
    return SelectionWindow::make(frame);
}

void SelectionOverlays::screensChanged() {
    // Overlays that sessions hold go when those sessions release them.
    m_ready.clear();
    if (!m_prepared || m_remakeQueued) return;
    m_remakeQueued = true;
    // Qt follows the change after its notice; the new overlays take the
    // displays as Qt then knows them.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_remakeQueued = false;
            prepare();
        },
        Qt::QueuedConnection);
}
