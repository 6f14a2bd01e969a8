#include "editor/ImageUtilities.h"

#include "document/ImageBudget.h"
#include "document/LabError.h"
#include "platform/PrivateFiles.h"

#include <QFileInfo>

#include <cerrno>
#include <system_error>

namespace ImageUtilities {

namespace {

// What the user reads when the file could not be read.
LabError readFailure(const std::system_error& error, const QString& path) {
    const QString name = QFileInfo(path).fileName();
    switch (error.code().value()) {
    // A FIFO, device, socket or folder: nothing that holds an image.
    case EINVAL:
        return ImageBudget::notDecoded();
    case EFBIG:
        return ImageBudget::NotSupported(ImageBudget::NotSupported::Reason::tooLarge);
    case ENOENT:
    case ENOTDIR:
        return LabError(QStringLiteral("The file “%1” no longer exists.").arg(name));
    case EACCES:
    case EPERM:
        return LabError(QStringLiteral("You do not have permission to open “%1”.").arg(name));
    default:
        return LabError(QStringLiteral("The file “%1” could not be read.").arg(name));
    }
}

} // namespace

QByteArray readLocalImageData(const QUrl& url) {
    if (!url.isLocalFile()) throw LabError(QStringLiteral("Choose a local image file."));
    const QString path = url.toLocalFile();
    try {
        // Refuses a FIFO or device before reading, so nothing waits on a writer.
        return PrivateFiles::readRegularFile(path, ImageBudget::maxFileBytes, PrivateFiles::Links::follow);
    } catch (const std::system_error& error) {
        throw readFailure(error, path);
    }
}

QImage decodeFileImage(const QByteArray& data, std::stop_token stop) {
    try {
        return ImageBudget::decodeImage(data, std::move(stop));
    } catch (const ImageBudget::NotSupported& refusal) {
        // Within the size limit, data without a readable image is a file
        // that does not decode, not one that is too large.
        if (refusal.reason() == ImageBudget::NotSupported::Reason::noImage) throw ImageBudget::notDecoded();
        throw;
    }
}

QImage readLocalImageFile(const QUrl& url) { return decodeFileImage(readLocalImageData(url)); }

} // namespace ImageUtilities
