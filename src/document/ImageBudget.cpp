#include "document/ImageBudget.h"

#include "document/LabError.h"

void ImageBudget::validate(qint64 width, qint64 height) {
    // Dividing instead of multiplying keeps huge sizes from overflowing.
    if (width >= 1 && height >= 1 && width <= maxPixels / height) return;
    throw LabError(
        QStringLiteral("This image is too large. Vantrel currently supports images up to 32 million pixels."));
}
