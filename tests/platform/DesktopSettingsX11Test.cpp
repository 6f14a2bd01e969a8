// The desktop's look and motion as a desktop without the portal publishes
// them: through an XSETTINGS manager on the X display. No session bus here.
#include "platform/DesktopSettings.h"

#include "TestSupport.h"
#include "XSettingsManager.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

XSettingsManager::Table table(const QString& theme, int animations) {
    return {{"Net/ThemeName", theme}, {"Gtk/EnableAnimations", animations}, {"Net/CursorBlink", 1}};
}

bool reaches(const DesktopSettings& desktop, bool dark, bool animations) {
    return QTest::qWaitFor([&] { return desktop.prefersDark() == dark && desktop.animationsEnabled() == animations; },
                           TestSupport::stateDeadline);
}

TEST(DesktopSettingsFromXSettings, FollowsTheThemeNameAndAnimationsOfTheManager) {
    XSettingsManager manager(table(QStringLiteral("Adwaita-dark"), 1));
    DesktopSettings desktop;
    EXPECT_TRUE(desktop.prefersDark());
    EXPECT_TRUE(desktop.animationsEnabled());
    QSignalSpy scheme(&desktop, &DesktopSettings::colourSchemeChanged);
    QSignalSpy animations(&desktop, &DesktopSettings::animationsChanged);

    manager.publish(table(QStringLiteral("Adwaita"), 0));
    ASSERT_TRUE(reaches(desktop, false, false));
    EXPECT_EQ(scheme.size(), 1);
    EXPECT_EQ(animations.size(), 1);

    // A change of another setting announces neither.
    manager.publish({{"Net/ThemeName", QStringLiteral("Adwaita")}, {"Gtk/EnableAnimations", 0}});
    manager.publish(table(QStringLiteral("Yaru-Dark"), 0));
    ASSERT_TRUE(reaches(desktop, true, false));
    EXPECT_EQ(scheme.size(), 2);
    EXPECT_EQ(animations.size(), 1);

    for (const auto& [theme, dark] :
         {std::pair{"HighContrast", false}, std::pair{"Arc-Darker", true}, std::pair{"Breeze", false}}) {
        manager.publish(table(QString::fromLatin1(theme), 1));
        ASSERT_TRUE(reaches(desktop, dark, true)) << theme;
    }
}

TEST(DesktopSettingsFromXSettings, AManagerThatStartsLaterOrEndsIsFollowed) {
    DesktopSettings desktop;
    EXPECT_FALSE(desktop.prefersDark());
    EXPECT_TRUE(desktop.animationsEnabled());
    auto manager = std::make_unique<XSettingsManager>(table(QStringLiteral("Adwaita-dark"), 0));
    ASSERT_TRUE(reaches(desktop, true, false));
    manager.reset();
    ASSERT_TRUE(reaches(desktop, false, true));
    // A second manager after the first has gone.
    XSettingsManager second(table(QStringLiteral("Adwaita-dark"), 1));
    ASSERT_TRUE(reaches(desktop, true, true));
}

TEST(DesktopSettingsFromXSettings, SettingsOfAnotherTypeCountAsNone) {
    XSettingsManager manager(table(QStringLiteral("Adwaita-dark"), 0));
    DesktopSettings desktop;
    ASSERT_TRUE(reaches(desktop, true, false));
    // A theme name that is an integer, animations that are a string.
    manager.publish({{"Net/ThemeName", 1}, {"Gtk/EnableAnimations", QStringLiteral("0")}});
    ASSERT_TRUE(reaches(desktop, false, true));
}

} // namespace
