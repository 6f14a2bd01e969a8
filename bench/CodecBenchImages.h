#pragma once

#include <QImage>

// Screenshot-like 3840×2160 images for the codec benchmark, drawn the same on
// every run (fixed seeds, fonts that ship with the system).
namespace CodecBenchImages {

// Flat window areas with one line of text repeated, a gradient band and a
// grainy colour field: the first, generated frame.
QImage generatedFrame();

// A working desktop: a wallpaper gradient, a code editor, a document page and
// a file list, with antialiased text in several fonts and sizes, icons,
// controls and soft window shadows.
QImage interfaceDesktop();

// A photograph-like fractal landscape as wallpaper under a dock, a translucent
// panel and a browser window that shows a second photo and a caption.
QImage photoDesktop();

} // namespace CodecBenchImages
