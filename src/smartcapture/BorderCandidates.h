#pragma once

#include "smartcapture/CropCandidate.h"

#include <QImage>
#include <QList>

// Rectangular outlines drawn in dark pixels (panel borders, table frames,
// boxed figures), found from the pixels alone on a copy of the image at
// most 1600 pixels on its longer side. Pure, safe on any thread.
namespace BorderCandidates {

// The outlines as proposals in pixels of image, with ids "border-0", "border-1" …
QList<CropCandidate> find(const QImage& image);

} // namespace BorderCandidates
