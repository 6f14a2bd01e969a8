#include "settings/AppAppearance.h"

#include "platform/DesktopSettings.h"

#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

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
    for (const char* text : {"Dark", "DARK", "", "dark "})
        EXPECT_FALSE(AppAppearance::fromRawValue(QString::fromLatin1(text)).has_value()) << text;
}

// The background an open window paints, once the palette change posted to
// every widget has arrived.
QColor background(QWidget& window) {
    QCoreApplication::sendPostedEvents();
    const QImage image = window.grab().toImage();
    return TestSupport::pixel(image, image.width() / 2, image.height() / 2);
}

TEST(AppAppearance, ApplyRepaintsOpenWindowsAndSystemTakesTheDesktopsScheme) {
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(40, 30);
    window.show();

    AppAppearance::apply(AppAppearance::dark);
    const QColor dark = background(window);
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
    EXPECT_EQ(background(window), light);
}

} // namespace
