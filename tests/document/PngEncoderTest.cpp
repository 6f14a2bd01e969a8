#include "document/PngEncoder.h"

#include "TestSupport.h"

#include <QColorSpace>
#include <QImage>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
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
