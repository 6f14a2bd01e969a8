/*
 * Checks the three appearance modes: their stored and shown names, the palette that applying one
 * gives to the application and to windows already open, and whether secondary text stays readable
 * in it. Applying a mode changes the palette of the whole application, so the tests that do it
 * finish on the system mode.
 */
#include "settings/AppAppearance.h"

#include "platform/DesktopSettings.h"

#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

TEST(AppAppearance, CasesRawValuesAndTitles) {
    const std::array<AppAppearance, 3> order{AppAppearance::system, AppAppearance::light, AppAppearance::dark};
    EXPECT_EQ(AppAppearance::allCases(), order);
    const char* raw[] = {"system", "light", "dark"};
    const char* titles[] = {"System", "Light", "Dark"};
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i].rawValue(), QString::fromLatin1(raw[i]));
        EXPECT_EQ(order[i].title(), QString::fromLatin1(titles[i]));
        EXPECT_EQ(AppAppearance::fromRawValue(QString::fromLatin1(raw[i])), order[i]);
    }
    // Reading a stored name is exact: another case, an empty text or a trailing space gives no
    // value instead of a near match.
    for (const char* text : {"Dark", "DARK", "", "dark "})
        EXPECT_FALSE(AppAppearance::fromRawValue(QString::fromLatin1(text)).has_value()) << text;
}

// The background an open window paints, once the palette change posted to
// every widget has arrived.
QColor background(QWidget& window) {
    QCoreApplication::sendPostedEvents();
    const QImage image = window.grab().toImage();
    // The middle pixel stands for the background, as the window has no children that could cover
    // it.
    return TestSupport::pixel(image, image.width() / 2, image.height() / 2);
}

TEST(AppAppearance, ApplyRepaintsOpenWindowsAndSystemTakesTheDesktopsScheme) {
    QWidget window;
    // Makes the widget fill itself from its palette, so that the grabbed pixel follows the applied
    // mode.
    window.setAutoFillBackground(true);
    window.resize(40, 30);
    window.show();

    AppAppearance::apply(AppAppearance::dark);
    const QColor dark = background(window);
    // Lightness runs from 0 to 255; the wide gap between the limits for dark and light leaves room
    // for the exact shades to change.
    EXPECT_LT(dark.lightness(), 80);
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 200);

    AppAppearance::apply(AppAppearance::light);
    const QColor light = background(window);
    EXPECT_GT(light.lightness(), 200);
    EXPECT_LT(QApplication::palette().color(QPalette::WindowText).lightness(), 60);

    // No desktop here asks for dark (no session bus, Qt not on X), so
    // System is the light palette.
    AppAppearance::apply(AppAppearance::dark);
    ASSERT_FALSE(DesktopSettings::shared().prefersDark());
    AppAppearance::apply(AppAppearance::system);
    // Dark was applied just before, so a system mode that did nothing would leave the window dark
    // and fail here.
    EXPECT_EQ(background(window), light);
}

// WCAG's contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& colour) {
        // Undoes the sRGB curve, because luminance is a weighted sum of linear light; the weights
        // below add up to 1.
        const auto linear = [](double channel) {
            return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    // The added 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21, the
    // highest ratio, and equal colours give 1.
    const double first = luminance(a) + 0.05, second = luminance(b) + 0.05;
    return std::max(first, second) / std::min(first, second);
}

// Notes and status lines are drawn in the placeholder colour over the
// window, over fields and over the grouped rows (the button colour).
TEST(AppAppearance, SecondaryTextIsReadableOnEveryBackgroundOfBothSchemes) {
    for (const AppAppearance mode : {AppAppearance::light, AppAppearance::dark}) {
        AppAppearance::apply(mode);
        const QPalette palette = QApplication::palette();
        const QColor secondary = palette.color(QPalette::PlaceholderText);
        for (const QPalette::ColorRole background : {QPalette::Window, QPalette::Base, QPalette::Button}) {
            // 4.5 is WCAG's AA minimum for text of normal size.
            EXPECT_GE(contrast(secondary, palette.color(background)), 4.5)
                << mode.rawValue().toStdString() << " on role " << int(background);
        }
        EXPECT_GT(contrast(palette.color(QPalette::WindowText), palette.color(QPalette::Window)),
                  contrast(secondary, palette.color(QPalette::Window)))
            << "secondary text is quieter than the text";
    }
    AppAppearance::apply(AppAppearance::system);
}

} // namespace
