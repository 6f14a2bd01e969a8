/*
 * Feeds hand-written property bytes to parseXSettings and checks the resulting table. Two
 * well-formed properties, one in each byte order, must give their integers and strings; the
 * damaged ones are cut or patched from these at fixed offsets, so a change to the layout of either
 * means adjusting the offsets as well.
 */
#include "platform/XSettings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Properties as a manager writes them, byte by byte.
const QByteArray littleEndian = QByteArray::fromHex("00000000"                         // LSBFirst, unused
                                                    "07000000"                         // serial
                                                    "03000000"                         // three settings
                                                    "01000d00"                         // a string, its name 13 bytes
                                                    "4e65742f5468656d654e616d65000000" // "Net/ThemeName", padded
                                                    "02000000"                         // its last change
                                                    "0c000000"                         // 12 bytes
                                                    "41647761697461206461726b"         // "Adwaita dark", no padding
                                                    "02000a00"                         // a colour, its name 10 bytes
                                                    "4e65742f436f6c6f75720000"         // "Net/Colour", padded
                                                    "00000000"                         // its last change
                                                    "ffff0000ffff0000"                 // red, blue, green, alpha
                                                    "00001400"                         // an integer, its name 20 bytes
                                                    "47746b2f456e61626c65416e696d6174696f6e73" // "Gtk/EnableAnimations"
                                                    "01000000"                                 // its last change
                                                    "00000000");                               // 0

// 40 bytes in all: a 12-byte header, then 4 for type and name length, 16 for the padded name, 4
// for the last change and 4 for the value. The value ffffffe8 is 2^32 - 24, so it must be read as
// signed.
const QByteArray bigEndian = QByteArray::fromHex("01000000"                     // MSBFirst, unused
                                                 "00000009"                     // serial
                                                 "00000001"                     // one setting
                                                 "0000000e"                     // an integer, 14 bytes
                                                 "47746b2f437572736f7253697a65" // "Gtk/CursorSize"
                                                 "0000"                         // padding
                                                 "00000002"                     // its last change
                                                 "ffffffe8");                   // -24

// The colour stands between the string and the integer, so its eight value bytes must be stepped
// over exactly for the integer after it to be found. Three settings thus give two entries.
TEST(XSettingsFormat, ReadsIntegersAndStringsInEitherByteOrderAndSkipsColours) {
    const XSettingsTable little = parseXSettings(littleEndian);
    EXPECT_EQ(little.size(), 2);
    EXPECT_EQ(little.value("Net/ThemeName"), QVariant(QStringLiteral("Adwaita dark")));
    EXPECT_EQ(little.value("Gtk/EnableAnimations"), QVariant(0));
    const XSettingsTable big = parseXSettings(bigEndian);
    EXPECT_EQ(big.size(), 1);
    EXPECT_EQ(big.value("Gtk/CursorSize"), QVariant(-24));
}

struct BrokenRow {
    std::string name;
    QByteArray bytes;
};

class BrokenXSettings : public testing::TestWithParam<BrokenRow> {};

// A fault anywhere empties the whole table: settings that were read correctly before it are not
// returned either.
TEST_P(BrokenXSettings, GiveNothing) { EXPECT_TRUE(parseXSettings(GetParam().bytes).isEmpty()); }

// The header holds the byte order at offset 0 and the count at 8; the first setting starts at 12
// and, in the little-endian property, its string's length is at 36. Cutting at 20 leaves 4 of 13
// name bytes, and chopping 2 leaves half of the last integer. The count of 4 promises one setting
// more than there is, and ffffff7f claims 2,147,483,647 bytes, far past the end.
INSTANTIATE_TEST_SUITE_P(
    Rows, BrokenXSettings,
    testing::Values(BrokenRow{"empty", QByteArray()},
                    BrokenRow{"unknownByteOrder", QByteArray::fromHex("02000000") + littleEndian.mid(4)},
                    BrokenRow{"cutInTheLastValue", littleEndian.chopped(2)},
                    BrokenRow{"cutInAName", littleEndian.left(20)},
                    BrokenRow{"moreSettingsThanBytes",
                              littleEndian.left(8) + QByteArray::fromHex("04000000") + littleEndian.mid(12)},
                    BrokenRow{"unknownType", bigEndian.left(12) + QByteArray::fromHex("03") + bigEndian.mid(13)},
                    BrokenRow{"stringLongerThanTheProperty",
                              littleEndian.left(36) + QByteArray::fromHex("ffffff7f") + littleEndian.mid(40)}),
    TestSupport::RowName());

} // namespace
