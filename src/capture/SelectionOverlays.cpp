#include "capture/SelectionOverlays.h"

#include "capture/SelectionView.h"
#include "capture/SelectionWindow.h"
#include "document/Geometry.h"
#include "platform/ScreenChanges.h"
#include "platform/ScreenSpace.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QScreen>

namespace {

// Qt allocates a window's buffer at its first paint and writes all of it
// then; doing both now, with the view's own drawing, keeps that off the way
// to the first frame. Nothing reaches the screen until the window is shown.
void fillBuffer(SelectionWindow& window) {
    QBackingStore* store = window.backingStore();
    if (!store) return;
    store->resize(window.size());
    store->beginPaint(QRegion(window.rect()));
    SelectionView(QImage(), window.size()).render(store->paintDevice());
    store->endPaint();
}

} // namespace

SelectionOverlays::SelectionOverlays(QObject* parent) : QObject(parent) {
    connect(&ScreenChanges::shared(), &ScreenChanges::changed, this, &SelectionOverlays::screensChanged);
}

void SelectionOverlays::prepare() {
    m_prepared = true;
    m_ready.clear();
    const ScreenSpace space = ScreenSpace::current();
    for (const QScreen* screen : QGuiApplication::screens()) {
        auto window = SelectionWindow::make(space.toModel(QRectF(screen->geometry())));
        fillBuffer(*window);
        m_ready.push_back(std::move(window));
    }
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
