#include "document/PngEncoder.h"

#include "document/ImageBudget.h"
#include "document/LabError.h"

#include <QColorSpace>
#include <QImage>
#include <QThread>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

namespace {

// Speed matters more than the last few percent of size: level 1 with the
// filter chosen per row stays close to slower writers on screen content.
constexpr int compressionLevel = 1;
// Large enough that a band's lost history costs little, small enough that
// the bands of a screen-sized image spread evenly over the cores.
constexpr qsizetype bandBytes = 512 * 1024;

constexpr const char* encoderUnavailable = "Cannot create PNG encoder.";
constexpr const char* encodingFailed = "PNG encoding failed.";

enum Filter : uchar { none = 0, sub = 1, up = 2, paeth = 4 };

void putU32(uchar* out, quint32 value) {
    out[0] = uchar(value >> 24);
    out[1] = uchar(value >> 16);
    out[2] = uchar(value >> 8);
    out[3] = uchar(value);
}

// Appends one chunk: length, type, data, CRC of type and data.
void appendChunk(QByteArray& out, const char* type, QByteArrayView data) {
    uchar header[8];
    putU32(header, quint32(data.size()));
    std::copy(type, type + 4, header + 4);
    out.append(reinterpret_cast<const char*>(header), 8);
    out.append(data);
    uLong crc = crc32(0, header + 4, 4);
    if (!data.isEmpty()) // zlib treats a null buffer as a request for the initial value
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data.data()), size_t(data.size()));
    uchar trailer[4];
    putU32(trailer, quint32(crc));
    out.append(reinterpret_cast<const char*>(trailer), 4);
}

bool isOpaque(const QImage& image, int firstRow, int rowCount) {
    const int width = image.width();
    for (int y = firstRow; y < firstRow + rowCount; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        quint32 alpha = 0xff000000u;
        for (int x = 0; x < width; ++x)
            alpha &= row[x];
        if (alpha != 0xff000000u) return false;
    }
    return true;
}

// One row as PNG samples: R, G, B and, unless opaque, straight A. False when
// memory ran out.
bool convertRow(const QImage& image, int y, bool opaque, uchar* out) {
    const int width = image.width();
    if (opaque) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = uchar(qRed(row[x]));
            out[1] = uchar(qGreen(row[x]));
            out[2] = uchar(qBlue(row[x]));
        }
        return true;
    }
    // Qt's own conversion, one row at a time (too small for it to spread over
    // threads): its rounding when removing alpha depends on the processor, and
    // the samples must be exactly those of Format_ARGB32 on this machine.
    const QImage row(image.constScanLine(y), width, 1, image.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    const QImage rgba = row.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return false;
    std::copy_n(rgba.constBits(), qsizetype(width) * 4, out);
    return true;
}

// Magnitude of a filtered byte read as a signed value; summed over a row, the
// usual cheap estimate of how well that row will compress.
inline uchar cost(uchar filtered) { return std::min(filtered, uchar(-filtered)); }

// The Paeth predictor in a branch-free form the compiler can vectorise.
// 16-bit lanes are wide enough for every intermediate.
inline uchar paethPredict(uchar left, uchar above, uchar upperLeft) {
    const qint16 toAbove = qint16(above - upperLeft);
    const qint16 toLeft = qint16(left - upperLeft);
    const qint16 pa = toAbove < 0 ? qint16(-toAbove) : toAbove;
    const qint16 pb = toLeft < 0 ? qint16(-toLeft) : toLeft;
    const qint16 sum = qint16(toAbove + toLeft);
    const qint16 pc = sum < 0 ? qint16(-sum) : sum;
    const uchar nearer = pb <= pc ? above : upperLeft;
    return pa <= pb && pa <= pc ? left : nearer;
}

// Picks a filter per row and applies it. The rows it returns are led by
// their filter-type byte, so the chosen one goes to deflate as it is.
class RowFilter {
public:
    explicit RowFilter(qsizetype rowBytes) : m_length(rowBytes) {
        constexpr uchar types[] = {sub, up, paeth};
        for (int i = 0; i < 3; ++i) {
            m_rows[i].resize(size_t(rowBytes) + 1);
            m_rows[i][0] = types[i];
        }
    }

