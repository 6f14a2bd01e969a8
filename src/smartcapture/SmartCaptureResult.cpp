#include "smartcapture/SmartCaptureResult.h"

#include "document/CaptureDocument.h"
#include "document/ImageBudget.h"
#include "document/LabError.h"

double SmartCaptureResult::sourceScale() const { return original.width() / sourceBounds.standardWidth(); }

std::shared_ptr<CaptureDocument> SmartCaptureResult::makeDocument() const {
    ImageBudget::validate(original.width(), original.height());
    auto document = std::make_shared<CaptureDocument>(original, sourceScale());
    if (crop.width >= 2 && crop.height >= 2) {
        if (crop.toQRectF() == document->cropBounds()) return document;
        if (document->crop(crop.toQRectF())) return document;
    }
    throw LabError(QStringLiteral("Choose a valid crop first."));
}
