/*
 * Runs the start of an application delegate in three situations and checks what the user sees and
 * what gets recorded. Each test builds its delegate, calls start() on the shell, reads the results
 * and then calls shutdown(). Where a modal question may appear, a zero timer is queued before
 * start(), because the modal event loop would otherwise keep the test from reaching its next line.
 */
#include "DelegateFixture.h"

#include "TestSupport.h"
#include "UnwritableSettings.h"
#include "diagnostics/Metrics.h"
#include "settings/ElidedLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers the consent question, once it shows, with the button of that title.
void answerConsentWith(const QString& title) {
    // The zero timer fires only once an event loop runs, which is the question's own loop when
    // start() opens it.
    QTimer::singleShot(0, [title] {
        // The cast gives null both when no modal widget is open and when it is not a message box;
        // nothing is clicked then.
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!alert) return;
        for (QAbstractButton* button : alert->buttons())
            if (button->text() == title) button->click();
    });
}

// The user's answer cannot be stored: the start goes on and says why.
TEST(Start, AConsentAnswerThatCannotBeStoredIsShownAndTheStartGoesOn) {
    AnalyticsHarness harness;
    AppDelegate delegate(AppDelegate::Services{.provider = std::make_unique<EmptyDesktop>(),
                                               .defaults = harness.defaults,
                                               .registerGlobally = false,
                                               .analytics = &harness.analytics});
    const UnwritableSettings unwritable;
    answerConsentWith(QStringLiteral("Not Now"));
    EXPECT_NO_THROW(delegate.shell().start());
    EXPECT_EQ(delegate.session().controls().status->text(), unwritable.failure());
    EXPECT_TRUE(delegate.feedback().isVisible());
    EXPECT_EQ(delegate.feedback().messageLabel()->text(), unwritable.failure());
    EXPECT_FALSE(harness.defaults->hasStoredValue(Analytics::enabledKey));
    // An existing editor shows that start() went past the failed store.
    EXPECT_NE(delegate.session().editor(), nullptr);
    delegate.shutdown();
}

// A build without an analytics service has nothing to ask about.
TEST(Start, ABuildThatCannotSendAsksNothing) {
    const std::shared_ptr<DefaultsStore> defaults = DefaultsStore::suite(TestSupport::freshSuiteName());
    // The default-constructed service is what leaves canSend() false; the assertion below confirms
    // it before the rest relies on it.
    Analytics analytics(
        defaults, [] { return 0.0; }, {}, AnalyticsService{});
    ASSERT_FALSE(analytics.canSend());
    AppDelegate delegate(AppDelegate::Services{.provider = std::make_unique<EmptyDesktop>(),
                                               .defaults = defaults,
                                               .registerGlobally = false,
                                               .analytics = &analytics});
    bool asked = false;
    QTimer::singleShot(0, [&] {
        asked = QApplication::activeModalWidget() != nullptr;
        // Closing an unexpected question lets start() return, so the test fails on its expectation
        // instead of hanging.
        if (asked) QApplication::activeModalWidget()->close();
    });
    delegate.shell().start();
    // Fires the timer if start() ran no event loop, while the captured local still exists.
    QCoreApplication::processEvents();
    EXPECT_FALSE(asked);
    EXPECT_FALSE(defaults->hasStoredValue(Analytics::enabledKey));
    delegate.shutdown();
    DefaultsStore::removeSuite(defaults->name());
}

// Offscreen there is no keyboard handler: the registration fails, and the
// failure goes through the one error presenter like any other.
TEST(Start, AHotKeyFailureIsPresentedAsAnOperationError) {
    DelegateFixture fixture(true);
    AppDelegate& delegate = *fixture.delegate;
    // The metrics are shared by the whole process, so rows from earlier tests may be present. With
    // 7 rows before, mid(7) below yields only what this start added.
    const qsizetype before = Metrics::shared().rows().size();
    delegate.shell().start();
    const QString message = delegate.shortcutManager().errorMessage();
    // An empty message could match empty labels, so the comparisons below would prove nothing.
    ASSERT_FALSE(message.isEmpty());
    EXPECT_EQ(delegate.session().controls().status->text(), message);
    EXPECT_EQ(delegate.feedback().messageLabel()->text(), message);
    QList<QVariantMap> errors;
    for (const QVariantMap& row : Metrics::shared().rows().mid(before))
        if (row.value(QStringLiteral("event")).toString() == u"operation_error") errors.append(row);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].value(QStringLiteral("stage")).toString(), u"hotkey_registration"_qs);
    bool recorded = false;
    // Other events may surround the expected one, so a single match anywhere is enough.
    for (const auto& event : fixture.harness.events)
        recorded |= event.name == u"app:operation_fail" &&
                    event.properties.value(QStringLiteral("operation_stage")) == u"hotkey_registration"_qs;
    EXPECT_TRUE(recorded);
    delegate.shutdown();
}

} // namespace