    // The filter byte and filtered samples to store for `current` (both rows
    // hold the filter byte first, then the samples).
    const std::vector<uchar>& choose(const std::vector<uchar>& current, const std::vector<uchar>& previous, int bpp) {
        // No row overlaps another; saying so lets the loops vectorise.
        const uchar* __restrict cur = current.data() + 1;
        const uchar* __restrict prev = previous.data() + 1;
        const qsizetype length = m_length;

        // Each filter's cost is estimated on 16 bytes of every 64: a quarter
        // of the work of trying every filter on every byte, for nearly the
        // same choices.
        quint32 costs[4] = {};
        for (qsizetype block = bpp; block + sampleBytes <= length; block += sampleSpacing) {
            for (qsizetype i = block; i < block + sampleBytes; ++i) {
                costs[0] += cost(cur[i]);
                costs[1] += cost(uchar(cur[i] - cur[i - bpp]));
                costs[2] += cost(uchar(cur[i] - prev[i]));
                costs[3] += cost(uchar(cur[i] - paethPredict(cur[i - bpp], prev[i], prev[i - bpp])));
            }
        }
        int best = 0;
        for (int i = 1; i < 4; ++i)
            if (costs[i] < costs[best]) best = i;

        if (best == 0) return current;
        uchar* __restrict out = m_rows[best - 1].data() + 1;
        for (qsizetype i = 0; i < bpp; ++i)
            out[i] = best == 1 ? cur[i] : uchar(cur[i] - prev[i]);
        switch (best) {
        case 1:
            for (qsizetype i = bpp; i < length; ++i)
                out[i] = uchar(cur[i] - cur[i - bpp]);
            break;
        case 2:
            for (qsizetype i = bpp; i < length; ++i)
                out[i] = uchar(cur[i] - prev[i]);
            break;
        default:
            for (qsizetype i = bpp; i < length; ++i)
                out[i] = uchar(cur[i] - paethPredict(cur[i - bpp], prev[i], prev[i - bpp]));
        }
        return m_rows[best - 1];
    }

private:
    static constexpr qsizetype sampleBytes = 16;
    static constexpr qsizetype sampleSpacing = 64;

    qsizetype m_length;
    std::vector<uchar> m_rows[3];
};

// One band of rows, filtered and deflated on its own into an IDAT chunk that
// ends on a byte boundary without a final block, so the bands concatenate
// into a single deflate stream.
struct Band {
    int firstRow = 0;
    int rowCount = 0;
    QByteArray chunk;
    uLong adler = 1;
    qsizetype length = 0;
    const char* failure = nullptr;
};

