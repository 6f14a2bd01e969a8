#pragma once

#include "analytics/Analytics.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/AccessibilityThread.h"
#include "settings/LoginItem.h"
#include "settings/Preferences.h"
#include "settings/SettingsController.h"

#include "RecordingAnnouncer.h"
#include "ScratchSuite.h"
#include "TestSupport.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QVariantMap>

#include <memory>

// A Settings window over a suite of its own, with running analytics that
// record into events, a login item in a private folder and a recording
// announcer. The hot keys register with the X server only when asked.
class SettingsFixture {
public:
    struct Event {
        QString name;
        QVariantMap properties;
    };

    // The program file the login item runs, made on first use; its path
    // needs quoting and escaping in the entry.
    static QString program() {
        static const QString path = [] {
            const QString path = TestSupport::privateRoot() + QStringLiteral("/Vantrel Builds/100% ready/vantrel");
            TestSupport::writeFile(path, "#!/bin/sh\n", 0755);
            return path;
        }();
        return path;
    }

    explicit SettingsFixture(bool registerGlobally = false)
        : hotkeys(suite.store, registerGlobally), analytics(
                                                      suite.store, [] { return 0.0; },
                                                      [this](const QString& name, const QVariantMap& properties) {
                                                          if (name.startsWith(u"settings:"))
                                                              events.append({name, properties});
                                                      }),
          loginFile(TestSupport::uniquePath(QStringLiteral("autostart-")) +
                    QStringLiteral("/local.vantrel.mac.desktop")) {
        suite.store->set(Analytics::enabledKey, true);
        analytics.start();
        if (registerGlobally) {
            hotkeys.start();
        } else {
            hotkeys.loadBindings();
        }
    }

    // The window, made on first use so a test can prepare the settings first.
    SettingsController& window() {
        if (!m_window) {
            m_window =
                std::make_unique<SettingsController>(preferences, hotkeys, analytics, AccessibilityThread::shared(),
                                                     unavailable, LoginItem(loginFile, program()), &announcer);
        }
        return *m_window;
    }

    template <typename T>
    T* find(const QString& name) {
        return window().findChild<T*>(name);
    }

    // The line under a row's label that tells why its control failed.
    static QLabel* problemOf(QWidget* control) {
        QWidget* row = control;
        while (row && row->objectName() != u"row")
            row = row->parentWidget();
        return row ? row->findChild<QLabel*>(QStringLiteral("problem")) : nullptr;
    }

    // The text of the line that says why the save folder could not be
    // chosen, once it says something.
    QString folderProblem() {
        QLabel* problem = problemOf(find<QWidget>(QStringLiteral("folderLabel")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return problem && !problem->text().isEmpty(); }, TestSupport::stateDeadline));
        return problem ? problem->text() : QString();
    }

    // Clicks the save folder's "Choose…".
    void chooseFolder() {
        find<QWidget>(QStringLiteral("folderLabel"))->parentWidget()->findChild<QPushButton*>()->click();
    }

    // Qt's folder panel once it opens, after a look at the folder it starts
    // in; nothing (having failed the test) when it does not.
    QFileDialog* qtFolderPanel() {
        QFileDialog* panel = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (panel = find<QFileDialog>(QStringLiteral("folderPanel"))); },
                                    TestSupport::stateDeadline))
            << "Qt's panel did not open";
        return panel;
    }

    // Types into Qt's panel's name field as the user does, into the field
    // focused: the panel writes into a field without the focus the name of
    // what its list selects, and completing a typed path selects it.
    static void typeName(QFileDialog* panel, const QString& text) {
        QLineEdit* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel, TestSupport::stateDeadline));
        name->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, TestSupport::stateDeadline));
        name->setText(text);
    }

    ScratchSuite suite;
    Preferences preferences{suite.store};
    HotkeyManager hotkeys;
    QList<Event> events;
    Analytics analytics;
    const QString loginFile;
    RecordingAnnouncer announcer;
    // What the window says of problem reports: a build that can send them.
    SettingsController::Unavailable unavailable;

private:
    std::unique_ptr<SettingsController> m_window;
};
