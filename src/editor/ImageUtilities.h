#pragma once

#include <QImage>
#include <QUrl>

// Image helpers of the editor's commands that touch no application state.
namespace ImageUtilities {

// Reads a local image file: at most ImageBudget::maxFileBytes + 1 bytes (one
// more than the decoder accepts, so it can tell an oversized file), decoded
// by ImageBudget::decodeImage. Throws LabError "Choose a local image file."
// for a URL that is not a local file, LabError with the file system's
// description when the file cannot be read, and the decoder's errors.
// Blocking; runs on any thread.
QImage readLocalImageFile(const QUrl& url);

} // namespace ImageUtilities
