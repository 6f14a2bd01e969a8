#include "document/ExifOrientation.h"
#include "document/ImageBudget.h"
#include "document/LabError.h"
#include "document/PngEncoder.h"

#include "BmpFixtures.h"
#include "GifFixtures.h"
#include "JpegFixtures.h"
#include "PngFixtures.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

const QString notSupported = QStringLiteral("This is not a supported image within Vantrel's 128 MiB size limit.");
const QString tooLarge =
    QStringLiteral("This image is too large. Vantrel currently supports images up to 32 million pixels.");
const QString notDecoded = QStringLiteral("The image could not be decoded.");
const QString metadataTooLarge = QStringLiteral("The image's embedded metadata is too large to open.");

QByteArray encoded(const QImage& image, const char* format, int quality = 95) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality));
    return data;
}

// Four flat quadrants, red, green, blue and white clockwise from the top left,
// so a turn or mirror shows even after JPEG compression.
QImage quadrants(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::blue);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::white);
    return image;
}

QString errorOf(const QByteArray& data) {
    try {
        ImageBudget::decodeImage(data);
    } catch (const LabError& error) {
        return error.message();
    }
    return QStringLiteral("(decoded)");
}

QByteArray bigEndian32(quint32 value) {
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

// A PNG whose header declares the given size and whose pixel data is only
// the start of a zlib stream: enough for the size check, nothing to decode.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
    const QByteArray ihdr = bigEndian32(width) + bigEndian32(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngFixtures::chunk("IHDR", ihdr) +
           PngFixtures::chunk("IDAT", "\x78\x01") + PngFixtures::chunk("IEND", {});
}

QByteArray littleEndian16(quint16 value) {
    QByteArray out(2, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

QByteArray littleEndian32(quint32 value) {
    QByteArray out(4, '\0');
    qToLittleEndian(value, out.data());
    return out;
}

// An uncompressed RGB TIFF holding one page per image, in order; Qt writes
// only single pages.
QByteArray multiPageTiff(const QList<QImage>& pages) {
    QByteArray tiff = QByteArray("II*\0", 4) + littleEndian32(8);
    for (qsizetype index = 0; index < pages.size(); ++index) {
        const QImage rgb = pages[index].convertToFormat(QImage::Format_RGB888);
        constexpr quint32 entries = 9;
        const quint32 ifd = quint32(tiff.size());
        const quint32 bitsPerSample = ifd + 2 + entries * 12 + 4;
        const quint32 pixels = bitsPerSample + 6;
        const quint32 pixelBytes = quint32(rgb.width() * rgb.height() * 3);
        const quint32 next = index + 1 < pages.size() ? pixels + pixelBytes : 0;
        const auto entry = [](quint16 tag, quint16 type, quint32 count, quint32 value) {
            return littleEndian16(tag) + littleEndian16(type) + littleEndian32(count) + littleEndian32(value);
        };
        constexpr quint16 shortType = 3, longType = 4;
        tiff += littleEndian16(entries);
        tiff += entry(256, longType, 1, quint32(rgb.width()));
        tiff += entry(257, longType, 1, quint32(rgb.height()));
        tiff += entry(258, shortType, 3, bitsPerSample);
        tiff += entry(259, shortType, 1, 1); // no compression
        tiff += entry(262, shortType, 1, 2); // RGB
        tiff += entry(273, longType, 1, pixels);
        tiff += entry(277, shortType, 1, 3);
        tiff += entry(278, longType, 1, quint32(rgb.height()));
        tiff += entry(279, longType, 1, pixelBytes);
        tiff += littleEndian32(next);
        tiff += littleEndian16(8) + littleEndian16(8) + littleEndian16(8);
        for (int y = 0; y < rgb.height(); ++y)
            tiff.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    }
    return tiff;
}

// A GIF of one white pixel (white and black in its colour table) that
// declares width × height, screen and image alike: Qt cannot write GIF.
QByteArray gif(quint16 width, quint16 height) {
    const QByteArray size =
        QByteArray(1, char(width & 0xff)) + char(width >> 8) + char(height & 0xff) + char(height >> 8);
    return "GIF89a" + size + QByteArray("\x80\x00\x00\xff\xff\xff\x00\x00\x00", 9) +
           QByteArray("\x2c\x00\x00\x00\x00", 5) + size + QByteArray("\x00\x02\x02\x44\x01\x00\x3b", 7);
}

QByteArray progressiveJpeg(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    return data;
}

struct FormatRow {
    const char* name;
    std::function<QByteArray()> data;
    QImage firstImage;
};

class DecodeImageFormat : public testing::TestWithParam<FormatRow> {};

// Lossless files of the formats the image plugins add; only the first image
// of a file counts.
TEST_P(DecodeImageFormat, ReadsTheFirstImageExactly) {
    const QImage decoded = ImageBudget::decodeImage(GetParam().data());
    EXPECT_EQ(decoded.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(decoded, GetParam().firstImage);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeImageFormat,
    testing::Values(FormatRow{"tiff_first_of_two_pages",
                              [] {
                                  return multiPageTiff({quadrants(40, 30), TestSupport::solidImage(20, 50, Qt::black)});
                              },
                              quadrants(40, 30)},
                    FormatRow{"tiff_single_page", [] { return encoded(quadrants(33, 21), "TIFF"); }, quadrants(33, 21)},
                    // Quality 100 is the WebP writer's lossless mode.
                    FormatRow{"webp_lossless", [] { return encoded(quadrants(40, 30), "WEBP", 100); },
                              quadrants(40, 30)}),
    TestSupport::RowName());

// A whole GIF is read, also one whose trailer is missing after its image.
TEST(DecodeImage, ReadsAWholeGif) {
    for (const QByteArray& data : {gif(1, 1), gif(1, 1).chopped(1)}) {
        const QImage decoded = ImageBudget::decodeImage(data);
        EXPECT_EQ(decoded.size(), QSize(1, 1));
        EXPECT_TRUE(TestSupport::near(TestSupport::pixel(decoded, 0, 0), Qt::white, 0))
            << TestSupport::pixel(decoded, 0, 0).name().toStdString();
    }
}

// An image of 16 colours in a noisy pattern; at 200 × 150 enough codes for
// the table of a GIF's encoder to fill up and start again several times.
QImage noisyIndexed(int width = 200, int height = 150) {
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 16; ++i)
        colours.append(qRgb(i * 16, 255 - i * 16, (i * 97) % 256));
    image.setColorTable(colours);
    quint32 noise = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            noise = noise * 1'103'515'245u + 12'345u;
            image.scanLine(y)[x] = uchar((x / 4 + y / 3 + (noise >> 29)) % 16);
        }
    }
    return image;
}

// A 32 × 24 image of the fourth of 16 colours: its codes name the table's
// next entry again and again.
QImage flatIndexed() {
    QImage image = noisyIndexed(32, 24);
    image.fill(3);
    return image;
}

// Small enough for Qt's reader to take in one read, so that it shows what
// it decoded of a damaged image rather than failing.
QImage smallNoisyIndexed() { return noisyIndexed(32, 24); }

struct GifCodesRow {
    const char* name;
    bool interlaced;
    // How many of the stored pixels the codes stand for before the end code
    // (all of them when -1).
    qint64 coded;
    // How many stored pixels are coded again after the end code.
    qint64 codedAfterEnd = 0;
    bool opens;
    std::function<QImage()> image = [] { return noisyIndexed(); };
    GifFixtures::Coding coding = {};
};

class DecodeImageGifCodes : public testing::TestWithParam<GifCodesRow> {};

constexpr qint64 noisyPixels = 200 * 150;

// Qt's reader showed the pixels that a GIF's codes end before as blank rows,
// in a file whose blocks are whole, and blank or wrong ones from a code its
// table does not hold; what follows the end code it never reads.
TEST_P(DecodeImageGifCodes, OpensOnlyAnImageCodedToItsLastPixel) {
    const GifCodesRow& row = GetParam();
    const QImage indexed = row.image();
    const QByteArray stored = GifFixtures::stored(indexed, row.interlaced);
    const QByteArray data = GifFixtures::gif(indexed, 4, row.interlaced,
                                             GifFixtures::codes(4, row.coded < 0 ? stored : stored.left(row.coded),
                                                                stored.left(row.codedAfterEnd), row.coding));
    const QImage whole = indexed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!row.opens) {
        EXPECT_NE(QImage::fromData(data, "gif").convertToFormat(QImage::Format_ARGB32_Premultiplied), whole)
            << "Qt's reader shows the image whole";
        EXPECT_EQ(errorOf(data), notDecoded);
        return;
    }
    EXPECT_EQ(ImageBudget::decodeImage(data), whole);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeImageGifCodes,
    testing::Values(GifCodesRow{"codes_ending_after_a_quarter", false, noisyPixels / 4, 0, false},
                    GifCodesRow{"codes_ending_one_pixel_short", false, noisyPixels - 1, 0, false},
                    GifCodesRow{"codes_ending_at_the_last_pixel", false, noisyPixels, 0, true},
                    // Three more data blocks of codes after the end code.
                    GifCodesRow{"codes_and_blocks_after_the_end_code", false, noisyPixels, 1500, true},
                    GifCodesRow{"interlaced_codes_ending_after_a_quarter", true, noisyPixels / 4, 0, false},
                    GifCodesRow{"interlaced_codes_ending_at_the_last_pixel", true, noisyPixels, 0, true},
                    GifCodesRow{"codes_naming_the_next_entry", false, -1, 0, true, flatIndexed},
                    GifCodesRow{"codes_going_on_over_a_full_table", false, -1, 0, true, [] { return noisyIndexed(); },
                                GifFixtures::Coding{.clearWhenFull = false}},
                    GifCodesRow{"code_one_past_the_next_entry", false, -1, 0, false, smallNoisyIndexed,
                                GifFixtures::Coding{.replaced = 100, .beyondNext = 1}},
                    GifCodesRow{"code_far_past_the_next_entry", false, -1, 0, false, smallNoisyIndexed,
                                GifFixtures::Coding{.replaced = 100, .beyondNext = 10}},
                    GifCodesRow{"code_past_the_next_entry_near_the_end", false, -1, 0, false, smallNoisyIndexed,
                                GifFixtures::Coding{.replaced = 300, .beyondNext = 3}},
                    GifCodesRow{"first_code_after_the_clear_no_literal", false, -1, 0, false, smallNoisyIndexed,
                                GifFixtures::Coding{.replaced = 0, .beyondNext = 0}},
                    GifCodesRow{"interlaced_code_past_the_next_entry", true, -1, 0, false, smallNoisyIndexed,
                                GifFixtures::Coding{.replaced = 100, .beyondNext = 1}}),
    TestSupport::RowName());

