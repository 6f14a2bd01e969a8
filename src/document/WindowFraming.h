#pragma once

class QImage;

// Single-window captures are delivered on a transparent canvas with a margin
// and a soft drop shadow.
struct WindowFraming {
    // The window image centred on a canvas with ⌈48·s⌉ transparent pixels on
    // every side (s = scale, at least 1; not a number counts as 1), over a
    // black shadow of alpha 0.28 that is 8·s pixels lower and blurred by 24·s.
    // Format_ARGB32_Premultiplied, in the window's colour space or sRGB.
    // Throws LabError when the padded size breaks the budget or the canvas
    // cannot be made.
    static QImage frame(const QImage& image, double scale);
};
