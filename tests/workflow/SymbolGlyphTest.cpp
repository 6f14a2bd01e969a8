/*
 * Checks which names SymbolGlyph::named knows and what the glyphs paint. Drawing goes onto a
 * transparent 40 by 40 image, which is judged by its count of inked pixels as progress grows, or
 * by comparison with another image.
 */
#include "workflow/SymbolGlyph.h"

#include "TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

int inkedPixels(const QString& name, double progress) {
    QImage image = TestSupport::solidImage(40, 40, Qt::transparent);
    QPainter painter(&image);
    SymbolGlyph::named(name)->paint(painter, QRectF(0, 0, 40, 40), Qt::black, progress);
    painter.end();
    int inked = 0;
    // Only alpha above 128 counts, so faint antialiased edges add nothing.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 128;
    return inked;
}

class KnownSymbol : public testing::TestWithParam<std::string> {};

TEST_P(KnownSymbol, DrawsInAsProgressGrows) {
    const QString name = QString::fromStdString(GetParam());
    // Stops the test here on an unknown name, since inkedPixels dereferences the glyph unchecked.
    ASSERT_TRUE(SymbolGlyph::named(name)) << GetParam();
    EXPECT_EQ(inkedPixels(name, 0), 0);
    const int half = inkedPixels(name, 0.5);
    const int full = inkedPixels(name, 1);
    EXPECT_GT(half, 0);
    EXPECT_LT(half, full);
}

INSTANTIATE_TEST_SUITE_P(Feedback, KnownSymbol,
                         testing::Values("checkmark.app", "checkmark.circle.fill", "camera.viewfinder", "viewfinder",
                                         "plus.square", "plus.circle.fill", "2.square", "2.circle.fill", "50.square",
                                         "50.circle.fill", "0.square"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "2.circle.fill" becomes "2_circle_fill".
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

TEST(SymbolGlyph, UnknownNamesHaveNoGlyph) {
    // Near misses of known names: 50 is accepted above but 51 is not, nor is 2 with a leading
    // zero.
    for (const char* name : {"51.square", "51.circle.fill", "02.square", "-1.square", "2.squares", "2.circle",
                             "checkmark", "", "plus.app"})
        EXPECT_FALSE(SymbolGlyph::named(QString::fromLatin1(name))) << name;
}

TEST(SymbolGlyph, NumbersDiffer) {
    QImage two = TestSupport::solidImage(40, 40, Qt::transparent);
    QImage three = two;
    QPainter(&two).end();
    {
        QPainter painter(&two);
        SymbolGlyph::named("2.square")->paint(painter, QRectF(0, 0, 40, 40), Qt::black);
    }
    {
        QPainter painter(&three);
        SymbolGlyph::named("3.square")->paint(painter, QRectF(0, 0, 40, 40), Qt::black);
    }
    // Box, colour and progress are the same for both, so only the number can make the images
    // differ.
    EXPECT_NE(two, three);
}

} // namespace