// 37 × 23 pixels of `colours` colours in a noisy pattern, for BMPs of 1, 4
// and 8 bits; odd so that rows need padding.
QImage bmpIndexed(int colours) {
    QImage image = noisyIndexed(37, 23);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.scanLine(y)[x] = uchar(image.scanLine(y)[x] % colours);
    }
    image.setColorCount(colours);
    return image;
}

// 37 × 23 pixels in quadrants of colours that 16-bit BMPs hold exactly as
// Qt's reader widens them (5 bits of red and blue, 6 of green, times 8 and 4).
QImage bmpQuadrants() {
    QImage image(37, 23, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 18, 11, QColor(248, 0, 0));
    painter.fillRect(18, 0, 19, 11, QColor(0, 252, 0));
    painter.fillRect(18, 11, 19, 12, QColor(0, 0, 248));
    painter.fillRect(0, 11, 18, 12, QColor(248, 252, 248));
    return image;
}

// Bytes cut off a BMP's end.
constexpr qsizetype halfThePixels = -1;

struct BmpRow {
    const char* name;
    int bits;
    BmpFixtures::Coding coding;
    bool topDown;
    // How many bytes are cut off its end, or halfThePixels.
    qsizetype cut;
    bool opens;
};

class DecodeImageBmp : public testing::TestWithParam<BmpRow> {};

