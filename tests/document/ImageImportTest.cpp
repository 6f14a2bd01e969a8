#include "document/ImageBudget.h"
#include "document/LabError.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

namespace {

const QString notSupported = QStringLiteral("This is not a supported image within Vantrel's 128 MiB size limit.");
const QString tooLarge =
    QStringLiteral("This image is too large. Vantrel currently supports images up to 32 million pixels.");
const QString notDecoded = QStringLiteral("The image could not be decoded.");

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, 95));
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

QByteArray pngChunk(const char* type, const QByteArray& data) {
    const QByteArray typeAndData = QByteArray(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()), uInt(typeAndData.size()));
    return bigEndian32(quint32(data.size())) + typeAndData + bigEndian32(quint32(crc));
}

// A PNG whose header declares the given size and whose pixel data is only
// the start of a zlib stream: enough for the size check, nothing to decode.
QByteArray pngHeaderOnly(quint32 width, quint32 height) {
    const QByteArray ihdr = bigEndian32(width) + bigEndian32(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", "\x78\x01") +
           pngChunk("IEND", {});
}

// Adds an EXIF block carrying only an orientation right after the JPEG's
// start-of-image marker.
QByteArray withOrientation(const QByteArray& jpeg, quint16 orientation) {
    QByteArray tiff("MM\0\x2a", 4);
    tiff += bigEndian32(8);                  // first directory
    tiff += QByteArray("\0\x01", 2);         // one entry
    tiff += QByteArray("\x01\x12\0\x03", 4); // Orientation, SHORT
    tiff += bigEndian32(1);                  // one value
    tiff += QByteArray(1, char(orientation >> 8)) + QByteArray(1, char(orientation & 0xff)) + QByteArray(2, '\0');
    tiff += bigEndian32(0); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xff);
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

TEST(DecodeImage, ReadsAPngWithItsPixelsAndColourSpace) {
    QImage source = quadrants(30, 20);
    source.setColorSpace(QColorSpace::DisplayP3);
    const QImage decoded = ImageBudget::decodeImage(encoded(source, "PNG"));
    EXPECT_EQ(decoded.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(decoded.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(decoded, source);
}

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

TEST(DecodeImage, JpegOrientationTurnsTheImageUpright) {
    const QByteArray stored = encoded(quadrants(400, 300), "JPEG");

    const QImage asStored = ImageBudget::decodeImage(withOrientation(stored, 1));
    ASSERT_EQ(asStored.size(), QSize(400, 300));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(asStored, 10, 10), Qt::red, 8));

    // 6: the stored picture is shown turned a quarter clockwise, so its
    // top-left (red) quadrant ends up top right and its top-right (green)
    // one bottom right.
    const QImage upright = ImageBudget::decodeImage(withOrientation(stored, 6));
    ASSERT_EQ(upright.size(), QSize(300, 400));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(upright, 290, 10), Qt::red, 8));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(upright, 290, 390), Qt::green, 8));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(upright, 10, 390), Qt::blue, 8));
    EXPECT_TRUE(TestSupport::near(TestSupport::pixel(upright, 10, 10), Qt::white, 8));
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
    testing::Values(BadInputRow{"empty", [] { return QByteArray(); }, notSupported},
                    BadInputRow{"text", [] { return QByteArray("Meeting notes: bring the screenshots.\n"); },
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
                    BadInputRow{"jpeg_cut_inside_the_header",
                                [] { return encoded(quadrants(40, 30), "JPEG").left(100); }, notSupported}),
    TestSupport::RowName());

} // namespace
