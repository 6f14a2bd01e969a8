#pragma once

class QImage;

namespace SelfTests {

// The first checks of every run: one arrow on a document over the base test
// image, exported, cropped and undone, and the two rectangle conversions.
void checkBaseDocument(const QImage& image);

} // namespace SelfTests