// Qt's reader showed the rows a BMP ends before as black.
TEST_P(DecodeImageBmp, OpensOnlyABmpWithItsLastRow) {
    const BmpRow& row = GetParam();
    const QImage source = row.bits <= 8 ? bmpIndexed(1 << row.bits) : bmpQuadrants();
    QByteArray data = BmpFixtures::bmp(source, row.bits, row.coding, row.topDown);
    const qsizetype start = BmpFixtures::pixelsStart(data);
    data.chop(row.cut == halfThePixels ? (data.size() - start) / 2 : row.cut);
    const QImage whole = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!row.opens) {
        EXPECT_NE(QImage::fromData(data, "bmp").convertToFormat(QImage::Format_ARGB32_Premultiplied), whole)
            << "Qt's reader shows the image whole";
        EXPECT_EQ(errorOf(data), notDecoded);
        return;
    }
    EXPECT_EQ(ImageBudget::decodeImage(data), whole);
}

using BmpCoding = BmpFixtures::Coding;

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeImageBmp,
    testing::Values(BmpRow{"bits_1", 1, BmpCoding::plain, false, 0, true},
                    BmpRow{"bits_4", 4, BmpCoding::plain, false, 0, true},
                    BmpRow{"bits_8", 8, BmpCoding::plain, false, 0, true},
                    BmpRow{"bits_16_fields", 16, BmpCoding::bitFields, false, 0, true},
                    BmpRow{"bits_24", 24, BmpCoding::plain, false, 0, true},
                    BmpRow{"bits_32", 32, BmpCoding::plain, false, 0, true},
                    // Qt's reader reports its height as negative.
                    BmpRow{"bits_24_top_down", 24, BmpCoding::plain, true, 0, true},
                    BmpRow{"run_length_8", 8, BmpCoding::runLength, false, 0, true},
                    BmpRow{"run_length_4", 4, BmpCoding::runLength, false, 0, true},
                    // The decoder reads rows of 1 and 8 bits into the image as they are.
                    BmpRow{"bits_1_without_its_last_padding", 1, BmpCoding::plain, false, 3, true},
                    BmpRow{"bits_8_without_its_last_padding", 8, BmpCoding::plain, false, 3, true},
                    // It takes a lone escape byte as the end of the bitmap.
                    BmpRow{"run_length_8_without_its_last_byte", 8, BmpCoding::runLength, false, 1, true},
                    BmpRow{"bits_1_without_its_top_row", 1, BmpCoding::plain, false, 8, false},
                    BmpRow{"bits_4_cut_by_one_byte", 4, BmpCoding::plain, false, 1, false},
                    BmpRow{"bits_8_cut_at_half", 8, BmpCoding::plain, false, halfThePixels, false},
                    BmpRow{"bits_16_fields_cut_by_one_byte", 16, BmpCoding::bitFields, false, 1, false},
                    BmpRow{"bits_24_cut_at_half", 24, BmpCoding::plain, false, halfThePixels, false},
                    BmpRow{"bits_24_cut_by_one_byte", 24, BmpCoding::plain, false, 1, false},
                    BmpRow{"bits_32_cut_at_half", 32, BmpCoding::plain, false, halfThePixels, false},
                    BmpRow{"bits_24_top_down_cut_at_half", 24, BmpCoding::plain, true, halfThePixels, false},
                    BmpRow{"run_length_8_cut_at_half", 8, BmpCoding::runLength, false, halfThePixels, false},
                    BmpRow{"run_length_4_cut_at_half", 4, BmpCoding::runLength, false, halfThePixels, false}),
    TestSupport::RowName());

