// Feeds arbitrary bytes to image import: any input must end in an image or a
// LabError, never a crash, a sanitizer report or a huge allocation.

#include "document/ImageBudget.h"
#include "document/LabError.h"

#include <QCoreApplication>
#include <QImage>

#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

// Decoding may allocate one image of the budget's largest size at once, and
// nothing larger. The hook holds every run of the target to that, whatever
// flags it is given; the trap makes libFuzzer keep the input as a crash.
void refuseOverBudget(const volatile void*, std::size_t size) {
    if (size <= std::size_t(ImageBudget::decodeAllocationMiB) << 20) return;
    std::fprintf(stderr, "decode_image_fuzz: an allocation of %zu bytes is over the image budget\n", size);
    __builtin_trap();
}

// The sanitizers install a malloc hook only with a free hook beside it.
void ignoreFree(const volatile void*) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    __sanitizer_install_malloc_and_free_hooks(refuseOverBudget, ignoreFree);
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
