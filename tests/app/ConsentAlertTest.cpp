/*
 * Checks the modal question that asks for analytics consent, by running it for real and answering
 * it from zero-delay timers. The question blocks its caller, so each test queues its timer first,
 * and the callback then runs inside the alert's nested event loop. The table test presses a button
 * or key and compares the returned answer and the texts copied out while the alert was open. The
 * last test raises SIGTERM instead and looks at what the settings store holds afterwards.
 */
#include "app/shell/ConsentAlert.h"

#include "analytics/Analytics.h"
#include "app/TerminationSignals.h"

#include "ScratchSuite.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

namespace {

// What the alert showed, read while it was open.
struct Shown {
    bool seen = false;
    QString text;
    QString informativeText;
    QStringList buttons;
    QString defaultButton;
};

// One way to answer: the row's name, the act done on the open alert, and the answer the call must
// then return.
struct AnswerRow {
    std::string name;
    std::function<void(QMessageBox&)> answer;
    bool agreed;
};

QAbstractButton* buttonTitled(QMessageBox& alert, const QString& title) {
    for (QAbstractButton* button : alert.buttons()) {
        if (button->text() == title) return button;
    }
    return nullptr;
}

class ConsentAlert : public testing::TestWithParam<AnswerRow> {};

TEST_P(ConsentAlert, AsksOnceAndReturnsTheAnswer) {
    Shown shown;
    // Answers once the alert's own event loop runs.
    QTimer::singleShot(0, [&] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Leaves `seen` false, which the first assertion after the call reports.
        if (!alert) return;
        shown.seen = true;
        shown.text = alert->text();
        shown.informativeText = alert->informativeText();
        // Left to right as shown, whatever the style's button order.
        QList<QAbstractButton*> buttons = alert->buttons();
        std::sort(buttons.begin(), buttons.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        for (QAbstractButton* button : buttons)
            shown.buttons.append(button->text());
        if (alert->defaultButton()) shown.defaultButton = alert->defaultButton()->text();
        GetParam().answer(*alert);
    });
    const std::optional<bool> agreed = askForAnalyticsConsent();
    ASSERT_TRUE(shown.seen) << "no modal alert was shown";
    // An empty optional equals neither true nor false, so a question that ended without an answer
    // fails every row.
    EXPECT_EQ(agreed, GetParam().agreed);
    EXPECT_EQ(shown.text, QStringLiteral("Help improve Vantrel?"));
    EXPECT_EQ(shown.informativeText,
              QStringLiteral("Share feature usage, capture timings and error categories with Vantrel through PostHog "
                             "in the EU. Screenshot contents, typed text, clipboard contents and file names are never "
                             "included. You can change this in Settings → Privacy."));
    // Two buttons in all, together with the two titles found below, rule out a third choice.
    EXPECT_EQ(shown.buttons.size(), 2);
    EXPECT_TRUE(shown.buttons.contains(QStringLiteral("Share Analytics")));
    EXPECT_TRUE(shown.buttons.contains(QStringLiteral("Not Now")));
    EXPECT_EQ(shown.defaultButton, QStringLiteral("Share Analytics"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConsentAlert,
    testing::Values(
        AnswerRow{"share", [](QMessageBox& alert) { buttonTitled(alert, QStringLiteral("Share Analytics"))->click(); },
                  true},
        AnswerRow{"not_now", [](QMessageBox& alert) { buttonTitled(alert, QStringLiteral("Not Now"))->click(); },
                  false},
        AnswerRow{"return_takes_the_default", [](QMessageBox& alert) { QTest::keyClick(&alert, Qt::Key_Return); },
                  true},
        AnswerRow{"escape_declines", [](QMessageBox& alert) { QTest::keyClick(&alert, Qt::Key_Escape); }, false}),
    TestSupport::RowName());

// SIGTERM while the question is open ends the run as any SIGTERM does; it is
// no answer, so nothing is stored and the question comes again next time.
TEST(ConsentQuestion, ATerminationSignalWhileItIsOpenStoresNoAnswer) {
    ScratchSuite suite;
    Analytics analytics(
        suite.store, [] { return 0.0; }, [](const QString&, const QVariantMap&) {});
    analytics.setConsentAlert(&askForAnalyticsConsent);
    analytics.start();
    // Set up before the signal is raised, since SIGTERM's default action would end the whole test
    // program.
    TerminationSignals signals_([] { QCoreApplication::quit(); });
    bool asked = false;
    // The first timer opens the question and stays blocked in it; the second then fires in the
    // nested loop and raises the signal.
    QTimer::singleShot(0, [&] {
        analytics.presentConsentPrompt();
        QCoreApplication::quit();
    });
    QTimer::singleShot(0, [&] {
        asked = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        std::raise(SIGTERM);
    });
    // The normal run's event loop, which the signal ends.
    QCoreApplication::exec();
    // Shows that the question was really open, as the two checks below would also hold if it had
    // never appeared.
    EXPECT_TRUE(asked);
    EXPECT_FALSE(suite.store->hasStoredValue(Analytics::enabledKey));
    EXPECT_FALSE(analytics.enabled());
}

} // namespace
