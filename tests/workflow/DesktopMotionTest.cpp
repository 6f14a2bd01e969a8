// The desktop's animation setting as the capture feedback follows it, each
// test on a session bus of its own: from the desktop portal's Settings
// (another process here), else from GSettings (dconf, started on the bus).
#include "platform/DesktopSettings.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/MotionPreference.h"

#include "ManualScheduler.h"
#include "PortalSettingsService.h"
#include "RecordingAnnouncer.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using A = CaptureAcknowledgement;

const QString interface = QStringLiteral("org.gnome.desktop.interface");
const QString animations = QStringLiteral("enable-animations");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString scheme = QStringLiteral("color-scheme");

// A controller over the motion preference given, attached to a tray icon so
// that it animates when motion is not reduced; its time moves only when the
// test moves it, so nothing but a change of the setting removes what it shows.
struct Feedback {
    explicit Feedback(MotionPreference& motion)
        : controller({}, {&scheduler, [] { return std::vector<NotchDisplay>(); }, &motion, &announcer}) {
        controller.attach(trayIcon, QImage());
    }

    // Acknowledges a copy; whether it is drawn on (animated) or shown at once.
    bool acknowledgeAnimated() {
        controller.acknowledge(A::copied, false);
        return controller.menuImage().symbol().effect() == SymbolView::Effect::heldUndrawn;
    }

    ManualScheduler scheduler;
    RecordingAnnouncer announcer;
    QSystemTrayIcon trayIcon;
    CaptureFeedbackController controller;
};

bool waitFor(const std::function<bool()>& state) { return QTest::qWaitFor(state, TestSupport::stateDeadline); }

TEST(DesktopMotion, ThePortalsAnimationSettingDecidesAndItsChangeResetsTheFeedback) {
    PortalSettingsService portal(
        {interface, animations, QStringLiteral("b:true"), appearance, scheme, QStringLiteral("u:1")});
    DesktopSettings desktop;
    // Both values come in the portal's one answer.
    ASSERT_TRUE(waitFor([&] { return desktop.prefersDark(); }));
    MotionPreference motion(desktop);
    Feedback feedback(motion);
    EXPECT_FALSE(motion.reduceMotion());
    EXPECT_TRUE(feedback.acknowledgeAnimated());

    portal.set(interface, animations, QStringLiteral("b:false"));
    ASSERT_TRUE(waitFor([&] { return !feedback.controller.outcome(); })) << "the change did not reset the feedback";
    EXPECT_TRUE(motion.reduceMotion());
    EXPECT_FALSE(feedback.acknowledgeAnimated());
    EXPECT_EQ(feedback.controller.menuImage().symbol().drawProgress(feedback.scheduler.now()), 1);

    portal.set(interface, animations, QStringLiteral("b:true"));
    ASSERT_TRUE(waitFor([&] { return !feedback.controller.outcome(); }));
    EXPECT_FALSE(motion.reduceMotion());
    EXPECT_TRUE(feedback.acknowledgeAnimated());
}

TEST(DesktopMotion, AnimationsOffAtStartReduceMotionFromTheFirstAnswer) {
    PortalSettingsService portal({interface, animations, QStringLiteral("b:false")});
    DesktopSettings desktop;
    MotionPreference motion(desktop);
    ASSERT_TRUE(waitFor([&] { return motion.reduceMotion(); }));
    Feedback feedback(motion);
    EXPECT_FALSE(feedback.acknowledgeAnimated());
}

TEST(DesktopColourScheme, FollowsThePortalAndTakesNoPreferenceAsLight) {
    PortalSettingsService portal({appearance, scheme, QStringLiteral("u:1")});
    DesktopSettings desktop;
    ASSERT_TRUE(waitFor([&] { return desktop.prefersDark(); }));
    for (const auto& step :
         {std::pair{"u:2", false}, std::pair{"u:1", true}, std::pair{"u:0", false}, std::pair{"u:1", true}}) {
        portal.set(appearance, scheme, QString::fromLatin1(step.first));
        ASSERT_TRUE(waitFor([&] { return desktop.prefersDark() == step.second; })) << step.first;
    }
}

// The bus starts dconf's service with the bus's own environment: it must
// keep its database where this test's GSettings reads it.
void startedServicesUseThisTestsFolders() {
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> folders;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
        folders.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    QDBusMessage update = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_qs, u"/org/freedesktop/DBus"_qs,
                                                         u"org.freedesktop.DBus"_qs, u"UpdateActivationEnvironment"_qs);
    update.setArguments({QVariant::fromValue(folders)});
    ASSERT_EQ(QDBusConnection::sessionBus().call(update).type(), QDBusMessage::ReplyMessage);
}

void gsettings(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("gsettings"), arguments);
    ASSERT_TRUE(process.waitForFinished(TestSupport::stateDeadline));
    ASSERT_EQ(process.exitCode(), 0) << arguments.join(u' ').toStdString();
}

TEST(DesktopMotion, WithoutThePortalGSettingsDecidesAndItsChangeResetsTheFeedback) {
    startedServicesUseThisTestsFolders();
    DesktopSettings desktop;
    MotionPreference motion(desktop);
    Feedback feedback(motion);
    EXPECT_FALSE(motion.reduceMotion());
    EXPECT_TRUE(feedback.acknowledgeAnimated());

    gsettings({QStringLiteral("set"), interface, animations, QStringLiteral("false")});
    ASSERT_TRUE(waitFor([&] { return !feedback.controller.outcome(); })) << "the change did not reset the feedback";
    EXPECT_TRUE(motion.reduceMotion());
    EXPECT_FALSE(feedback.acknowledgeAnimated());

    gsettings({QStringLiteral("reset"), interface, animations});
    ASSERT_TRUE(waitFor([&] { return !motion.reduceMotion(); }));
}

} // namespace