TEST(DecodeImage, ReadsAPngWithItsPixelsAndColourSpace) {
    QImage source = quadrants(30, 20);
    source.setColorSpace(QColorSpace::DisplayP3);
    const QImage decoded = ImageBudget::decodeImage(encoded(source, "PNG"));
    EXPECT_EQ(decoded.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(decoded.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(decoded, source);
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 statusBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// How far the resident set rose above its size before work while it ran.
// Allocations over glibc's largest mmap threshold (32 MiB) take fresh pages,
// which the high-water mark sees once they are touched.
qint64 peakGrowth(const std::function<void()>& work) {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    EXPECT_TRUE(clear.open(QIODevice::WriteOnly));
    EXPECT_EQ(clear.write("5"), 1) << "resets the high-water mark";
    clear.close();
    const qint64 before = statusBytes("VmRSS");
    EXPECT_GT(before, 0);
    work();
    return statusBytes("VmHWM") - before;
}

// The decoded pixels are converted where they lie: decoding never holds two
// copies of the image at once.
TEST(DecodeImage, HoldsOneCopyOfThePixels) {
    QImage source = TestSupport::solidImage(4096, 2304, QColor(40, 90, 200, 128));
    const QByteArray png = PngEncoder::encode(source);
    const qint64 imageBytes = source.sizeInBytes();
    source = QImage();

    QImage decoded;
    const qint64 growth = peakGrowth([&] { decoded = ImageBudget::decodeImage(png); });
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(decoded, 100, 100), QColor(40, 90, 200, 128), 1));
    EXPECT_GT(growth, imageBytes * 9 / 10);
    EXPECT_LT(growth, imageBytes * 3 / 2);
}

// The start of a chunk that declares length bytes, of which only the given
// ones follow: what is left of a file cut short, or a hostile one.
QByteArray declaring(const char* type, quint32 length, const QByteArray& present) {
    return bigEndian32(length) + QByteArray(type, 4) + present;
}

// The signature and the header chunk of a 1 × 1 8-bit RGBA PNG.
QByteArray onePixelHeader() {
    return QByteArray("\x89PNG\r\n\x1a\n", 8) +
           PngFixtures::chunk("IHDR", bigEndian32(1) + bigEndian32(1) + QByteArray("\x08\x06\0\0\0", 5));
}

// A GIF whose header declares a logical screen of the given size, with one
// frame at its top left of which only the first pixel is coded.
QByteArray gif(quint16 screenWidth, quint16 screenHeight, quint16 frameWidth, quint16 frameHeight) {
    return QByteArray("GIF89a") + littleEndian16(screenWidth) + littleEndian16(screenHeight) +
           QByteArray("\x80\0\0"
                      "\0\0\0\xff\xff\xff"
                      "\x21\xf9\x04\x01\0\0\0\0"
                      "\x2c\0\0\0\0",
                      22) +
           littleEndian16(frameWidth) + littleEndian16(frameHeight) + QByteArray("\0\x02\x02\x44\x01\0\x3b", 7);
}

struct HostileRow {
    const char* name;
    std::function<QByteArray()> data;
    QString message;
};

class DecodeImageHostile : public testing::TestWithParam<HostileRow> {};

// A few bytes must not make the decoder allocate what a header or a chunk
// declares (up to 4 GiB) before it finds the file ends or the image over the
// budget: such a file is refused first, and costs no memory to speak of.
TEST_P(DecodeImageHostile, FailsWithoutAllocating) {
    QString message;
    const qint64 growth = peakGrowth([&] { message = errorOf(GetParam().data()); });
    EXPECT_EQ(message, GetParam().message);
    EXPECT_LT(growth, 32 * 1024 * 1024);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeImageHostile,
    testing::Values(
        // 58 bytes that cost 2 GiB and seconds before this was checked.
        HostileRow{"text_declaring_2_gib",
                   [] { return onePixelHeader() + declaring("tEXt", 0x7fff'ffff, "Comment\0hello, world"); },
                   notDecoded},
        HostileRow{"text_declaring_4_gib",
                   [] { return onePixelHeader() + declaring("tEXt", 0xffff'ffff, "Comment\0hello, world"); },
                   notDecoded},
        HostileRow{
            "compressed_text_declaring_2_gib",
            [] { return onePixelHeader() + declaring("zTXt", 0x7fff'ffff, QByteArray("Comment\0\0\x78\x9c", 11)); },
            notDecoded},
        HostileRow{
            "international_text_declaring_2_gib",
            [] { return onePixelHeader() + declaring("iTXt", 0x7fff'ffff, QByteArray("Title\0\0\0en\0\0hi", 14)); },
            notDecoded},
        HostileRow{"colour_profile_declaring_2_gib",
                   [] { return onePixelHeader() + declaring("iCCP", 0x7fff'ffff, QByteArray("sRGB\0\0\x78\x9c", 8)); },
                   notDecoded},
        HostileRow{"unknown_chunk_declaring_2_gib",
                   [] { return onePixelHeader() + declaring("vaNt", 0x7fff'ffff, QByteArray(16, 'x')); }, notDecoded},
        HostileRow{"pixel_data_declaring_2_gib",
                   [] { return onePixelHeader() + declaring("IDAT", 0x7fff'ffff, QByteArray("\x78\x9c\x63", 3)); },
                   notDecoded},
        // The whole image is there; only the text after it is cut.
        HostileRow{"text_after_the_pixels_one_byte_short",
                   [] {
                       const QByteArray png = encoded(quadrants(8, 8), "PNG");
                       const QByteArray text("Comment\0hello, world", 20);
                       return png.left(png.size() - 12) + declaring("tEXt", quint32(text.size() + 1), text + "CRC!");
                   },
                   notDecoded},
        // 69 bytes declaring a size whose row bytes overflow 64 bits when
        // multiplied out.
        HostileRow{"dimensions_of_ffffffff",
                   [] {
                       return QByteArray("\x89PNG\r\n\x1a\n", 8) +
                              PngFixtures::chunk("IHDR", bigEndian32(0xffff'ffff) + bigEndian32(0xffff'ffff) +
                                                             QByteArray("\x10\x06\0\0\0", 5)) +
                              PngFixtures::chunk("IDAT", QByteArray::fromHex("789c63608002000009000100")) +
                              PngFixtures::chunk("IEND", {});
                   },
                   notSupported},
        // The reader reports the 1 × 1 frame; the decoder paints it onto the
        // logical screen.
        HostileRow{"gif_screen_over_the_pixel_budget", [] { return gif(7900, 7900, 1, 1); }, tooLarge},
        // A side of 0 is the frame's.
        HostileRow{"gif_screen_of_no_width_over_the_pixel_budget", [] { return gif(0, 60'000, 1000, 1000); },
                   tooLarge}),
    TestSupport::RowName());

TEST(DecodeImage, RefusesOneByteOverTheLimitWhateverItHolds) {
    QByteArray data = encoded(quadrants(8, 8), "PNG");
    data.resize(ImageBudget::maxFileBytes + 1, '\0');
    EXPECT_EQ(errorOf(data), notSupported);
}

TEST(DecodeImage, AcceptsExactlyTheLimit) {
    // Bytes after the end of a PNG are ignored by its decoder.
    QByteArray data = encoded(quadrants(8, 8), "PNG");
    data.resize(ImageBudget::maxFileBytes, '\0');
    EXPECT_EQ(ImageBudget::decodeImage(data).size(), QSize(8, 8));
}

std::optional<ImageBudget::NotSupported::Reason> refusalOf(const QByteArray& data) {
    try {
        ImageBudget::decodeImage(data);
    } catch (const ImageBudget::NotSupported& refusal) {
        return refusal.reason();
    }
    return std::nullopt;
}

// Both refusals read alike; callers tell them apart by the reason.
TEST(DecodeImage, SaysWhetherItRefusedTheSizeOrTheContent) {
    QByteArray over = encoded(quadrants(8, 8), "PNG");
    over.resize(ImageBudget::maxFileBytes + 1, '\0');
    EXPECT_EQ(refusalOf(over), ImageBudget::NotSupported::Reason::tooLarge);
    EXPECT_EQ(refusalOf("Meeting notes: bring the screenshots.\n"), ImageBudget::NotSupported::Reason::noImage);
}

TEST(ExifOrientation, TagsTheJpegRightAfterItsStartMarker) {
    const QByteArray stored = encoded(quadrants(40, 30), "JPEG");
    const QByteArray segment = QByteArray::fromHex("ffe10022"         // APP1, 34 bytes with its length
                                                   "457869660000"     // "Exif", two zeros
                                                   "4d4d002a00000008" // big-endian TIFF, directory at 8
                                                   "0001"             // one entry
                                                   "0112000300000001" // Orientation, SHORT, one value
                                                   "00060000"         // 6
                                                   "00000000");       // no next directory
    EXPECT_EQ(ExifOrientation::tagged(stored, 6), stored.left(2) + segment + stored.mid(2));
    EXPECT_EQ(ExifOrientation::tagged("not a jpeg", 6), QByteArray("not a jpeg"));
}

TEST(DecodeImage, JpegOrientationTurnsTheImageUpright) {
    const QByteArray stored = encoded(quadrants(400, 300), "JPEG");

    const QImage asStored = ImageBudget::decodeImage(ExifOrientation::tagged(stored, 1));
    ASSERT_EQ(asStored.size(), QSize(400, 300));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(asStored, 10, 10), Qt::red, 8));

    // 6: the stored picture is shown turned a quarter clockwise, so its
    // top-left (red) quadrant ends up top right and its top-right (green)
    // one bottom right.
    const QImage upright = ImageBudget::decodeImage(ExifOrientation::tagged(stored, 6));
    ASSERT_EQ(upright.size(), QSize(300, 400));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(upright, 290, 10), Qt::red, 8));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(upright, 290, 390), Qt::green, 8));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(upright, 10, 390), Qt::blue, 8));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(upright, 10, 10), Qt::white, 8));
}

// A 12 × 9 PNG with the chunk right after its header.
QByteArray pngWithChunk(const char* type, const QByteArray& data) {
    const QByteArray png = encoded(quadrants(12, 9), "PNG");
    constexpr qsizetype afterHeader = 8 + 25;
    return png.left(afterHeader) + PngFixtures::chunk(type, data) + png.mid(afterHeader);
}

// A big-endian EXIF block of `bytes` bytes with no entries.
QByteArray exif(int bytes) { return QByteArray("MM\0*\0\0\0\x08\0\0", 10).leftJustified(bytes, '\0'); }

// A colour profile chunk's data whose profile inflates to `bytes` zeros.
QByteArray profileInflatingTo(int bytes) {
    return QByteArray("Big\0\0", 5) + qCompress(QByteArray(bytes, '\0')).mid(4);
}

struct MetadataRow {
    const char* name;
    std::function<QByteArray()> data;
    // The sentence of the refusal, or "(decoded)".
    QString outcome;
};

class DecodeImageMetadata : public testing::TestWithParam<MetadataRow> {};

// What a file carries besides its pixels and the decoder keeps is bounded
// as a PNG's text is: 16 MiB in all. A refused file costs no memory to
// speak of: the decoder never read its metadata.
TEST_P(DecodeImageMetadata, RefusesMoreThanTheBudget) {
    const QByteArray data = GetParam().data();
    QString outcome;
    const qint64 growth = peakGrowth([&] { outcome = errorOf(data); });
    EXPECT_EQ(outcome, GetParam().outcome);
    if (outcome == metadataTooLarge) EXPECT_LT(growth, 32 * 1024 * 1024);
}

// Bytes that are no marker, which the JPEG decoder skips with a warning
// before the next marker: a stray byte, stuffed data and fill.
const QByteArray strayBytes("\x00\xff\x00\xff", 4);

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeImageMetadata,
    testing::Values(
        MetadataRow{"jpeg_with_105_mb_of_comments", [] { return JpegFixtures::withSegments(0xfe, 1600, 65'533); },
                    metadataTooLarge},
        MetadataRow{"jpeg_with_exif_segments_past_16_mib", [] { return JpegFixtures::withSegments(0xe1, 300, 60'000); },
                    metadataTooLarge},
        MetadataRow{"jpeg_with_comments_within_16_mib", [] { return JpegFixtures::withSegments(0xfe, 200, 60'000); },
                    QStringLiteral("(decoded)")},
        MetadataRow{"jpeg_with_modest_exif",
                    [] { return ExifOrientation::tagged(JpegFixtures::withSegments(0xfe, 2, 100), 1); },
                    QStringLiteral("(decoded)")},
        MetadataRow{"jpeg_with_105_mb_of_comments_behind_a_stray_byte",
                    [] {
                        return JpegFixtures::withInserted('\0' + JpegFixtures::segments(0xfe, 1600, 65'533),
                                                          JpegFixtures::Place::afterJfifSegment);
                    },
                    metadataTooLarge},
        MetadataRow{"jpeg_with_exif_past_16_mib_behind_a_stray_byte",
                    [] {
                        return JpegFixtures::withInserted('\0' + JpegFixtures::segments(0xe1, 300, 60'000),
                                                          JpegFixtures::Place::afterJfifSegment);
                    },
                    metadataTooLarge},
        MetadataRow{"jpeg_with_105_mb_of_comments_behind_a_stray_byte_after_its_start",
                    [] {
                        return JpegFixtures::withInserted('\0' + JpegFixtures::segments(0xfe, 1600, 65'533),
                                                          JpegFixtures::Place::afterStartMarker);
                    },
                    metadataTooLarge},
        MetadataRow{"jpeg_with_stray_bytes_between_comments_past_16_mib",
                    [] {
                        return JpegFixtures::withInserted(
                            (strayBytes + JpegFixtures::segments(0xfe, 1, 65'533)).repeated(300),
                            JpegFixtures::Place::afterJfifSegment);
                    },
                    metadataTooLarge},
        MetadataRow{"jpeg_with_comments_within_16_mib_behind_a_stray_byte",
                    [] {
                        return JpegFixtures::withInserted('\0' + JpegFixtures::segments(0xfe, 200, 60'000),
                                                          JpegFixtures::Place::afterJfifSegment);
                    },
                    QStringLiteral("(decoded)")},
        MetadataRow{
            "jpeg_with_a_stray_byte_after_its_start",
            [] { return JpegFixtures::withInserted(QByteArray(1, '\0'), JpegFixtures::Place::afterStartMarker); },
            QStringLiteral("(decoded)")},
        MetadataRow{"png_with_exif_past_16_mib", [] { return pngWithChunk("eXIf", exif(17 * 1024 * 1024)); },
                    metadataTooLarge},
        MetadataRow{"png_with_profile_inflating_past_16_mib",
                    [] { return pngWithChunk("iCCP", profileInflatingTo(17 * 1024 * 1024)); }, metadataTooLarge},
        MetadataRow{"png_with_modest_exif", [] { return pngWithChunk("eXIf", exif(4096)); },
                    QStringLiteral("(decoded)")}),
    TestSupport::RowName());

struct WholeJpegRow {
    const char* name;
    std::function<QByteArray()> data;
};

class DecodeImageWholeJpeg : public testing::TestWithParam<WholeJpegRow> {};

// What follows a JPEG's end marker is never read, and the decoder skips
// bytes that are no marker between its segments.
TEST_P(DecodeImageWholeJpeg, OpensWithAllItsPixels) {
    const QImage decoded = ImageBudget::decodeImage(GetParam().data());
    ASSERT_EQ(decoded.size(), QSize(1200, 900));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(decoded, 10, 10), Qt::red, 8));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(decoded, 1190, 10), Qt::green, 8));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(decoded, 1190, 890), Qt::blue, 8));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(decoded, 10, 890), Qt::white, 8));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeImageWholeJpeg,
    testing::Values(WholeJpegRow{"baseline", [] { return encoded(quadrants(1200, 900), "JPEG"); }},
                    WholeJpegRow{"progressive", [] { return progressiveJpeg(quadrants(1200, 900)); }},
                    WholeJpegRow{"baseline_with_trailing_bytes",
                                 [] { return encoded(quadrants(1200, 900), "JPEG") + QByteArray(4096, '\0'); }},
                    WholeJpegRow{"progressive_with_trailing_bytes",
                                 [] {
                                     const QByteArray jpeg = progressiveJpeg(quadrants(1200, 900));
                                     return jpeg + jpeg.left(jpeg.size() / 2);
                                 }},
                    WholeJpegRow{"with_stray_bytes_before_a_comment",
                                 [] {
                                     const QByteArray jpeg = encoded(quadrants(1200, 900), "JPEG");
                                     const qsizetype afterJfif = 4 + qFromBigEndian<quint16>(jpeg.constData() + 4);
                                     return jpeg.left(afterJfif) + QByteArray("\x00\xff\x00\xff\xff\xfe\0\x05hi!", 11) +
                                            jpeg.mid(afterJfif);
                                 }}),
    TestSupport::RowName());

// What Qt's reader made of a JPEG, turned upright.
QImage asQtReads(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QByteArray grayJpeg() { return encoded(quadrants(120, 90).convertToFormat(QImage::Format_Grayscale8), "JPEG"); }

QByteArray displayP3Jpeg() {
    QImage image = quadrants(120, 90);
    image.setColorSpace(QColorSpace::DisplayP3);
    return encoded(image, "JPEG");
}

struct JpegAsQtRow {
    const char* name;
    std::function<QByteArray()> data;
};

class DecodeImageJpegAsQt : public testing::TestWithParam<JpegAsQtRow> {};

// A whole JPEG opens with the pixels, colour space and orientation Qt's
// reader gives it: the same decoder, asked for the same output.
TEST_P(DecodeImageJpegAsQt, OpensAsQtsReaderReadsIt) {
    const QByteArray data = GetParam().data();
    const QImage expected = asQtReads(data);
    ASSERT_FALSE(expected.isNull());
    const QImage decoded = ImageBudget::decodeImage(data);
    EXPECT_EQ(decoded.colorSpace(), expected.colorSpace());
    EXPECT_EQ(decoded, expected);
}

JpegAsQtRow orientedRow(const char* name, quint16 orientation) {
    return {name, [orientation] { return ExifOrientation::tagged(encoded(quadrants(40, 30), "JPEG"), orientation); }};
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeImageJpegAsQt,
    testing::Values(JpegAsQtRow{"textured", [] { return JpegFixtures::textured(600, 400, false); }},
                    JpegAsQtRow{"textured_progressive", [] { return JpegFixtures::textured(600, 400, true); }},
                    JpegAsQtRow{"gray", grayJpeg}, JpegAsQtRow{"display_p3_profile", displayP3Jpeg},
                    JpegAsQtRow{"cmyk", [] { return JpegFixtures::cmyk(120, 90); }}, orientedRow("orientation_1", 1),
                    orientedRow("orientation_2", 2), orientedRow("orientation_3", 3), orientedRow("orientation_4", 4),
                    orientedRow("orientation_5", 5), orientedRow("orientation_6", 6), orientedRow("orientation_7", 7),
                    orientedRow("orientation_8", 8), orientedRow("orientation_out_of_range", 9)),
    TestSupport::RowName());

struct DamagedJpegRow {
    const char* name;
    std::function<QByteArray()> data;
};

class DecodeImageDamagedJpeg : public testing::TestWithParam<DamagedJpegRow> {};

// Qt's reader showed the blocks its decoder could not decode as flat grey,
// as a whole image; the decoder's report of damaged data refuses it.
TEST_P(DecodeImageDamagedJpeg, IsRefusedAsNotDecoded) {
    const QByteArray data = GetParam().data();
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(QImage::fromData(data, "jpeg").size(), QSize(1200, 900)) << "Qt's reader refuses it itself";
    EXPECT_EQ(errorOf(data), notDecoded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeImageDamagedJpeg,
    testing::Values(
        DamagedJpegRow{"bad_huffman_code",
                       [] { return JpegFixtures::withDamagedScan(JpegFixtures::textured(1200, 900, false), 57); }},
        DamagedJpegRow{"progressive_bad_huffman_code",
                       [] { return JpegFixtures::withDamagedScan(JpegFixtures::textured(1200, 900, true), 57); }},
        DamagedJpegRow{"scan_ending_at_the_end_marker_early",
                       [] { return JpegFixtures::withScanEndingEarly(JpegFixtures::textured(1200, 900, false)); }},
        DamagedJpegRow{"progressive_scan_ending_at_the_end_marker_early",
                       [] { return JpegFixtures::withScanEndingEarly(JpegFixtures::textured(1200, 900, true)); }}),
    TestSupport::RowName());

// Qt's reader would keep a JPEG's comments as texts of the image, for as
// long as it lives; the document keeps no text.
TEST(DecodeImage, KeepsNoCommentOfAJpeg) {
    const QByteArray jpeg = JpegFixtures::withSegments(0xfe, 2, 1000);
    ASSERT_TRUE(QImage::fromData(jpeg).text().contains(QString(1000, u'm')));
    const QImage decoded = ImageBudget::decodeImage(jpeg);
    EXPECT_EQ(decoded.size(), QSize(12, 9));
    EXPECT_EQ(decoded.textKeys(), QStringList());
}

struct BadInputRow {
    const char* name;
    std::function<QByteArray()> data;
    QString message;
};

class DecodeImageBadInput : public testing::TestWithParam<BadInputRow> {};

TEST_P(DecodeImageBadInput, FailsWithItsMessage) { EXPECT_EQ(errorOf(GetParam().data()), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeImageBadInput,
    testing::Values(
        BadInputRow{"empty", [] { return QByteArray(); }, notSupported},
        BadInputRow{"text", [] { return QByteArray("Meeting notes: bring the screenshots.\n"); }, notSupported},
        // Qt's SVG plugin would render it, for as long as the drawing takes.
        BadInputRow{"drawing",
                    [] {
                        return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">)"
                                          R"(<rect width="40" height="30" fill="teal"/></svg>)");
                    },
                    notSupported},
        BadInputRow{"random_bytes",
                    [] {
                        QByteArray bytes;
                        for (int i = 0; i < 4096; ++i)
                            bytes += char((i * 7919 + 13) % 251);
                        return bytes;
                    },
                    notSupported},
        BadInputRow{"png_cut_inside_the_header", [] { return encoded(quadrants(40, 30), "PNG").left(20); },
                    notSupported},
        BadInputRow{"png_cut_inside_the_pixels",
                    [] {
                        const QByteArray png = encoded(quadrants(40, 30), "PNG");
                        return png.left(png.size() - 30);
                    },
                    notDecoded},
        BadInputRow{"png_with_corrupt_pixel_data",
                    [] {
                        QByteArray png = encoded(quadrants(40, 30), "PNG");
                        // From the compressed pixels on; the header stays readable.
                        for (qsizetype i = png.indexOf("IDAT") + 8; i < png.size() - 20; i += 5)
                            png[i] = char(png[i] ^ 0x5a);
                        return png;
                    },
                    notDecoded},
        BadInputRow{"zero_width", [] { return pngHeaderOnly(0, 100); }, notSupported},
        BadInputRow{"w10000_h4000", [] { return pngHeaderOnly(10'000, 4'000); }, tooLarge},
        // Decoding this would need 16 GiB, so the message also shows that
        // nothing was decoded.
        BadInputRow{"w65535_h65535", [] { return pngHeaderOnly(65'535, 65'535); }, tooLarge},
        // Qt's reader made these a blank image of the declared size.
        BadInputRow{"gif_of_29_bytes_that_declares_5000_by_6000", [] { return gif(5000, 6000).left(29); }, notDecoded},
        BadInputRow{"gif_cut_inside_its_pixel_data", [] { return gif(1, 1).chopped(4); }, notDecoded},
        BadInputRow{"gif_without_the_block_that_ends_its_pixels", [] { return gif(1, 1).chopped(2); }, notDecoded},
        BadInputRow{"gif_without_an_image", [] { return gif(1, 1).left(19) + '\x3b'; }, notDecoded},
        BadInputRow{"jpeg_cut_inside_the_header", [] { return encoded(quadrants(40, 30), "JPEG").left(100); },
                    notSupported},
        // Qt's reader showed the missing rows, or the missing refinements
        // of every row, as flat grey.
        BadInputRow{"jpeg_cut_inside_its_scan",
                    [] {
                        const QByteArray jpeg = encoded(quadrants(1200, 900), "JPEG");
                        return jpeg.left(jpeg.size() / 2);
                    },
                    notDecoded},
        BadInputRow{"progressive_jpeg_cut_inside_a_scan",
                    [] {
                        const QByteArray jpeg = progressiveJpeg(quadrants(1200, 900));
                        return jpeg.left(jpeg.size() / 2);
                    },
                    notDecoded},
        BadInputRow{"progressive_jpeg_cut_before_its_last_scan",
                    [] {
                        const QByteArray jpeg = progressiveJpeg(quadrants(1200, 900));
                        return jpeg.left(jpeg.lastIndexOf("\xff\xda"));
                    },
                    notDecoded}),
    TestSupport::RowName());

} // namespace
