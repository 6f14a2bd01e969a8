#include "SettingsFixture.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// What the session's accessibility bus says of IsEnabled.
std::optional<bool> accessibilityEnabled() {
    QDBusMessage get = QDBusMessage::createMethodCall(u"org.a11y.Bus"_qs, u"/org/a11y/bus"_qs,
                                                      u"org.freedesktop.DBus.Properties"_qs, u"Get"_qs);
    get.setArguments({u"org.a11y.Status"_qs, u"IsEnabled"_qs});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool) return std::nullopt;
    return value.toBool();
}

// The services the session starts (the accessibility bus, which keeps its
// switch in the desktop's settings) keep their settings in memory, so the
// user's own settings neither decide the test nor are changed by it.
void keepServiceSettingsInMemory() {
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage update = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_qs, u"/org/freedesktop/DBus"_qs,
                                                         u"org.freedesktop.DBus"_qs, u"UpdateActivationEnvironment"_qs);
    update.setArguments({QVariant::fromValue(QMap<QString, QString>{{u"GSETTINGS_BACKEND"_qs, u"memory"_qs}})});
    ASSERT_EQ(QDBusConnection::sessionBus().call(update).type(), QDBusMessage::ReplyMessage);
}

// Each test runs in a session of its own, whose accessibility bus starts
// with accessibility off.
TEST(EnableAccessibility, TurnsItOnThroughTheAccessibilityBusAndSaysSo) {
    keepServiceSettingsInMemory();
    ASSERT_EQ(accessibilityEnabled(), false);
    SettingsFixture fixture;
    QLabel* message = fixture.find<QLabel>(u"message"_qs);
    const QString before = message->text();
    fixture.find<QPushButton>(u"enablePasteAccessibility"_qs)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return message->text() != before; }, TestSupport::stateDeadline));
    EXPECT_EQ(message->text(), u"Accessibility is on now: apps you start from now on let Capture and paste find "
                               u"their text fields. Restart an app that was already open."_qs);
    EXPECT_EQ(accessibilityEnabled(), true);
    fixture.find<QPushButton>(u"enablePasteAccessibility"_qs)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return message->text().startsWith(u"Accessibility is already on."_qs); },
                                TestSupport::stateDeadline))
        << message->text().toStdString();
}

} // namespace
