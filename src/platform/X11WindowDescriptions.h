#pragma once

#include "platform/ScreenSpace.h"
#include "platform/ShareableContent.h"
#include "platform/X11TopLevels.h"
#include "platform/XcbConnection.h"

#include <QList>

// The top levels as shareable windows, front to back, read from their
// extended window-manager hints; those the query leaves out are skipped.
QList<ShareableWindow> describeWindows(const XcbConnection& connection, const QList<X11TopLevel>& bottomToTop,
                                       const ScreenSpace& space, ContentQuery query);

// Every local process with a connection to the display.
QList<RunningApplication> connectedApplications(const XcbConnection& connection);
