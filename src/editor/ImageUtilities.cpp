#include "editor/ImageUtilities.h"

#include "document/ImageBudget.h"
#include "document/LabError.h"

#include <QFile>

namespace ImageUtilities {

QImage readLocalImageFile(const QUrl& url) {
    if (!url.isLocalFile()) throw LabError(QStringLiteral("Choose a local image file."));
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) throw LabError(file.errorString());
    // Read in steps, so a file that claims no size (a pipe) or grows while
    // read still stops at the limit.
    constexpr qint64 limit = ImageBudget::maxFileBytes + 1;
    constexpr qint64 step = 1 << 20;
    QByteArray data;
    while (data.size() < limit) {
        const QByteArray chunk = file.read(std::min(step, limit - data.size()));
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError) throw LabError(file.errorString());
            break;
        }
        data.append(chunk);
    }
    return ImageBudget::decodeImage(data);
}

} // namespace ImageUtilities
