#include "platform/ScreenAccess.h"

#include "document/LabError.h"
#include "platform/CaptureProvider.h"
#include "platform/ScreenSpace.h"

namespace ScreenAccess {

bool displaysReadable(const CaptureProvider& provider) {
    const ScreenSpace space = ScreenSpace::current();
    if (space.displays().isEmpty()) return false;
    for (const LaidOutDisplay& display : space.displays()) {
        try {
            const QRectF pixel = space.fromPixels(QRect(display.pixels.topLeft(), QSize(1, 1)));
            if (provider.captureArea(pixel).isNull()) return false;
        } catch (const LabError&) {
            // The reason is the server's refusal, which is the answer.
            return false;
        }
    }
    return true;
}

} // namespace ScreenAccess
