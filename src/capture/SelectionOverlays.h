#pragma once

#include <QObject>
#include <QRectF>

#include <memory>
#include <vector>

class SelectionWindow;

// Overlay windows made ahead of the area selections: one per display, reused
// by every session over that display, so that presenting only maps a window
// that exists. They hold no drawing buffer until they show (see
// SelectionWindow). They are made again when the displays change. Main
// thread.
class SelectionOverlays : public QObject {
public:
    explicit SelectionOverlays(QObject* parent = nullptr);

    // Makes the overlays of the current displays. Called once at launch;
    // from then on a display change makes them again.
    void prepare();

    // An overlay covering frame (global screen points) with no content: the
    // ready one of that display when no session holds it, else a new one
    // that goes when released. Sessions hand it back closed and empty.
    std::shared_ptr<SelectionWindow> take(const QRectF& frame);

    // The ready overlays, in Qt's screen order.
    const std::vector<std::shared_ptr<SelectionWindow>>& ready() const { return m_ready; }

private:
    void screensChanged();

    std::vector<std::shared_ptr<SelectionWindow>> m_ready;
    bool m_prepared = false;
    bool m_remakeQueued = false;
};
