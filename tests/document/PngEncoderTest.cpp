#include "document/PngEncoder.h"

#include "TestSupport.h"
#include "ZlibInflate.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <future>
#include <set>
#include <vector>

namespace {

// Valid premultiplied pixels (no colour component above alpha), with every
// alpha from fully transparent to opaque, from a fixed seed.
QImage translucentImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = int(random.bounded(4) == 0 ? 255u : random.bounded(256u));
            row[x] = qRgba(int(random.bounded(alpha + 1)), int(random.bounded(alpha + 1)),
                           int(random.bounded(alpha + 1)), alpha);
        }
    }
    return image;
}

QImage opaqueImage(int width, int height) {
    QImage image = translucentImage(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] |= 0xff000000u;
    }
    return image;
}

// Screen-like content: panels, lines of antialiased text and a gradient, so
// the bands hold Huffman-coded blocks rather than stored ones.
QImage paintedImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 236, 238));
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, 0);
    gradient.setColorAt(0, QColor(30, 60, 140));
    gradient.setColorAt(1, QColor(200, 90, 160));
    painter.fillRect(0, 0, width, 60, gradient);
    painter.fillRect(40, 80, width - 80, height - 120, Qt::white);
    painter.setPen(QColor(40, 40, 44));
    for (int line = 0; 110 + line * 24 < height - 40; ++line)
        painter.drawText(60, 110 + line * 24,
                         QStringLiteral("%1  The quick brown fox jumps over the lazy dog").arg(line));
    return image;
}

QImage withColourSpace(QImage image, const QColorSpace& space) {
    image.setColorSpace(space);
    return image;
}

struct Chunk {
    QByteArray type;
    QByteArray data;
};

// Splits PNG data into its chunks; fails the test on a bad signature,
// length or CRC.
std::vector<Chunk> chunks(const QByteArray& png) {
    std::vector<Chunk> out;
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (at + 12 + qsizetype(length) > png.size()) break;
        const QByteArray typeAndData = png.mid(at + 4, 4 + qsizetype(length));
        const quint32 crc = qFromBigEndian<quint32>(png.constData() + at + 8 + length);
        EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()), uInt(typeAndData.size())))
            << typeAndData.left(4).constData();
        out.push_back({typeAndData.left(4), typeAndData.mid(4)});
        at += 12 + qsizetype(length);
    }
    EXPECT_EQ(at, png.size()) << "data after the last whole chunk";
    return out;
}

QByteArray chunkTypes(const std::vector<Chunk>& list) {
    QByteArray types;
    for (const Chunk& chunk : list)
        types += chunk.type + ' ';
    return types.trimmed();
}

// The data of the IDAT chunks, in order.
QByteArray imageData(const std::vector<Chunk>& list) {
    QByteArray data;
    for (const Chunk& chunk : list)
        if (chunk.type == "IDAT") data += chunk.data;
    return data;
}

struct RoundTripRow {
    const char* name;
    std::function<QImage()> make;
    char colourType; // 2 RGB, 6 RGBA
};

class PngRoundTrip : public testing::TestWithParam<RoundTripRow> {};

