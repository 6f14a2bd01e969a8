#pragma once

#include "Programs.h"
#include "capture/AreaSelectionSession.h"

#include <QImage>
#include <QPoint>
#include <QStringList>

#include <optional>
#include <vector>

// Sessions over the X server's real displays, driven with XTest.
namespace RealDisplays {

// The colour of the synthetic snapshot at pixel (x, y): a pattern in which
// every neighbourhood differs, so a crop from the wrong place shows.
QColor patternAt(int x, int y);

// One surface per screen, in the application's screen order, each showing
// the pattern at the screen's pixel size.
std::vector<AreaSelectionSession::Surface> surfaces();

using TestSupport::xdotool;

// The root window's pixel at an X position (top-left origin, y down).
QColor rootPixel(QPoint position);

// Records what a session reports and how many overlays have been drawn.
struct Outcome {
    int calls = 0;
    int draws = 0;
    std::optional<AreaSelectionSession::Selection> last;
};

// A session over the surfaces (surfaces() when none are given) reporting
// into outcome, with its overlays from the pool when one is given.
std::unique_ptr<AreaSelectionSession> sessionInto(Outcome& outcome, SelectionOverlays* overlays = nullptr,
                                                  std::vector<AreaSelectionSession::Surface> over = surfaces());

// Presents the session with the pointer at an X position and waits until
// every overlay has been drawn; false when that did not happen.
bool presentAndWaitForDrawing(AreaSelectionSession& session, Outcome& outcome, QPoint pointer);

} // namespace RealDisplays
