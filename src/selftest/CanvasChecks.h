#pragma once

class QImage;

// The check groups of the editor's annotations and canvas, each given the
// base test image.
namespace SelfTests {

void checkArrowsAndCropHistory(const QImage& image);
void checkTextAnnotations(const QImage& image);
void checkTextResizeAndCursors(const QImage& image);
void checkMarkup(const QImage& image);
void checkCounters(const QImage& image);
void checkShapesAndSpotlight(const QImage& image);
void checkShiftConstraints(const QImage& image);

} // namespace SelfTests
