#include "document/PngEncoder.h"

#include "document/ImageBudget.h"
#include "document/LabError.h"
#include "document/PngEncoderDeflate.h"

#include <QColorSpace>
#include <QImage>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// On screenshots libdeflate's fastest level still comes out smaller than
// zlib's default level with libpng's filters, in about half the time of its
// level 4, which was 7-10 % smaller again: the time is the clipboard's wait.
constexpr int compressionLevel = 1;
// zlib header: deflate with a 32 KB window, a fast level.
constexpr char zlibHeader[] = "\x78\x5e";
// Large enough that a band's lost history costs little, small enough that
// the bands of a screen-sized image spread evenly over the cores.
constexpr qsizetype bandBytes = 512 * 1024;

constexpr const char* encoderUnavailable = "Cannot create PNG encoder.";
constexpr const char* encodingFailed = "PNG encoding failed.";

enum Filter { none, sub, up, average, paeth };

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

inline uchar averagePredict(uchar left, uchar above) { return uchar((left + above) >> 1); }

inline uchar absoluteDifference(uchar a, uchar b) { return uchar(std::max(a, b) - std::min(a, b)); }

// The Paeth predictor in byte arithmetic only, so that the compiler runs it
// on whole vectors of bytes. The distance of the estimate left + above -
// upperLeft to upperLeft is the sum of the other two distances when above and
// left lie on the same side of upperLeft and their difference otherwise; it
// saturates at 255, which is never nearer than either of them.
inline uchar paethPredict(uchar left, uchar above, uchar upperLeft) {
    const uchar toLeft = absoluteDifference(above, upperLeft);
    const uchar toAbove = absoluteDifference(left, upperLeft);
    const uchar sum = uchar(toLeft + toAbove);
    const uchar saturated = sum < toLeft ? uchar(255) : sum;
    const uchar toUpperLeft =
        (above >= upperLeft) == (left >= upperLeft) ? saturated : absoluteDifference(toLeft, toAbove);
    const uchar nearer = toAbove <= toUpperLeft ? above : upperLeft;
    return toLeft <= toAbove && toLeft <= toUpperLeft ? left : nearer;
}

// Writes the row `cur`, below `prev`, filtered into `out`: the filter-type byte, then `length`
// filtered samples. The filter is the one whose output has the smallest sum
// of magnitudes, estimated on 16 bytes of every 64: a quarter of the work of
// trying every filter on every byte, for nearly the same choices.
template <int bpp>
void filterRow(const uchar* __restrict cur, const uchar* __restrict prev, qsizetype length, uchar* __restrict out) {
    constexpr qsizetype sampleBytes = 16;
    constexpr qsizetype sampleSpacing = 64;
    quint32 costs[5] = {};
    for (qsizetype block = bpp; block + sampleBytes <= length; block += sampleSpacing) {
        // 16-bit sums within a block let the loop run on whole vectors.
        quint16 blockCosts[5] = {};
        for (qsizetype i = block; i < block + sampleBytes; ++i) {
            blockCosts[none] += cost(cur[i]);
            blockCosts[sub] += cost(uchar(cur[i] - cur[i - bpp]));
            blockCosts[up] += cost(uchar(cur[i] - prev[i]));
            blockCosts[average] += cost(uchar(cur[i] - averagePredict(cur[i - bpp], prev[i])));
            blockCosts[paeth] += cost(uchar(cur[i] - paethPredict(cur[i - bpp], prev[i], prev[i - bpp])));
        }
        for (int filter = none; filter <= paeth; ++filter)
            costs[filter] += blockCosts[filter];
    }
    int best = none;
    for (int filter = sub; filter <= paeth; ++filter)
        if (costs[filter] < costs[best]) best = filter;

    *out++ = uchar(best);
    // The first pixel has nothing to its left: Sub and Paeth then predict as
    // None and Up, Average from half the sample above.
    for (qsizetype i = 0; i < bpp; ++i)
        out[i] = best == none || best == sub ? cur[i]
                 : best == average           ? uchar(cur[i] - (prev[i] >> 1))
                                             : uchar(cur[i] - prev[i]);
    switch (best) {
    case none:
        std::copy(cur + bpp, cur + length, out + bpp);
        break;
    case sub:
        for (qsizetype i = bpp; i < length; ++i)
            out[i] = uchar(cur[i] - cur[i - bpp]);
        break;
    case up:
        for (qsizetype i = bpp; i < length; ++i)
            out[i] = uchar(cur[i] - prev[i]);
        break;
    case average:
        for (qsizetype i = bpp; i < length; ++i)
            out[i] = uchar(cur[i] - averagePredict(cur[i - bpp], prev[i]));
        break;
    default:
        for (qsizetype i = bpp; i < length; ++i)
            out[i] = uchar(cur[i] - paethPredict(cur[i - bpp], prev[i], prev[i - bpp]));
    }
}

