#include "platform/ScreenAccess.h"

#include "document/LabError.h"
#include "platform/CaptureProvider.h"
#include "platform/ScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>

namespace ScreenAccess {

bool displaysReadable(const CaptureProvider& provider) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) return false;
    const ScreenSpace space = ScreenSpace::current();
    for (const QScreen* screen : screens) {
        // The point at the display's centre, placed as a display capture places it.
        const QRectF frame = space.toModel(QRectF(screen->geometry()));
        const QRectF pixel(frame.center() - QPointF(0.5, 0.5), QSizeF(1, 1));
        try {
            if (provider.captureArea(pixel).isNull()) return false;
        } catch (const LabError&) {
            // The reason is the server's refusal, which is the answer.
            return false;
        }
    }
    return true;
}

} // namespace ScreenAccess
