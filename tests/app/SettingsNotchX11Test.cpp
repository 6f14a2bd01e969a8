// Settings on a computer whose displays have no notch: the notch
// confirmation's switch would do nothing, so it says so and takes no click.
#include "DelegateFixture.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include "Programs.h"
#include "settings/Preferences.h"
#include "settings/SettingsController.h"
#include "settings/SettingsSwitch.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

const QString noNotch = QStringLiteral("No display of this computer has a notch, so this confirmation never shows.");

TEST(SettingsNotch, TheSwitchSaysWhyItDoesNothingAndTakesNoClick) {
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    delegate.shell().buildMenus();
    delegate.shell().showSettings();
    SettingsController& settings = *delegate.shell().settingsController();
    settings.selectPage(SettingsController::general);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings, TestSupport::stateDeadline));
    auto* notch = settings.findChild<SettingsSwitch*>(Preferences::notchFeedbackKey);
    ASSERT_NE(notch, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notch->isVisible(); }, TestSupport::stateDeadline));

    EXPECT_FALSE(notch->isEnabled());
    EXPECT_EQ(notch->accessibleDescription(), noNotch);
    // The reason sits beside the switch, in its row.
    QStringList rowTexts;
    for (const QLabel* label : notch->parentWidget()->findChildren<QLabel*>())
        if (label->isVisible()) rowTexts.append(label->text());
    EXPECT_TRUE(rowTexts.contains(noNotch)) << rowTexts.join(u" | ").toStdString();

    // A click on it, then one on the switch above it: once that one has
    // taken effect, the X server's events before it have been handled too.
    auto* trim = settings.findChild<SettingsSwitch*>(Preferences::trimShadowKey);
    ASSERT_NE(trim, nullptr);
    const bool trimmed = delegate.preferences().trimShadow();
    for (const SettingsSwitch* target : {notch, trim}) {
        const QPoint centre = target->mapToGlobal(target->rect().center());
        ASSERT_TRUE(TestSupport::xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                                          QString::number(centre.y()), QStringLiteral("click"), QStringLiteral("1")}));
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return delegate.preferences().trimShadow() != trimmed; }, TestSupport::stateDeadline));
    EXPECT_FALSE(notch->isChecked());
    EXPECT_FALSE(delegate.preferences().notchFeedback());
}

} // namespace
