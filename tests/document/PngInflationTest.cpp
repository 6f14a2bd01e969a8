#include "document/ImageBudget.h"
#include "document/LabError.h"

#include "PngFixtures.h"
#include "TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString notDecoded = QStringLiteral("The image could not be decoded.");
const QString textTooLarge = QStringLiteral("The image's embedded text is too large to open.");
const QString tooLarge =
    QStringLiteral("This image is too large. Vantrel currently supports images up to 32 million pixels.");

// What a decode gives: the image's size, or the error's message.
struct Outcome {
    QSize size;
    QString message;
};

Outcome decode(const QByteArray& data) {
    try {
        const QImage image = ImageBudget::decodeImage(data);
        EXPECT_EQ(TestSupport::pixel(image, image.width() - 1, image.height() - 1), PngFixtures::pixelColour);
        return {image.size(), {}};
    } catch (const LabError& error) {
        return {{}, error.message()};
    }
}

// The pixel stream may carry as much again as the image's rows, and 64 KiB.
qint64 allowedExtra(int width, int height, bool interlaced) {
    return PngFixtures::filteredRowBytes(width, height, interlaced) + 64 * 1024;
}

// Where a fixture's text chunks start: after the signature and the header
// chunk.
constexpr qsizetype textStart = 8 + 25;

// The text chunks of a fixture: between its header and its pixel stream.
QByteArray textChunksOf(const QByteArray& file) { return file.mid(textStart, file.indexOf("IDAT") - 4 - textStart); }

struct InflationRow {
    const char* name;
    std::function<QByteArray()> data;
    Outcome expected;
};

class DecodeImageInflation : public testing::TestWithParam<InflationRow> {};

// A small file must not make the decoder inflate gigabytes: compressed data
// far beyond what the image needs is refused before decoding, and a little
// more than it needs still decodes.
TEST_P(DecodeImageInflation, RefusesDataFarBeyondTheImage) {
    const Outcome outcome = decode(GetParam().data());
    EXPECT_EQ(outcome.message, GetParam().expected.message);
    EXPECT_EQ(outcome.size, GetParam().expected.size);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeImageInflation,
    testing::Values(
        // 2 MB of file inflating to 2 GiB.
        InflationRow{
            "pixel_stream_of_2_gib", [] { return PngFixtures::withZeroFlood(2000, 1000, 2048); }, {{}, notDecoded}},
        // The budget refuses it from its header, without inflating anything.
        InflationRow{"pixel_stream_of_2_gib_over_the_pixel_budget",
                     [] { return PngFixtures::withZeroFlood(10'000, 4'000, 2048); },
                     {{}, tooLarge}},
        InflationRow{"pixel_stream_at_the_bound",
                     [] { return PngFixtures::withExtraPixelData(61, 37, false, allowedExtra(61, 37, false)); },
                     {{61, 37}, {}}},
        InflationRow{"pixel_stream_one_byte_past_the_bound",
                     [] { return PngFixtures::withExtraPixelData(61, 37, false, allowedExtra(61, 37, false) + 1); },
                     {{}, notDecoded}},
        InflationRow{"interlaced_stream_at_the_bound",
                     [] { return PngFixtures::withExtraPixelData(61, 37, true, allowedExtra(61, 37, true)); },
                     {{61, 37}, {}}},
        InflationRow{"interlaced_stream_one_byte_past_the_bound",
                     [] { return PngFixtures::withExtraPixelData(61, 37, true, allowedExtra(61, 37, true) + 1); },
                     {{}, notDecoded}},
        // Some of the seven passes of so small an image are empty.
        InflationRow{"tiny_interlaced_stream_one_byte_past_the_bound",
                     [] { return PngFixtures::withExtraPixelData(3, 2, true, allowedExtra(3, 2, true) + 1); },
                     {{}, notDecoded}},
        InflationRow{"tiny_interlaced_stream_at_the_bound",
                     [] { return PngFixtures::withExtraPixelData(3, 2, true, allowedExtra(3, 2, true)); },
                     {{3, 2}, {}}},
        InflationRow{"compressed_text_2_gib",
                     [] { return PngFixtures::withCompressedText("zTXt", 256, 8'000'000); },
                     {{}, textTooLarge}},
        InflationRow{"compressed_international_text_2_gib",
                     [] { return PngFixtures::withCompressedText("iTXt", 256, 8'000'000); },
                     {{}, textTooLarge}},
        InflationRow{"compressed_text_one_byte_past_16_mib",
                     [] { return PngFixtures::withCompressedText("zTXt", 2, 8 * 1024 * 1024 + 1); },
                     {{}, textTooLarge}},
        InflationRow{"compressed_text_within_16_mib",
                     [] { return PngFixtures::withCompressedText("zTXt", 2, 4 * 1024 * 1024); },
                     {{1, 1}, {}}},
        // The decoder would make a string of all of it (two bytes a
        // character) as it reads the header.
        InflationRow{"one_plain_text_past_16_mib",
                     [] { return PngFixtures::withPlainText("tEXt", 1, 17 * 1024 * 1024); },
                     {{}, textTooLarge}},
        InflationRow{"plain_text_in_many_chunks_past_16_mib",
                     [] { return PngFixtures::withPlainText("tEXt", 300, 60'000); },
                     {{}, textTooLarge}},
        InflationRow{"plain_international_text_past_16_mib",
                     [] { return PngFixtures::withPlainText("iTXt", 300, 60'000); },
                     {{}, textTooLarge}},
        InflationRow{"plain_and_compressed_text_past_16_mib_together",
                     [] {
                         QByteArray data = PngFixtures::withPlainText("tEXt", 1, 9 * 1024 * 1024);
                         data.insert(textStart,
                                     textChunksOf(PngFixtures::withCompressedText("zTXt", 1, 8 * 1024 * 1024)));
                         return data;
                     },
                     {{}, textTooLarge}},
        InflationRow{"plain_text_within_16_mib",
                     [] { return PngFixtures::withPlainText("tEXt", 2, 4 * 1024 * 1024); },
                     {{1, 1}, {}}}),
    TestSupport::RowName());

struct TextRow {
    const char* name;
    std::function<QByteArray()> data;
};

class DecodeImageText : public testing::TestWithParam<TextRow> {};

// The image keeps none of its file's texts, plain or compressed: the
// decoder never reads them.
TEST_P(DecodeImageText, KeepsNoTextWithTheImage) {
    const QImage image = ImageBudget::decodeImage(GetParam().data());
    EXPECT_EQ(image.size(), QSize(1, 1));
    EXPECT_EQ(TestSupport::pixel(image, 0, 0), PngFixtures::pixelColour);
    EXPECT_EQ(image.textKeys(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeImageText,
    testing::Values(TextRow{"plain", [] { return PngFixtures::withPlainText("tEXt", 3, 1000); }},
                    TextRow{"compressed", [] { return PngFixtures::withCompressedText("zTXt", 3, 1000); }},
                    TextRow{"international_plain", [] { return PngFixtures::withPlainText("iTXt", 3, 1000); }},
                    TextRow{"international_compressed",
                            [] { return PngFixtures::withCompressedText("iTXt", 3, 1000); }}),
    TestSupport::RowName());

} // namespace
