#pragma once

#include "LeakCheckOff.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

// A whole run of the application (VANTREL_PATH) with a private home whose
// analytics question is answered, so the editor (shown when no tray takes
// the icon) is its only window at its start.
struct PrivateRun {
    explicit PrivateRun(const QStringList& arguments = {}) {
        home = TestSupport::newFolder(QStringLiteral("stuck-"));
        data = home + QStringLiteral("/data");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        EXPECT_TRUE(QDir().mkpath(home + QStringLiteral("/runtime")));
        EXPECT_TRUE(QFile::setPermissions(home + QStringLiteral("/runtime"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        store(R"("analyticsEnabled": {"bool": false})");
        process.setProcessEnvironment(environment);
        startArguments = arguments;
    }
    ~PrivateRun() {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished(TestSupport::stateDeadline);
    }

    void start() { process.start(QStringLiteral(VANTREL_PATH), startArguments); }

    // A thread inside a call to a file system that does not answer would
    // hold a sanitizer build's end (TestSupport::withoutLeakCheck).
    void withoutLeakCheck() {
        QProcessEnvironment environment = process.processEnvironment();
        TestSupport::withoutLeakCheck(environment);
        process.setProcessEnvironment(environment);
    }

    // Writes the settings the run starts with: members of the settings
    // file's object.
    void store(const QByteArray& settings) {
        EXPECT_TRUE(TestSupport::writeFile(home + QStringLiteral("/config/Vantrel/local.vantrel.mac.json"),
                                           "{" + settings + "}", 0600));
    }

    // The run's visible windows titled as the editor is (the heads-up is
    // too).
    QStringList shownWindows() { return X11TestWindows::windowsOf(process.processId(), QStringLiteral("Vantrel")); }

    // The editor window once it shows, the run's only window at its start;
    // empty when it does not.
    QString editorWindow() {
        QString found;
        const bool ended = QTest::qWaitFor(
            [&] {
                found = shownWindows().value(0);
                return !found.isEmpty() || process.state() == QProcess::NotRunning;
            },
            TestSupport::stateDeadline);
        return ended ? found : QString();
    }

    // Whether the run ends, normally and with status 0, within the shared deadline.
    void expectEndsNormally() {
        ASSERT_TRUE(process.waitForFinished(TestSupport::stateDeadline)) << "the application did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    QString home;
    QString data;
    QStringList startArguments;
    QProcess process;
};
