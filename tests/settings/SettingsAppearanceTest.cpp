// The Settings window's controls in the appearance chosen, also after a
// switch while the window is open.
#include "settings/AppAppearance.h"
#include "settings/SettingsController.h"

#include "SettingsFixture.h"
#include "TestSupport.h"

#include <QApplication>
#include <QRegularExpression>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The mean colour a widget paints: its background's, the dots being few
// and the button's shading gradual.
QColor background(QWidget& widget) {
    QCoreApplication::sendPostedEvents();
    const QImage image = widget.grab().toImage();
    double red = 0, green = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            red += colour.redF();
            green += colour.greenF();
            blue += colour.blueF();
        }
    const double count = std::max(double(image.width()) * image.height(), 1.0);
    return QColor::fromRgbF(float(red / count), float(green / count), float(blue / count));
}

struct AppearanceRow {
    std::string name;
    // Applied before the window is made, and then while it shows; the same
    // for no switch.
    AppAppearance first;
    AppAppearance then;
};

class ShortcutOptionsButtons : public testing::TestWithParam<AppearanceRow> {
protected:
    void TearDown() override { AppAppearance::apply(AppAppearance::system); }
};

// The "•••" buttons of the Shortcuts page are as dark or as light as the
// appearance, like every other control there.
TEST_P(ShortcutOptionsButtons, FollowTheAppearance) {
    const AppearanceRow& row = GetParam();
    AppAppearance::apply(row.first);
    SettingsFixture fixture;
    SettingsController& window = fixture.window();
    window.selectPage(SettingsController::shortcuts);
    window.show();
    const QList<QToolButton*> buttons = window.findChildren<QToolButton*>(QRegularExpression(u"^options\\."_qs));
    ASSERT_FALSE(buttons.isEmpty());
    for (QToolButton* button : buttons)
        background(*button);
    AppAppearance::apply(row.then);
    const bool dark = row.then == AppAppearance::dark;
    for (QToolButton* button : buttons) {
        const QColor colour = background(*button);
        EXPECT_TRUE(dark ? colour.lightnessF() < 0.35 : colour.lightnessF() > 0.7)
            << button->objectName().toStdString() << " is " << colour.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ShortcutOptionsButtons,
                         testing::Values(AppearanceRow{"dark", AppAppearance::dark, AppAppearance::dark},
                                         AppearanceRow{"light", AppAppearance::light, AppAppearance::light},
                                         AppearanceRow{"lightToDark", AppAppearance::light, AppAppearance::dark},
                                         AppearanceRow{"darkToLight", AppAppearance::dark, AppAppearance::light}),
                         TestSupport::RowName());

} // namespace
