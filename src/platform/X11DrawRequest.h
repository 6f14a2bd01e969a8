#pragma once

#include <xcb/xcb.h>

// Asks the application of a window to draw it again: the window is cleared
// with exposures, which paints its own background, if it has one (a window
// that shows only that has then drawn all it ever will), and has the server
// expose what of it shows; every viewable window within it is sent an Expose
// of its whole area, as the server sends when it comes into view, painting
// nothing there. A clear of the window alone would expose none of the
// windows within it: a top level wholly covered by a child (xterm, Xt and
// Motif programs, Tk, Java AWT) would draw nothing. Walks at most a few
// thousand windows; queues its requests without flushing them.
void askToDraw(xcb_connection_t* connection, xcb_window_t window);
