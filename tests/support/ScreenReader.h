#pragma once

#include "TestSupport.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

// A screen reader for this process's windows, in a D-Bus session of the
// test's own (SESSION_BUS): it turns accessibility on as a screen reader
// does, then listens on the accessibility bus in the program given
// (ScreenReaderProgram) and keeps what it heard.
class ScreenReader {
public:
    struct Heard {
        QString type;
        int detail1 = 0;
        QString text;
        QString role;
        QString name;
    };

    explicit ScreenReader(QString program) : m_program(std::move(program)) {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                read(QString::fromUtf8(m_process.readLine()).trimmed());
        });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~ScreenReader() {
        m_process.kill();
        m_process.waitForFinished();
    }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Before anything of this process asks for the accessibility bus: Qt's
    // bridge reads the switch once, when the bus starts, and this first
    // message to it is what starts it.
    void start() {
        QDBusMessage set =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled")
            << QVariant::fromValue(QDBusVariant(true));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(set);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, TestSupport::stateDeadline))
            << "this process's accessibility did not come on";
        // Listening starts once the bridge is up: one that sets itself up
        // meanwhile may miss the listener.
        m_process.start(m_program);
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_ready; }, TestSupport::stateDeadline))
            << "the screen reader did not start";
        // The bridge learns of the listener from the registry's signal on
        // its own connection: after a round trip on that connection the
        // signal has arrived, and its handling is among the posted events.
        const QDBusMessage ping = QDBusConnection(QStringLiteral("a11y"))
                                      .call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                                           QStringLiteral("org.freedesktop.DBus.Peer"),
                                                                           QStringLiteral("Ping")));
        ASSERT_EQ(ping.type(), QDBusMessage::ReplyMessage) << ping.errorMessage().toStdString();
        QCoreApplication::sendPostedEvents();
    }

    // Whether the registry lists this process among the desktop's
    // applications: Qt's bridge has embedded it there, and with the screen
    // reader's listeners registered it hands each key event to the registry
    // before the application has it.
    static bool applicationOnRegistry() {
        const QDBusConnection bus(QStringLiteral("a11y"));
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
            QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren")));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
        const QDBusArgument children = reply.arguments().constFirst().value<QDBusArgument>();
        bool found = false;
        children.beginArray();
        while (!children.atEnd()) {
            QString name;
            QDBusObjectPath path;
            children.beginStructure();
            children >> name >> path;
            children.endStructure();
            found = found || name == bus.baseService();
        }
        children.endArray();
        return found;
    }

    // The first event heard that matches, once heard; nothing when none is
    // within the deadline.
    std::optional<Heard> waitFor(const std::function<bool(const Heard&)>& matches) {
        const auto found = [&] { return std::find_if(m_heard.begin(), m_heard.end(), matches); };
        if (!QTest::qWaitFor([&] { return found() != m_heard.end(); }, TestSupport::stateDeadline)) return std::nullopt;
        return *found();
    }

private:
    void read(const QString& line) {
        if (line == u"ready") {
            m_ready = true;
            return;
        }
        const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
        m_heard.push_back({event.value(u"type").toString(), event.value(u"detail1").toInt(),
                           event.value(u"text").toString(), event.value(u"role").toString(),
                           event.value(u"name").toString()});
    }

    const QString m_program;
    QProcess m_process;
    bool m_ready = false;
    std::vector<Heard> m_heard;
};