// One band of rows, filtered and deflated on its own into an IDAT chunk whose
// deflate data another band's may follow, so that the bands concatenate into
// a single zlib stream. The chunk lies in its encoder's workspace.
struct Band {
    int firstRow = 0;
    int rowCount = 0;
    const QByteArray* chunks = nullptr;
    qsizetype chunkStart = 0;
    qsizetype chunkSize = 0;
    quint32 adler = 1;
    qsizetype length = 0;
    const char* failure = nullptr;
};

struct FreeCompressor {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// What one thread needs to encode bands: its compressor and buffers, and the
// chunks of the bands it encoded, which the encode joins once every band is
// done; about a megabyte in all, plus the chunks' share of the PNG.
struct Workspace {
    std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor{libdeflate_alloc_compressor(compressionLevel)};
    std::vector<uchar> previous;
    std::vector<uchar> current;
    std::vector<uchar> filtered;
    // Kept from one encode to the next with its capacity: on the virtual
    // machines this runs on, the first write of each new page costs some
    // 25 µs, which made a new buffer per band cost more than the copying.
    QByteArray chunks;
};

// The idle workspaces, kept for the next encode: at most one for each thread
// that has encoded at the same time. Memory an encode took and gave back
// stayed with the allocator of the thread that took it, and the next encode's
// threads took more: each capture left a few megabytes behind.
class Workspaces {
public:
    static std::unique_ptr<Workspace> take() {
        std::lock_guard lock(mutex);
        if (idle.empty()) return std::make_unique<Workspace>();
        std::unique_ptr<Workspace> workspace = std::move(idle.back());
        idle.pop_back();
        return workspace;
    }
    static void giveBack(std::unique_ptr<Workspace> workspace) {
        std::lock_guard lock(mutex);
        idle.push_back(std::move(workspace));
    }

private:
    static inline std::mutex mutex;
    static inline std::vector<std::unique_ptr<Workspace>> idle;
};

// The PNGs of the last encodes, kept so that the next one can be written into
// a buffer nobody holds any more. A new buffer costs twice on the virtual
// machines this runs on: some 10 µs for the first write of each page here,
// and again in the kernel when the clipboard hands the PNG to the X server,
// together 20 ms and more for a screen-sized PNG. The clipboard keeps the last
// PNG until the next capture replaces it, so two are kept.
class OutputBuffers {
public:
    // A buffer of `size` bytes that no one else holds.
    static QByteArray take(qsizetype size) {
        QByteArray buffer;
        {
            std::lock_guard lock(mutex);
            const auto free =
                std::find_if(kept.begin(), kept.end(), [](const QByteArray& png) { return png.isDetached(); });
            if (free != kept.end()) {
                buffer = std::move(*free);
                kept.erase(free);
            }
        }
        buffer.resize(size); // keeps the capacity it has
        return buffer;
    }
    static void keep(const QByteArray& png) {
        std::lock_guard lock(mutex);
        kept.push_back(png);
        if (kept.size() > keptCount) kept.erase(kept.begin());
    }

private:
    static constexpr size_t keptCount = 2;
    static inline std::mutex mutex;
    static inline std::vector<QByteArray> kept;
};

// The workspaces of one encode, held until its bands are joined.
class EncodeWorkspaces {
public:
    // Each with room for chunkBytes of chunks.
    EncodeWorkspaces(int count, qsizetype chunkBytes) {
        for (int i = 0; i < count; ++i) {
            m_held.push_back(Workspaces::take());
            QByteArray& chunks = m_held.back()->chunks;
            chunks.resize(0); // keeps the capacity
            // Taken at once and written only as far as the chunks reach: grown
            // band by band, the first encode copied each buffer into new
            // memory several times, a quarter of that encode's new pages.
            try {
                chunks.reserve(chunkBytes);
            } catch (const std::bad_alloc&) {
                // Then the chunks grow as they come, and fail there if they must.
            }
        }
    }
    ~EncodeWorkspaces() {
        for (std::unique_ptr<Workspace>& workspace : m_held)
            Workspaces::giveBack(std::move(workspace));
    }
    EncodeWorkspaces(const EncodeWorkspaces&) = delete;
    EncodeWorkspaces& operator=(const EncodeWorkspaces&) = delete;

