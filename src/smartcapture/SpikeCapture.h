#pragma once

#include "smartcapture/WindowSource.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>

class CaptureProvider;
class QThreadPool;
class ScreenSpace;

// The windows Smart Capture may freeze and the freezing itself: one
// window's own pixels, read through Composite from the window's pixmap, so
// windows above it never show. space turns the provider's points into Qt's
// global coordinates. The provider's work runs on workers, a pool held by
// the provider's owner that goes before the provider does.
namespace SpikeCapture {

// The windows that may be inspected, front to back: on screen, ordinary
// (normal or dialog, not override-redirect), larger than 100 × 80 points,
// of a running process that may be inspected and is not the one
// application excluded by name. Never fails; an unreadable list is empty.
QList<WindowSource> windows(const CaptureProvider& provider, const ScreenSpace& space);

// The window's image in its display's pixels, once the window is found
// again with its number and owner, where source says and within 32 million
// pixels. A window that its application has not drawn since it was mapped,
// which may show what lay beneath it until then, is read once it has,
// within 2 s of the start (the first read included), else refused. Throws SpikeError with the sentence to show, or
// passes on the provider's error. Each listing and reading runs on one of workers.
QCoro::Task<QImage> capture(const CaptureProvider& provider, QThreadPool& workers, ScreenSpace space,
                            WindowSource source);

// Throws LabError "The window moved during capture…" unless the window is
// still on screen, with its number and owner, where source says: looked for
// among every window on screen, whatever the filters of windows() drop.
QCoro::Task<> checkUnmoved(const CaptureProvider& provider, QThreadPool& workers, ScreenSpace space,
                           WindowSource source);

} // namespace SpikeCapture
