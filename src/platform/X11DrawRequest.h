#pragma once

#include <xcb/xcb.h>

// Asks the application of a window to draw it again, painting nothing: an
// Expose event of its whole area for the window and for every viewable
// window within it, as the server sends when they come into view. A clear of
// the window with exposures would have the application draw too, but it
// first wipes what the application drew, and it exposes none of the windows
// within it: a top level wholly covered by a child (xterm, Xt and Motif
// programs, Tk, Java AWT) would draw nothing. Walks at most a few thousand
// windows; queues its requests without flushing them.
void askToDraw(xcb_connection_t* connection, xcb_window_t window);