    // The next workspace not yet handed to a thread.
    Workspace& next() { return *m_held[size_t(m_handed++)]; }

private:
    std::vector<std::unique_ptr<Workspace>> m_held;
    std::atomic<int> m_handed{0};
};

// Encodes bands on one thread into its workspace.
class BandEncoder {
public:
    BandEncoder(const QImage& image, bool opaque, Workspace& workspace)
        : m_image(image), m_bpp(opaque ? 3 : 4), m_rowBytes(qsizetype(image.width()) * m_bpp), m_workspace(workspace) {}

    void encode(Band& band, bool last) {
        Workspace& w = m_workspace;
        if (!w.compressor) {
            band.failure = encoderUnavailable;
            return;
        }
        if (!filter(band)) {
            band.failure = encodingFailed;
            return;
        }
        band.length = qsizetype(w.filtered.size());
        band.adler = libdeflate_adler32(1, w.filtered.data(), w.filtered.size());

        // Chunk length and type, the zlib header before the first band's
        // data, then the data, deflated in place, and the CRC.
        QByteArray& chunks = w.chunks;
        const qsizetype chunkStart = chunks.size();
        const qsizetype start = chunkStart + (band.firstRow == 0 ? 10 : 8);
        const size_t bound = libdeflate_deflate_compress_bound(w.compressor.get(), w.filtered.size());
        chunks.resize(start + qsizetype(bound));
        const size_t written = libdeflate_deflate_compress(w.compressor.get(), w.filtered.data(), w.filtered.size(),
                                                           chunks.data() + start, bound);
        chunks.resize(start + qsizetype(written));
        if (written == 0 || (!last && !PngEncoderDeflate::letAnotherFollow(chunks, start))) {
            chunks.resize(chunkStart);
            band.failure = encodingFailed;
            return;
        }

        auto* bytes = reinterpret_cast<uchar*>(chunks.data() + chunkStart);
        const qsizetype size = chunks.size() - chunkStart;
        putU32(bytes, quint32(size - 8));
        std::copy_n("IDAT", 4, bytes + 4);
        if (band.firstRow == 0) std::copy_n(zlibHeader, 2, bytes + 8);
        uchar trailer[4];
        putU32(trailer, libdeflate_crc32(0, bytes + 4, size_t(size - 4)));
        chunks.append(reinterpret_cast<const char*>(trailer), 4);
        band.chunks = &chunks;
        band.chunkStart = chunkStart;
        band.chunkSize = size + 4;
    }

private:
    // Fills the workspace's filtered buffer with the band's rows, each led
    // by its filter type.
    bool filter(const Band& band) {
        Workspace& w = m_workspace;
        const qsizetype stride = m_rowBytes + 1;
        w.filtered.resize(size_t(stride * band.rowCount));
        w.previous.assign(size_t(m_rowBytes), 0);
        w.current.resize(size_t(m_rowBytes));
        const bool opaque = m_bpp == 3;
        if (band.firstRow > 0 && !convertRow(m_image, band.firstRow - 1, opaque, w.previous.data())) return false;
        for (int row = 0; row < band.rowCount; ++row) {
            if (!convertRow(m_image, band.firstRow + row, opaque, w.current.data())) return false;
            uchar* out = w.filtered.data() + row * stride;
            if (opaque)
                filterRow<3>(w.current.data(), w.previous.data(), m_rowBytes, out);
            else
                filterRow<4>(w.current.data(), w.previous.data(), m_rowBytes, out);
            std::swap(w.previous, w.current);
        }
        return true;
    }

