#pragma once

class QImage;

// The check groups of the colour tool and the image commands around it,
// each given the base test image.
namespace SelfTests {

void checkColourSampling(const QImage& image);
void checkColourHover(const QImage& image);

} // namespace SelfTests
