#pragma once

#include <QImage>
#include <QUrl>

#include <stop_token>

// Image helpers of the editor's commands that touch no application state.
namespace ImageUtilities {

// Reads a local image file (a symbolic link is followed) of at most
// ImageBudget::maxFileBytes, decoded by ImageBudget::decodeImage. Throws
// LabError: "Choose a local image file." for a URL that is not a local file;
// the decoder's size sentence for a larger file; "The image could not be
// decoded." for anything that is not a regular file (a FIFO or device is
// refused before anything is read, so nothing waits) and for a file within
// the limit that holds no image; a sentence naming the file when it cannot
// be opened or read; and the decoder's other errors.
// Blocking; runs on any thread.
QImage readLocalImageFile(const QUrl& url);
// Its two halves: the file's bytes, and their image, decoded until stop is
// requested.
QByteArray readLocalImageData(const QUrl& url);
QImage decodeFileImage(const QByteArray& data, std::stop_token stop = {});

} // namespace ImageUtilities