    const QImage& m_image;
    int m_bpp;
    qsizetype m_rowBytes;
    Workspace& m_workspace;
};

// The threads that help with an encode's bands, kept from one encode to the
// next however long the application waits between captures: starting and
// ending seven threads cost 1-2 ms on the virtual machines this runs on, and
// an encode makes three passes over its bands.
QThreadPool& bandThreads() {
    struct KeptThreads : QThreadPool {
        KeptThreads() { setExpiryTimeout(-1); }
    };
    static KeptThreads pool;
    return pool;
}

// Runs work(0) … work(count - 1) on up to `threads` threads, this one
// included; each thread first makes its own `work` with makeWork(). Helpers
// are taken only when free, so this thread never waits for one to start.
template <typename MakeWork>
void forEachBand(int count, int threads, const MakeWork& makeWork) {
    std::atomic<int> next{0};
    const auto worker = [&] {
        auto work = makeWork();
        for (int i; (i = next++) < count;)
            work(i);
    };
    QSemaphore finished;
    int started = 0;
    for (int t = 1; t < std::min(threads, count); ++t)
        if (bandThreads().tryStart([&] {
                worker();
                finished.release();
            }))
            ++started;
    worker();
    finished.acquire(started);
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
    forEachBand(int(bands.size()), threads, [&] {
        return [&](int i) {
            bandOpaque[size_t(i)] = isOpaque(image, bands[size_t(i)].firstRow, bands[size_t(i)].rowCount);
        };
    });
    const bool opaque = std::all_of(bandOpaque.begin(), bandOpaque.end(), [](char o) { return o != 0; });

    const int encoders = std::min(threads, int(bands.size()));
    // An even share of the bands at their largest, each with its chunk's
    // length, type, CRC, the zlib header and the block that lets another follow.
    const qsizetype bandsEach = (qsizetype(bands.size()) + encoders - 1) / encoders;
    const qsizetype largestChunk =
        qsizetype(libdeflate_deflate_compress_bound(nullptr, size_t(rowBytes * rowsPerBand))) + 32;
    EncodeWorkspaces workspaces(encoders, bandsEach * largestChunk);
    forEachBand(int(bands.size()), encoders, [&] {
        return [&, encoder = BandEncoder(image, opaque, workspaces.next())](int i) mutable {
            Band& band = bands[size_t(i)];
            // An exception must not leave a worker thread; the band reports it.
            try {
                encoder.encode(band, size_t(i) + 1 == bands.size());
            } catch (const std::bad_alloc&) {
                band.failure = encodingFailed;
            }
        };
    });

    const QByteArray head = header(image, opaque);
    std::vector<qsizetype> offsets(bands.size());
    qsizetype total = head.size();
    uLong adler = 1;
    for (size_t i = 0; i < bands.size(); ++i) {
        if (bands[i].failure) throw LabError(QString::fromLatin1(bands[i].failure));
        offsets[i] = total;
        total += bands[i].chunkSize;
        adler = adler32_combine(adler, bands[i].adler, z_off_t(bands[i].length));
    }
    // The trailing IDAT with the checksum, and IEND.
    QByteArray tail;
    uchar checksum[4];
    putU32(checksum, quint32(adler));
    appendChunk(tail, "IDAT", QByteArrayView(checksum, 4));
    appendChunk(tail, "IEND", {});

    // Written on every thread, not one after the other.
    QByteArray out = OutputBuffers::take(total + tail.size());
    char* const bytes = out.data();
    std::copy_n(head.constData(), head.size(), bytes);
    forEachBand(int(bands.size()), threads, [&] {
        return [&](int i) {
            const Band& band = bands[size_t(i)];
            std::copy_n(band.chunks->constData() + band.chunkStart, band.chunkSize, bytes + offsets[size_t(i)]);
        };
    });
    std::copy_n(tail.constData(), tail.size(), bytes + total);
    OutputBuffers::keep(out);
    return out;
}
