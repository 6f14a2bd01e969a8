// Feeds arbitrary bytes to image import: any input must end in an image or a
// LabError, never a crash, a sanitizer report or a huge allocation.

#include "document/ImageBudget.h"
#include "document/LabError.h"

#include <QCoreApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The application object lets Qt find its image format plugins.
    static QCoreApplication application(*argc, *argv);
    // Decoder warnings on every corrupt input would drown the fuzzer's output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const QImage image =
            ImageBudget::decodeImage(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
        if (image.isNull()) __builtin_trap();
    } catch (const LabError&) {
    }
    return 0;
}
