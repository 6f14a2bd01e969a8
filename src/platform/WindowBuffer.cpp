#include "platform/WindowBuffer.h"

#include "platform/MemoryPages.h"

#include <QBackingStore>
#include <QImage>

void WindowBuffer::make(QBackingStore* store, QSize size) {
    if (!store) return;
    store->resize(size);
    // The X11 buffer is an image over memory this process maps.
    if (const auto* image = dynamic_cast<const QImage*>(store->paintDevice()))
        MemoryPages::makePresent(image->constBits(), std::size_t(image->sizeInBytes()));
}

void WindowBuffer::release(QBackingStore* store) {
    // An empty size would leave the platform's buffer as it is.
    if (store) store->resize(QSize(1, 1));
}