class Deflater {
public:
    Deflater() { m_ready = deflateInit2(&m_stream, compressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater() {
        if (m_ready) deflateEnd(&m_stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool ready() const { return m_ready; }

    // Compresses `size` bytes onto the end of `out`; flush is Z_NO_FLUSH,
    // Z_SYNC_FLUSH or Z_FINISH.
    bool write(const uchar* data, qsizetype size, int flush, QByteArray& out) {
        m_stream.next_in = const_cast<Bytef*>(data);
        m_stream.avail_in = uInt(size);
        for (;;) {
            if (out.capacity() - out.size() < 64) out.reserve(out.capacity() * 2);
            const qsizetype start = out.size();
            const qsizetype room = out.capacity() - start;
            out.resize(out.capacity());
            m_stream.next_out = reinterpret_cast<Bytef*>(out.data() + start);
            m_stream.avail_out = uInt(room);
            const int status = deflate(&m_stream, flush);
            out.resize(start + room - m_stream.avail_out);
            if (status == Z_STREAM_ERROR) return false;
            // Room left over means deflate has taken all input and flushed.
            if (m_stream.avail_out != 0) return flush != Z_FINISH || status == Z_STREAM_END;
        }
    }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

void encodeBand(const QImage& image, bool opaque, bool last, Band& band) {
    const int bpp = opaque ? 3 : 4;
    const qsizetype rowBytes = qsizetype(image.width()) * bpp;
    Deflater deflater;
    if (!deflater.ready()) {
        band.failure = encoderUnavailable;
        return;
    }
    band.chunk.reserve(64 * 1024);
    band.chunk.resize(8);
    if (band.firstRow == 0) band.chunk.append("\x78\x01", 2); // zlib header: deflate, 32K window, fastest
    const qsizetype dataStart = 8;

    std::vector<uchar> previous(size_t(rowBytes) + 1, 0);
    std::vector<uchar> current(size_t(rowBytes) + 1, none);
    if (band.firstRow > 0 && !convertRow(image, band.firstRow - 1, opaque, previous.data() + 1)) {
        band.failure = encodingFailed;
        return;
    }
    RowFilter filters(rowBytes);
    for (int y = band.firstRow; y < band.firstRow + band.rowCount; ++y) {
        if (!convertRow(image, y, opaque, current.data() + 1)) {
            band.failure = encodingFailed;
            return;
        }
        const std::vector<uchar>& row = filters.choose(current, previous, bpp);
        band.adler = adler32_z(band.adler, row.data(), row.size());
        band.length += qsizetype(row.size());
        const bool end = y + 1 == band.firstRow + band.rowCount;
        const int flush = !end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        if (!deflater.write(row.data(), qsizetype(row.size()), flush, band.chunk)) {
            band.failure = encodingFailed;
            return;
        }
        std::swap(previous, current);
    }

    auto* bytes = reinterpret_cast<uchar*>(band.chunk.data());
    putU32(bytes, quint32(band.chunk.size() - dataStart));
    std::copy_n("IDAT", 4, bytes + 4);
    const uLong crc = crc32_z(0, bytes + 4, size_t(band.chunk.size() - 4));
    uchar trailer[4];
    putU32(trailer, quint32(crc));
    band.chunk.append(reinterpret_cast<const char*>(trailer), 4);
}

// Runs work(0) … work(count - 1) on up to `threads` threads, this one included.
template <typename Work>
void forEachBand(int count, int threads, const Work& work) {
    std::atomic<int> next{0};
    const auto worker = [&] {
        for (int i; (i = next++) < count;)
            work(i);
    };
    std::vector<std::jthread> helpers;
    for (int t = 1; t < std::min(threads, count); ++t)
        helpers.emplace_back(worker);
    worker();
}

QByteArray header(const QImage& image, bool opaque) {
    uchar ihdr[13] = {};
    putU32(ihdr, quint32(image.width()));
    putU32(ihdr + 4, quint32(image.height()));
    ihdr[8] = 8;              // bits per sample
    ihdr[9] = opaque ? 2 : 6; // RGB or RGBA
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, "IHDR", QByteArrayView(ihdr, 13));

    const QColorSpace space = image.colorSpace();
    if (space == QColorSpace::SRgb) {
        appendChunk(out, "sRGB", QByteArrayView("\0", 1)); // perceptual intent
    } else if (space.isValid()) {
        const QByteArray profile = space.iccProfile();
        QByteArray compressed(qsizetype(compressBound(uLong(profile.size()))), Qt::Uninitialized);
        uLongf compressedSize = uLongf(compressed.size());
        if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &compressedSize,
                      reinterpret_cast<const Bytef*>(profile.constData()), uLong(profile.size()),
                      Z_BEST_COMPRESSION) != Z_OK)
            throw LabError(QString::fromLatin1(encodingFailed));
        compressed.resize(qsizetype(compressedSize));
        // Profile name, its terminator and compression method 0 (deflate).
        appendChunk(out, "iCCP", QByteArray("ICC profile\0\0", 13) + compressed);
    }
    return out;
}

} // namespace

QByteArray PngEncoder::encode(const QImage& input, int threadCount) {
    ImageBudget::validate(input.width(), input.height());
    const QImage image = input.format() == QImage::Format_ARGB32_Premultiplied
                             ? input
                             : input.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int threads = threadCount > 0 ? threadCount : QThread::idealThreadCount();

    const qsizetype rowBytes = qsizetype(image.width()) * 4 + 1;
    const int rowsPerBand = int(std::clamp<qsizetype>(bandBytes / rowBytes, 1, image.height()));
    std::vector<Band> bands(size_t((image.height() + rowsPerBand - 1) / rowsPerBand));
    for (size_t i = 0; i < bands.size(); ++i) {
        bands[i].firstRow = int(i) * rowsPerBand;
        bands[i].rowCount = std::min(rowsPerBand, image.height() - bands[i].firstRow);
    }

    std::vector<char> bandOpaque(bands.size());
    forEachBand(int(bands.size()), threads, [&](int i) {
        bandOpaque[size_t(i)] = isOpaque(image, bands[size_t(i)].firstRow, bands[size_t(i)].rowCount);
    });
    const bool opaque = std::all_of(bandOpaque.begin(), bandOpaque.end(), [](char o) { return o != 0; });

    forEachBand(int(bands.size()), threads, [&](int i) {
        Band& band = bands[size_t(i)];
        // An exception must not leave a worker thread; the band reports it.
        try {
            encodeBand(image, opaque, size_t(i) + 1 == bands.size(), band);
        } catch (const std::bad_alloc&) {
            band.failure = encodingFailed;
        }
    });

    QByteArray out = header(image, opaque);
    qsizetype total = out.size() + 12 + 4 + 12;
    uLong adler = 1;
    for (const Band& band : bands) {
        if (band.failure) throw LabError(QString::fromLatin1(band.failure));
        total += band.chunk.size();
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
    }
    out.reserve(total);
    for (const Band& band : bands)
        out.append(band.chunk);
    uchar checksum[4];
    putU32(checksum, quint32(adler));
    appendChunk(out, "IDAT", QByteArrayView(checksum, 4));
    appendChunk(out, "IEND", {});
    return out;
}
