#include "document/JpegDecoder.h"

#include "document/ExifOrientation.h"
#include "document/ImageBudget.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QSysInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs FILE declared before it.
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace {

// What the decoder gets a read: a few scans of the smallest kind, which
// cost it a tenth of a second on the largest image the budget allows, while
// the reads cost nothing next to the decoding of the bytes they hand over.
constexpr qsizetype bytesPerRead = 64;

// Qt's ARGB32 pixel in memory.
constexpr J_COLOR_SPACE argb32 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// The decoder's errors end in a jump back to where the call into it began;
// its warnings of damaged data do too.
struct Errors : jpeg_error_mgr {
    std::jmp_buf back;
};

// The data, handed to the decoder bytesPerRead at a time.
struct Source : jpeg_source_mgr {
    const QByteArray* data = nullptr;
    qsizetype at = 0;
    std::stop_token stop;
};

[[noreturn]] void fail(j_common_ptr info) { std::longjmp(static_cast<Errors*>(info->err)->back, 1); }

// Warnings that the entropy-coded data is damaged: a code no table holds,
// a marker before the scan's last block, restart markers out of order.
bool damaged(int code) {
    return code == JWRN_HUFF_BAD_CODE || code == JWRN_ARITH_BAD_CODE || code == JWRN_HIT_MARKER ||
           code == JWRN_MUST_RESYNC;
}

// Trace messages (levels from 0 up) and other warnings (stray bytes between
// segments, a scan that repeats a refinement) are not written anywhere.
void emitMessage(j_common_ptr info, int level) {
    if (level < 0 && damaged(info->err->msg_code)) fail(info);
}

void initSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info) {
    auto* source = static_cast<Source*>(info->src);
    if (source->stop.stop_requested()) fail(reinterpret_cast<j_common_ptr>(info));
    // Data that ends before the decoder is done is damaged.
    if (source->at >= source->data->size()) fail(reinterpret_cast<j_common_ptr>(info));
    const qsizetype count = std::min(bytesPerRead, source->data->size() - source->at);
    source->next_input_byte = reinterpret_cast<const JOCTET*>(source->data->constData() + source->at);
    source->bytes_in_buffer = size_t(count);
    source->at += count;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
    auto* source = static_cast<Source*>(info->src);
    if (count <= 0) return;
    if (size_t(count) <= source->bytes_in_buffer) {
        source->next_input_byte += count;
        source->bytes_in_buffer -= size_t(count);
        return;
    }
    source->at = std::min<qint64>(source->at + count - qint64(source->bytes_in_buffer), source->data->size());
    source->bytes_in_buffer = 0;
}

void termSource(j_decompress_ptr) {}

// A row of inverted CMYK as red, green and blue.
void widenCmyk(const JSAMPLE* in, uchar* out, JDIMENSION width) {
    auto* pixels = reinterpret_cast<QRgb*>(out);
    for (JDIMENSION x = 0; x < width; ++x, in += 4) {
        const int black = in[3];
        pixels[x] = qRgb(in[0] * black / 255, in[1] * black / 255, in[2] * black / 255);
    }
}

} // namespace

struct JpegDecoder::State {
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (created) jpeg_destroy_decompress(&info);
    }

    jpeg_decompress_struct info{};
    Errors errors{};
    Source source;
    bool created = false;
    quint16 orientation = 1;
    QByteArray profile;
};

namespace {

// Each call into the decoder that may fail sets where its errors jump back
// to, with no object of ours in its frame to be skipped. False when it
// failed.

bool readHeader(jpeg_decompress_struct& info, Source& source, bool& created) {
    if (setjmp(static_cast<Errors*>(info.err)->back)) return false;
    // Which clears all but the error manager.
    jpeg_create_decompress(&info);
    created = true;
    info.src = &source;
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xffff);
    return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

// The colour profile, which libjpeg allocates with malloc.
bool readProfile(jpeg_decompress_struct& info, JOCTET*& profile, unsigned& length) {
    if (setjmp(static_cast<Errors*>(info.err)->back)) return false;
    return jpeg_read_icc_profile(&info, &profile, &length);
}

bool decodeInto(jpeg_decompress_struct& info, uchar* bits, qsizetype bytesPerLine) {
    if (setjmp(static_cast<Errors*>(info.err)->back)) return false;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : argb32;
    jpeg_start_decompress(&info);
    JSAMPARRAY row =
        cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width * 4, 1)
             : nullptr;
    while (info.output_scanline < info.output_height) {
        uchar* line = bits + qsizetype(info.output_scanline) * bytesPerLine;
        if (cmyk) {
            jpeg_read_scanlines(&info, row, 1);
            widenCmyk(row[0], line, info.output_width);
        } else {
            JSAMPROW rows[1] = {line};
            jpeg_read_scanlines(&info, rows, 1);
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

// The orientation of the first EXIF segment kept.
quint16 orientationOf(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6 || std::memcmp(marker->data, "Exif\0\0", 6) != 0)
            continue;
        return ExifOrientation::of(QByteArray::fromRawData(reinterpret_cast<const char*>(marker->data) + 6,
                                                           qsizetype(marker->data_length) - 6));
    }
    return 1;
}

} // namespace

JpegDecoder::JpegDecoder(const QByteArray& data, std::stop_token stop) : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    state.info.err = jpeg_std_error(&state.errors);
    state.errors.error_exit = fail;
    state.errors.emit_message = emitMessage;
    state.source.data = &data;
    state.source.stop = std::move(stop);
    state.source.init_source = initSource;
    state.source.fill_input_buffer = fillInput;
    state.source.skip_input_data = skipInput;
    state.source.resync_to_restart = jpeg_resync_to_restart;
    state.source.term_source = termSource;
    if (!readHeader(state.info, state.source, state.created))
        throw ImageBudget::NotSupported(ImageBudget::NotSupported::Reason::noImage);
    state.orientation = orientationOf(state.info);
    JOCTET* profile = nullptr;
    unsigned length = 0;
    if (readProfile(state.info, profile, length)) state.profile = QByteArray(reinterpret_cast<char*>(profile), length);
    std::free(profile);
}

JpegDecoder::~JpegDecoder() = default;

QSize JpegDecoder::size() const { return {int(m_state->info.image_width), int(m_state->info.image_height)}; }

QImage JpegDecoder::read() {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || !decodeInto(m_state->info, image.bits(), image.bytesPerLine()))
        throw ImageBudget::notDecoded();
    if (!m_state->profile.isEmpty()) {
        if (const QColorSpace space = QColorSpace::fromIccProfile(m_state->profile); space.isValid())
            image.setColorSpace(space);
    }
    return ExifOrientation::upright(std::move(image), m_state->orientation);
}
