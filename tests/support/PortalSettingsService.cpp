/*
 * Talks with the portal program over its standard streams, one line of answer at a time: "ready"
 * after the start, then "set" for each value written. Each answer is read before the next request,
 * which keeps the two in step.
 */
#include "PortalSettingsService.h"
#include "TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

PortalSettingsService::PortalSettingsService(const QStringList& values) {
    EXPECT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "the test has no session bus";
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(PORTAL_SETTINGS_PROGRAM), values);
    expectLine("ready");
}

PortalSettingsService::~PortalSettingsService() {
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(TestSupport::stateDeadline)) m_process.kill();
}

void PortalSettingsService::set(const QString& nameSpace, const QString& key, const QString& value) {
    // The fields are joined by spaces, so none may contain one.
    m_process.write(QStringList{nameSpace, key, value}.join(u' ').toUtf8() + '\n');
    expectLine("set");
}

void PortalSettingsService::expectLine(const QByteArray& expected) {
    // A failed assertion leaves only this function; its caller goes on.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_process.canReadLine(); }, TestSupport::stateDeadline))
        << "the portal program said nothing; it ended with status " << m_process.exitCode();
    EXPECT_EQ(m_process.readLine().trimmed(), expected);
}
