#include "smartcapture/SmartCaptureResult.h"

#include "document/CaptureDocument.h"
#include "document/ImageBudget.h"
#include "document/LabError.h"

#include <cmath>

double SmartCaptureResult::sourceScale() const {
    // Bounds without width would give an infinite scale: the image's own pixels then.
    const double width = sourceBounds.standardWidth();
    return width > 0 && std::isfinite(width) ? original.width() / width : 1;
}

std::shared_ptr<CaptureDocument> SmartCaptureResult::makeDocument() const {
    ImageBudget::validate(original.width(), original.height());
    auto document = std::make_shared<CaptureDocument>(original, sourceScale());
    if (crop.width >= 2 && crop.height >= 2) {
        if (crop.toQRectF() == document->cropBounds()) return document;
        if (document->crop(crop.toQRectF())) return document;
    }
    throw LabError(QStringLiteral("Choose a valid crop first."));
}