TEST_P(PngRoundTrip, EveryPixelComesBackIdentical) {
    const QImage source = GetParam().make();
    const QByteArray png = PngEncoder::encode(source);

    const std::vector<Chunk> list = chunks(png);
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(list.front().type, "IHDR");
    EXPECT_EQ(list.front().data.at(8), 8) << "bits per sample";
    EXPECT_EQ(list.front().data.at(9), GetParam().colourType);

    const QImage decoded = QImage::fromData(png, "PNG");
    ASSERT_FALSE(decoded.isNull());
    ASSERT_EQ(decoded.size(), source.size());
    // Straight alpha exactly as Qt's own conversion gives it, and the
    // premultiplied pixels the encoder was handed.
    const QImage expectedStraight = source.convertToFormat(QImage::Format_ARGB32);
    const QImage gotStraight = decoded.convertToFormat(QImage::Format_ARGB32);
    const QImage expectedPremultiplied = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage gotPremultiplied = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int mismatches = 0;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            if (gotStraight.pixel(x, y) == expectedStraight.pixel(x, y) &&
                gotPremultiplied.pixel(x, y) == expectedPremultiplied.pixel(x, y))
                continue;
            if (++mismatches <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << gotStraight.pixel(x, y)
                              << " instead of " << expectedStraight.pixel(x, y);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// zlib reads the image data as one stream whose Adler-32 check matches, with
// a filter byte and the samples of each row and nothing after its end.
TEST_P(PngRoundTrip, ImageDataIsOneCompleteZlibStream) {
    const QImage source = GetParam().make();
    const ZlibInflate::Result decoded = ZlibInflate::inflate(imageData(chunks(PngEncoder::encode(source))), 15);
    EXPECT_TRUE(decoded.complete);
    EXPECT_EQ(decoded.leftOver, 0);
    const int samples = GetParam().colourType == 6 ? 4 : 3;
    EXPECT_EQ(decoded.data.size(), qsizetype(source.height()) * (1 + qsizetype(source.width()) * samples));
}

TEST_P(PngRoundTrip, OutputDoesNotDependOnTheThreadCount) {
    const QImage source = GetParam().make();
    EXPECT_EQ(PngEncoder::encode(source, 1), PngEncoder::encode(source, 5));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PngRoundTrip,
    testing::Values(RoundTripRow{"translucent", [] { return translucentImage(64, 48); }, 6},
                    RoundTripRow{"odd_width", [] { return translucentImage(33, 17); }, 6},
                    RoundTripRow{"one_pixel", [] { return translucentImage(1, 1); }, 6},
                    RoundTripRow{"opaque_one_pixel", [] { return opaqueImage(1, 1); }, 2},
                    // Tall enough to be cut into several bands.
                    RoundTripRow{"tall_thin", [] { return translucentImage(3, 120'000); }, 6},
                    RoundTripRow{"several_bands_with_alpha", [] { return translucentImage(1501, 400); }, 6},
                    RoundTripRow{"several_bands_opaque", [] { return opaqueImage(1499, 400); }, 2},
                    RoundTripRow{"several_bands_painted", [] { return paintedImage(1200, 900); }, 2},
                    RoundTripRow{"fully_transparent",
                                 [] {
                                     QImage image(5, 3, QImage::Format_ARGB32_Premultiplied);
                                     image.fill(Qt::transparent);
                                     return image;
                                 },
                                 6},
                    RoundTripRow{"other_pixel_format",
                                 [] { return opaqueImage(31, 9).convertToFormat(QImage::Format_RGB888); }, 2}),
    TestSupport::RowName());

// A soft photographic field: a coarse grid of random colours blended
// smoothly, with a little grain, as wallpapers and photos fill a screen.
QImage photoLikeImage(int width, int height) {
    QImage coarse(width / 40 + 2, height / 40 + 2, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < coarse.height(); ++y)
        for (int x = 0; x < coarse.width(); ++x)
            coarse.setPixel(x, y,
                            qRgb(int(random.bounded(256u)), int(random.bounded(256u)), int(random.bounded(256u))));
    QImage image = coarse.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = int(random.bounded(7u)) - 3;
            row[x] = qRgb(std::clamp(qRed(row[x]) + grain, 0, 255), std::clamp(qGreen(row[x]) + grain, 0, 255),
                          std::clamp(qBlue(row[x]) + grain, 0, 255));
        }
    }
    return image;
}

struct SizeRow {
    const char* name;
    std::function<QImage()> make;
};

class PngSize : public testing::TestWithParam<SizeRow> {};

// Speed never buys a bigger file than Qt's own writer makes of the same
// screenshot.
TEST_P(PngSize, NoLargerThanQtsDefaultWriter) {
    const QImage source = GetParam().make();
    QByteArray qt;
    QBuffer buffer(&qt);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QImageWriter(&buffer, "png").write(source));
    EXPECT_LE(PngEncoder::encode(source).size(), qt.size());
}

INSTANTIATE_TEST_SUITE_P(Table, PngSize,
                         testing::Values(SizeRow{"interface", [] { return paintedImage(1280, 800); }},
                                         SizeRow{"photo", [] { return photoLikeImage(1280, 800); }}),
                         TestSupport::RowName());

// Groups of RGB rows that each filter type predicts best: a checkerboard of
// small values (none), ramps that jump between rows (sub), copies of the row
// above (up), rows that are exactly the Average prediction from a row of
// noise above them, and a curved ramp rising steadily from row to row, where
// Paeth follows the left pixel while the ramp is flatter than the rise and
// the pixel above once it is steeper.
QImage imageForEveryFilter() {
    constexpr int width = 64;
    constexpr int rowsPerGroup = 8;
    QImage image(width, 5 * rowsPerGroup, QImage::Format_RGB888);
    QRandomGenerator random(3);
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        const uchar* above = y > 0 ? image.constScanLine(y - 1) : nullptr;
        const int group = y / rowsPerGroup;
        for (int i = 0; i < width * 3; ++i) {
            const int x = i / 3;
            const int left = i >= 3 ? row[i - 3] : 0;
            const int up = above ? above[i] : 0;
            switch (group) {
            case 0:
                row[i] = uchar(((x + y) % 2) * 4);
                break;
            case 1:
                row[i] = uchar(x + y * 97);
                break;
            case 2:
                row[i] = y % rowsPerGroup == 0 ? uchar(random.bounded(256u)) : uchar(up);
                break;
            case 3:
                row[i] = y % 2 == 0 ? uchar(random.bounded(256u)) : uchar((left + up) / 2);
                break;
            default:
                row[i] = uchar(x * x * 120 / (width * width) + 2 * (y % rowsPerGroup) + 40 * (i % 3));
            }
        }
    }
    return image;
}

// The encoder's threads reuse their buffers and compressors from one encode
// to the next: encodes of other images, one after another and at the same
// time, each give exactly their own image's PNG.
TEST(PngEncoder, EncodesAfterAndBesideOthersGiveTheirOwnImage) {
    const QImage images[] = {translucentImage(1501, 400), opaqueImage(1499, 400), paintedImage(1200, 900),
                             translucentImage(33, 17)};
    std::vector<QByteArray> alone;
    for (const QImage& image : images)
        alone.push_back(PngEncoder::encode(image, 1));
    for (int i = 3; i >= 0; --i)
        EXPECT_EQ(PngEncoder::encode(images[i], 4), alone[size_t(i)]) << "image " << i << " after the others";

    std::vector<std::future<QByteArray>> running;
    for (int round = 0; round < 3; ++round)
        for (const QImage& image : images)
            running.push_back(std::async(std::launch::async, [&image] { return PngEncoder::encode(image, 3); }));
    for (size_t i = 0; i < running.size(); ++i)
        EXPECT_EQ(running[i].get(), alone[i % 4]) << "image " << i % 4 << " beside the others";
}

// A PNG's buffer is written again only once nobody holds that PNG: the next
// encode takes a released one, and those still held keep their bytes.
TEST(PngEncoder, WritesOnlyIntoBuffersNobodyHolds) {
    const QImage image = opaqueImage(640, 480);
    const QByteArray expected = PngEncoder::encode(image, 2);
    const QByteArray held = PngEncoder::encode(translucentImage(300, 200), 2);
    const QByteArray heldBytes(held.constData(), held.size());
    const char* releasedBuffer = nullptr;
    {
        const QByteArray released = PngEncoder::encode(image, 2);
        releasedBuffer = released.constData();
        EXPECT_NE(releasedBuffer, expected.constData());
        EXPECT_NE(releasedBuffer, held.constData());
    }
    const QByteArray again = PngEncoder::encode(image, 2);
    EXPECT_EQ(again.constData(), releasedBuffer);
    EXPECT_EQ(again, expected);
    EXPECT_EQ(held, heldBytes);
    EXPECT_EQ(PngEncoder::encode(image, 2), expected);
    EXPECT_EQ(again, expected);
}

TEST(PngEncoder, EveryFilterTypeDecodesExactly) {
    const QImage source = imageForEveryFilter();
    const QByteArray png = PngEncoder::encode(source);

    const ZlibInflate::Result decoded = ZlibInflate::inflate(imageData(chunks(png)), 15);
    ASSERT_TRUE(decoded.complete);
    const qsizetype stride = 1 + qsizetype(source.width()) * 3;
    ASSERT_EQ(decoded.data.size(), stride * source.height());
    std::set<int> used;
    for (qsizetype at = 0; at < decoded.data.size(); at += stride)
        used.insert(decoded.data.at(at));
    EXPECT_EQ(used, (std::set<int>{0, 1, 2, 3, 4})) << "none, sub, up, average, paeth";

    const QImage back = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(back.size(), source.size());
    for (int y = 0; y < source.height(); ++y)
        EXPECT_EQ(QByteArrayView(back.constScanLine(y), source.width() * 3),
                  QByteArrayView(source.constScanLine(y), source.width() * 3))
            << "row " << y;
}

TEST(PngEncoder, WritesNoResolutionOrTextChunks) {
    QImage image = translucentImage(40, 30);
    image.setDotsPerMeterX(5669);
    image.setDotsPerMeterY(5669);
    image.setText(QStringLiteral("Description"), QStringLiteral("kept out of the file"));
    const QByteArray types = chunkTypes(chunks(PngEncoder::encode(image)));
    for (const char* forbidden : {"pHYs", "tEXt", "iTXt", "zTXt", "tIME"})
        EXPECT_FALSE(types.contains(forbidden)) << types.constData();
    EXPECT_TRUE(types.startsWith("IHDR")) << types.constData();
    EXPECT_TRUE(types.endsWith("IDAT IEND")) << types.constData();
}

struct ColourRow {
    const char* name;
    QColorSpace space;
    const char* chunk; // the colour chunk written, or empty for none
};

class PngColourSpace : public testing::TestWithParam<ColourRow> {};

TEST_P(PngColourSpace, TravelsWithTheImage) {
    const ColourRow& row = GetParam();
    const QByteArray png = PngEncoder::encode(withColourSpace(opaqueImage(20, 10), row.space));
    const QByteArray types = chunkTypes(chunks(png));
    for (const char* colourChunk : {"sRGB", "iCCP", "gAMA", "cHRM"})
        EXPECT_EQ(types.contains(colourChunk), qstrcmp(colourChunk, row.chunk) == 0) << types.constData();
    EXPECT_EQ(QImage::fromData(png, "PNG").colorSpace(), row.space);
}

INSTANTIATE_TEST_SUITE_P(Table, PngColourSpace,
                         testing::Values(ColourRow{"srgb", QColorSpace(QColorSpace::SRgb), "sRGB"},
                                         ColourRow{"display_p3", QColorSpace(QColorSpace::DisplayP3), "iCCP"},
                                         ColourRow{"adobe_rgb", QColorSpace(QColorSpace::AdobeRgb), "iCCP"},
                                         ColourRow{"none", QColorSpace(), ""}),
                         TestSupport::RowName());

} // namespace
