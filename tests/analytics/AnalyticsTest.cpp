/*
 * Pins down when analytics records events and what they carry, by driving an instance through a
 * harness and reading back the event list. Tests that need consent call enable(), which starts,
 * consents and clears the list, so that later checks see just what the test caused. The harness
 * clock moves only when a test changes harness.now, which makes durations and session limits
 * exact. Operations are matched by id from their start to their finish, failure or cancel, and
 * documents report edits through their onEdit hook. The first foreground event after consent
 * brings a session start with it, which is why expected lists often begin with one.
 */
#include "analytics/Analytics.h"

#include "analytics/AnalyticsPrivacy.h"
#include "document/CaptureDocument.h"
#include "document/CategorizedOperationError.h"

#include "AnalyticsHarness.h"
#include "TestSupport.h"
#include "UnwritableSettings.h"

#include "document/LabError.h"

#include <QCoreApplication>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

const QString sessionStart = QStringLiteral("app:session_start");

// Gives an id in the form in which events carry it: upper case, without braces.
QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

class AnalyticsFrontEnd : public testing::Test {
protected:
    // start() must come before setEnabled(), because consent given earlier is stored but does not
    // switch recording on. Clearing drops the first-seen and launch events that consent produces.
    // No session is open yet at this point.
    void enable() {
        harness.analytics.start();
        harness.analytics.setEnabled(true);
        harness.events.clear();
    }

    AnalyticsHarness harness;
    // Declared after harness, since members are initialised in order of declaration and this one
    // binds to a part of it.
    Analytics& analytics = harness.analytics;
};

TEST_F(AnalyticsFrontEnd, NothingIsRecordedBeforeConsent) {
    analytics.start();
    analytics.track(AnalyticsEvent::captureStart);
    analytics.startOperation(AnalyticsEvent::exportStart, QUuid::createUuid());
    EXPECT_TRUE(harness.events.isEmpty());
    EXPECT_TRUE(analytics.configured());
    EXPECT_FALSE(analytics.enabled());
    // The key must stay absent rather than become false: an absent value means the question is
    // still open, while false is a refusal.
    EXPECT_FALSE(harness.defaults->hasStoredValue(Analytics::enabledKey));
}

TEST_F(AnalyticsFrontEnd, ConsentGivesFirstSeenAndLaunchButNoSession) {
    analytics.start();
    int asked = 0;
    // The alert counts its calls and answers yes each time, as the incremented count is above
    // zero. The second prompt must find the stored answer and not ask again, so the count stays at
    // 1.
    analytics.setConsentAlert([&] { return ++asked > 0; });
    analytics.presentConsentPrompt();
    analytics.presentConsentPrompt();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(analytics.enabled());
    EXPECT_EQ(harness.defaults->boolean(Analytics::enabledKey), true);
    ASSERT_EQ(harness.names(),
              (QStringList{QStringLiteral("app:analytics_start"), QStringLiteral("app:launch_start")}));
    const QVariantMap launch = harness.events.last().properties;
    EXPECT_EQ(launch.value(QStringLiteral("display_count")).toInt(), 1);
    EXPECT_EQ(launch.value(QStringLiteral("has_screen_access")), QVariant(true));
    // A missing date becomes an empty string, which then fails the pattern below with a readable
    // message.
    const QString firstSeen = harness.defaults->string(QStringLiteral("analyticsFirstSeen")).value_or(QString());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")).match(firstSeen).hasMatch())
        << firstSeen.toStdString();
    EXPECT_EQ(launch.value(QStringLiteral("analytics_first_seen_date")).toString(), firstSeen);
}

TEST_F(AnalyticsFrontEnd, DecliningStoresTheAnswerAndRecordsNothing) {
    analytics.start();
    analytics.setConsentAlert([] { return false; });
    analytics.presentConsentPrompt();
    // The refusal is stored as false, so it can be told from a question that was never answered.
    EXPECT_EQ(harness.defaults->boolean(Analytics::enabledKey), false);
    EXPECT_FALSE(analytics.enabled());
    analytics.track(AnalyticsEvent::settings);
    EXPECT_TRUE(harness.events.isEmpty());
}

TEST_F(AnalyticsFrontEnd, WithoutAConsentAlertTheQuestionStaysOpen) {
    analytics.start();
    // An empty function replaces the harness's yes. With no way to ask, nothing may be stored, or
    // the open question would pass for a refusal.
    analytics.setConsentAlert({});
    analytics.presentConsentPrompt();
    EXPECT_FALSE(harness.defaults->hasStoredValue(Analytics::enabledKey));
    EXPECT_FALSE(analytics.enabled());
}

TEST_F(AnalyticsFrontEnd, AnAnswerThatCannotBeStoredReachesTheCallerAndChangesNothing) {
    analytics.start();
    {
        // The harness's alert still answers yes, so the prompt gets as far as storing that answer.
        // The inner block ends this object's life before the stored value is checked.
        const UnwritableSettings unwritable;
        try {
            analytics.presentConsentPrompt();
            FAIL() << "a consent that could not be stored reported success";
        } catch (const LabError& error) {
            EXPECT_EQ(error.message(), unwritable.failure());
        }
    }
    // The exception alone is not enough: recording must not have been switched on, nor a launch
    // recorded, before the store failed.
    EXPECT_FALSE(analytics.enabled());
    EXPECT_FALSE(harness.defaults->hasStoredValue(Analytics::enabledKey));
    EXPECT_TRUE(harness.events.isEmpty());
}

TEST_F(AnalyticsFrontEnd, AStoredConsentEnablesAtStart) {
    // A stored first-seen date keeps app:analytics_start out of the list, and a stored build that
    // differs from the running one brings app:version_update before the launch. Afterwards the
    // running build number must have replaced the old one.
    harness.defaults->set(QStringLiteral("analyticsFirstSeen"), QStringLiteral("2026-01-02T03:04:05Z"));
    harness.defaults->set(QStringLiteral("analyticsBuild"), QStringLiteral("an older build"));
    harness.defaults->set(Analytics::enabledKey, true);
    analytics.start();
    EXPECT_TRUE(analytics.enabled());
    EXPECT_EQ(harness.names(), (QStringList{QStringLiteral("app:version_update"), QStringLiteral("app:launch_start")}));
    EXPECT_EQ(harness.defaults->string(QStringLiteral("analyticsBuild")), QStringLiteral(EXPECTED_BUILD_NUMBER));
}

TEST_F(AnalyticsFrontEnd, BeforeStartTheAnswerIsOnlyStored) {
    analytics.setEnabled(true);
    EXPECT_EQ(harness.defaults->boolean(Analytics::enabledKey), true);
    // Consent and recording are separate states: the answer is already stored as true, but
    // recording waits for start().
    EXPECT_FALSE(analytics.enabled());
    EXPECT_TRUE(harness.events.isEmpty());
}

TEST_F(AnalyticsFrontEnd, SettingTheCurrentValueOnlyRewritesTheAnswer) {
    enable();
    // enable() has already given consent, so this call is no change and must not record a second
    // launch.
    analytics.setEnabled(true);
    EXPECT_TRUE(harness.events.isEmpty());
    EXPECT_TRUE(analytics.enabled());
}

TEST_F(AnalyticsFrontEnd, EveryEventCarriesTheContext) {
    enable();
    analytics.track(AnalyticsEvent::settings, {{AnalyticsField::preference, QStringLiteral("theme")}});
    ASSERT_EQ(harness.names(), (QStringList{sessionStart, QStringLiteral("settings:page_view")}));
    // The loop includes the session start, which analytics adds itself, so the context is not
    // limited to events that a caller tracks.
    for (const auto& event : harness.events) {
        SCOPED_TRACE(event.name.toStdString());
        for (const QString& key : AnalyticsPrivacy::contextKeys())
            EXPECT_TRUE(event.properties.contains(key)) << key.toStdString();
        EXPECT_EQ(event.properties.value(QStringLiteral("schema_version")), QVariant(1));
        EXPECT_EQ(event.properties.value(QStringLiteral("environment")), QStringLiteral("beta"));
        EXPECT_EQ(event.properties.value(QStringLiteral("is_internal_user")), QVariant(false));
        EXPECT_EQ(event.properties.value(QStringLiteral("app_namespace")), QStringLiteral("local.vantrel.mac"));
        EXPECT_EQ(event.properties.value(QStringLiteral("$geoip_disable")), QVariant(true));
    }
    EXPECT_EQ(harness.events[1].properties.value(QStringLiteral("preference_name")), QStringLiteral("theme"));
    // The session start carries the synthetic flag too; it is false here because the tracked event
    // did not set it.
    EXPECT_EQ(harness.events[0].properties.value(QStringLiteral("is_synthetic")), QVariant(false));
}

struct VersionRow {
    std::string name;
    QString applicationVersion;
    QString reported;
};

class AnalyticsVersion : public testing::TestWithParam<VersionRow> {};

TEST_P(AnalyticsVersion, EventsCarryTheApplicationsVersionAndTheBuildNumber) {
    const QString saved = QCoreApplication::applicationVersion();
    // The application version is shared by the whole process. It is set before the harness is
    // built and put back before the first assertion, because a failed ASSERT returns from the test
    // and would skip a later restore.
    QCoreApplication::setApplicationVersion(GetParam().applicationVersion);
    AnalyticsHarness harness;
    harness.analytics.start();
    harness.analytics.setEnabled(true);
    QCoreApplication::setApplicationVersion(saved);
    ASSERT_FALSE(harness.events.isEmpty());
    for (const auto& event : harness.events) {
        SCOPED_TRACE(event.name.toStdString());
        EXPECT_EQ(event.properties.value(QStringLiteral("app_version")), GetParam().reported);
        EXPECT_EQ(event.properties.value(QStringLiteral("app_build")), QStringLiteral(EXPECTED_BUILD_NUMBER));
    }
}

// An empty application version must be reported as "unknown" and not as empty text; the build
// number does not depend on the version.
INSTANTIATE_TEST_SUITE_P(Table, AnalyticsVersion,
                         testing::Values(VersionRow{"set", QStringLiteral("2.1"), QStringLiteral("2.1")},
                                         VersionRow{"unset", QString(), QStringLiteral("unknown")}),
                         TestSupport::RowName());

TEST_F(AnalyticsFrontEnd, SyntheticContentAndInternalRunsAreInternal) {
    enable();
    // One call gives two events, the session start at index 0 and the document at index 1. The
    // synthetic flag must reach the session start as well, and a synthetic event also counts as
    // coming from an internal user.
    analytics.track(AnalyticsEvent::document, {{AnalyticsField::synthetic, true}});
    ASSERT_EQ(harness.events.size(), 2);
    EXPECT_EQ(harness.events[0].properties.value(QStringLiteral("is_synthetic")), QVariant(true));
    EXPECT_EQ(harness.events[1].properties.value(QStringLiteral("is_internal_user")), QVariant(true));

    AnalyticsHarness internal;
    // With consent stored beforehand, start() itself records events. These must already carry the
    // validation environment, so the internal flag has to take effect before the first of them.
    internal.defaults->set(Analytics::enabledKey, true);
    internal.analytics.start(true);
    ASSERT_FALSE(internal.events.isEmpty());
    for (const auto& event : internal.events) {
        EXPECT_EQ(event.properties.value(QStringLiteral("environment")), QStringLiteral("validation"));
        EXPECT_EQ(event.properties.value(QStringLiteral("is_internal_user")), QVariant(true));
    }
}

struct IdleRow {
    std::string name;
    double idleSeconds;
    bool rotates;
};

// Adds the parameter interface alone, since AnalyticsFrontEnd already derives from testing::Test
// and TestWithParam would bring in that base a second time.
class AnalyticsSessions : public AnalyticsFrontEnd, public testing::WithParamInterface<IdleRow> {};

TEST_P(AnalyticsSessions, RotateOnlyAfterHalfAnHourIdle) {
    enable();
    analytics.track(AnalyticsEvent::settings);
    const QString first = harness.events.last().properties.value(QStringLiteral("analytics_session_id")).toString();
    harness.events.clear();
    // The clock begins at 100. After 1800 idle seconds it reads 1900 and the limit is reached, so
    // a session start and a new id are expected; after 1799.9 the old id stays. The limit is
    // therefore inclusive.
    harness.now += GetParam().idleSeconds;
    analytics.track(AnalyticsEvent::tool);
    const QString second = harness.events.last().properties.value(QStringLiteral("analytics_session_id")).toString();
    EXPECT_EQ(harness.names().contains(sessionStart), GetParam().rotates);
    EXPECT_EQ(first != second, GetParam().rotates);
}

INSTANTIATE_TEST_SUITE_P(Rows, AnalyticsSessions,
                         testing::Values(IdleRow{"Idle1800", 1800, true}, IdleRow{"Idle1799_9", 1799.9, false},
                                         IdleRow{"Idle0", 0, false}),
                         TestSupport::RowName());

TEST_F(AnalyticsFrontEnd, BackgroundWorkNeitherOpensNorExtendsASession) {
    enable();
    // The false argument marks background work. It is recorded without a session start, although
    // no session is open yet.
    analytics.track(AnalyticsEvent::reportSend, {}, false);
    EXPECT_EQ(harness.names(), QStringList{QStringLiteral("support:report_send")});
    analytics.track(AnalyticsEvent::settings);
    const QString session = harness.events.last().properties.value(QStringLiteral("analytics_session_id")).toString();
    harness.now += 1801;
    // 1801 seconds have passed since the last foreground event, yet the background event keeps the
    // old session id. The settings event follows at the same clock time: had the background event
    // counted as activity, the idle time would be 0 and the session would not change.
    analytics.track(AnalyticsEvent::reportSend, {}, false);
    EXPECT_EQ(harness.events.last().properties.value(QStringLiteral("analytics_session_id")).toString(), session);
    analytics.track(AnalyticsEvent::settings);
    EXPECT_NE(harness.events.last().properties.value(QStringLiteral("analytics_session_id")).toString(), session);
}

TEST_F(AnalyticsFrontEnd, AnOperationIsTimedFromItsFirstStartToItsOnlyFinish) {
    enable();
    const QUuid id = QUuid::createUuid();
    analytics.startOperation(AnalyticsEvent::captureStart, id, {{AnalyticsField::mode, QStringLiteral("area")}});
    // A second start with a pending id is ignored. It records no event and does not replace the
    // mode, so the end event still says "area".
    analytics.startOperation(AnalyticsEvent::captureStart, id, {{AnalyticsField::mode, QStringLiteral("window")}});
    harness.now += 2;
    // The clock went from 100 to 102, which gives 2000 ms. The end event joins the properties of
    // the start with those given here, so it has both the mode and the width. The operation is
    // then gone, which leaves the next finish nothing to record.
    analytics.finishOperation(AnalyticsEvent::captureEnd, id, {{AnalyticsField::width, 200}});
    analytics.finishOperation(AnalyticsEvent::captureEnd, id);
    const auto recorded = harness.withoutSessions();
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_EQ(recorded[0].name, QStringLiteral("capture:request_start"));
    EXPECT_EQ(recorded[0].properties.value(QStringLiteral("operation_id")).toString(), uuidText(id));
    const QVariantMap end = recorded[1].properties;
    EXPECT_EQ(recorded[1].name, QStringLiteral("capture:request_end"));
    EXPECT_EQ(end.value(QStringLiteral("capture_mode")).toString(), QStringLiteral("area"));
    EXPECT_EQ(end.value(QStringLiteral("duration_ms")).toDouble(), 2000.0);
    EXPECT_EQ(end.value(QStringLiteral("operation_id")).toString(), uuidText(id));
    EXPECT_EQ(end.value(QStringLiteral("image_width")).toInt(), 200);
}

TEST_F(AnalyticsFrontEnd, AFinishOfAnUnknownOperationRecordsNothing) {
    enable();
    // Even a session start must not appear, so the id has to be looked up before a session is
    // opened.
    analytics.finishOperation(AnalyticsEvent::exportEnd, QUuid::createUuid());
    EXPECT_TRUE(harness.events.isEmpty());
}

TEST_F(AnalyticsFrontEnd, AFailureCarriesItsCategoryAndCode) {
    enable();
    const QUuid id = QUuid::createUuid();
    analytics.startOperation(AnalyticsEvent::exportStart, id);
    // A quarter of a second checks that fractions survive the change to milliseconds: 0.25 becomes
    // 250.
    harness.now += 0.25;
    analytics.failOperation(AnalyticsEvent::exportFail, id, CategorizedOperationError::imageRefused());
    const QVariantMap failed = harness.events.last().properties;
    EXPECT_EQ(harness.events.last().name, QStringLiteral("export:image_fail"));
    EXPECT_EQ(failed.value(QStringLiteral("error_category")).toString(), QStringLiteral("clipboard_write"));
    EXPECT_EQ(failed.value(QStringLiteral("error_code")).toInt(), 0);
    EXPECT_EQ(failed.value(QStringLiteral("duration_ms")).toDouble(), 250.0);
    // The failure is described by category and code, so this phrase must not turn up under any
    // key.
    for (const auto& value : failed)
        EXPECT_FALSE(value.toString().contains(QStringLiteral("clipboard refused")));
}

TEST_F(AnalyticsFrontEnd, AClockGoingBackwardsGivesZeroDuration) {
    enable();
    const QUuid id = QUuid::createUuid();
    analytics.startOperation(AnalyticsEvent::importStart, id);
    // The finish falls at 95 for a start at 100. The difference of -5 seconds must be reported as
    // 0, not as -5000 ms.
    harness.now -= 5;
    analytics.finishOperation(AnalyticsEvent::importEnd, id);
    EXPECT_EQ(harness.events.last().properties.value(QStringLiteral("duration_ms")).toDouble(), 0.0);
}

TEST_F(AnalyticsFrontEnd, WithdrawalStopsTrackingAndForgetsPendingOperations) {
    enable();
    const QUuid id = QUuid::createUuid();
    analytics.startOperation(AnalyticsEvent::exportStart, id);
    analytics.setEnabled(false);
    // Counted after the withdrawal, so whatever setEnabled(false) may record itself does not
    // affect the comparison.
    const qsizetype recorded = harness.events.size();
    analytics.finishOperation(AnalyticsEvent::exportEnd, id);
    analytics.track(AnalyticsEvent::settings);
    EXPECT_EQ(harness.events.size(), recorded);
    // Consent is given again to tell two effects apart. While recording is off, silence could come
    // from the switch alone; now a finish stays silent only if the operation was forgotten. The
    // clear removes the launch event that this call brings.
    analytics.setEnabled(true);
    harness.events.clear();
    analytics.finishOperation(AnalyticsEvent::exportEnd, id);
    EXPECT_TRUE(harness.events.isEmpty());
    // With a sink the first-seen date survives, so enabling again records no first-seen.
    analytics.setEnabled(false);
    analytics.setEnabled(true);
    EXPECT_EQ(harness.names(), QStringList{QStringLiteral("app:launch_start")});
}

TEST_F(AnalyticsFrontEnd, NothingIsRecordedWhileSuppressed) {
    enable();
    analytics.setSuppressed(true);
    analytics.track(AnalyticsEvent::document);
    analytics.startOperation(AnalyticsEvent::captureStart, QUuid::createUuid());
    EXPECT_TRUE(harness.events.isEmpty());
    analytics.setSuppressed(false);
    // The session start appears only now, which shows that the suppressed calls did not quietly
    // open a session.
    analytics.track(AnalyticsEvent::document);
    EXPECT_EQ(harness.names(), (QStringList{sessionStart, QStringLiteral("editor:document_create")}));
}

TEST_F(AnalyticsFrontEnd, PendingOperationsAreBoundedAndTheOldestIsCancelled) {
    enable();
    const QUuid oldest = QUuid::createUuid();
    analytics.startOperation(AnalyticsEvent::captureStart, oldest, {{AnalyticsField::mode, QStringLiteral("area")}});
    // The capture and these 31 exports make 32 pending operations, which still fit: no cancel
    // event may appear yet. The import below is the 33rd and pushes out the oldest.
    for (int i = 0; i < 31; ++i)
        analytics.startOperation(AnalyticsEvent::exportStart, QUuid::createUuid());
    EXPECT_FALSE(harness.names().contains(QStringLiteral("capture:request_cancel")));
    // The clock moves after the first 32 starts, so the cancelled capture is timed up to its
    // removal: 103 - 100 gives 3000 ms.
    harness.now += 3;
    analytics.startOperation(AnalyticsEvent::importStart, QUuid::createUuid());
    // Searched by name, because the list also holds the session start and the start events.
    const auto cancelled = std::find_if(harness.events.begin(), harness.events.end(), [](const auto& event) {
        return event.name == QLatin1String("capture:request_cancel");
    });
    ASSERT_NE(cancelled, harness.events.end());
    EXPECT_EQ(cancelled->properties.value(QStringLiteral("operation_id")).toString(), uuidText(oldest));
    EXPECT_EQ(cancelled->properties.value(QStringLiteral("operation_outcome")).toString(), QStringLiteral("abandoned"));
    EXPECT_EQ(cancelled->properties.value(QStringLiteral("capture_mode")).toString(), QStringLiteral("area"));
    EXPECT_EQ(cancelled->properties.value(QStringLiteral("duration_ms")).toDouble(), 3000.0);
    harness.events.clear();
    // The removed operation has had its ending, so a late finish must not give it a second one.
    analytics.finishOperation(AnalyticsEvent::captureEnd, oldest);
    EXPECT_TRUE(harness.events.isEmpty());
}

TEST_F(AnalyticsFrontEnd, FlushEndsPendingOperationsWithTheirCancelEvent) {
    enable();
    const QUuid exportID = QUuid::createUuid();
    const QUuid updateID = QUuid::createUuid();
    analytics.startOperation(AnalyticsEvent::exportStart, exportID);
    analytics.startOperation(AnalyticsEvent::updateCheck, updateID);
    // Drops the session start and the start events, so that the list holds only what flush()
    // records.
    harness.events.clear();
    analytics.flush();
    // "update:check" has no cancel action, so that operation is dropped silently.
    ASSERT_EQ(harness.names(), QStringList{QStringLiteral("export:image_cancel")});
    EXPECT_EQ(harness.events[0].properties.value(QStringLiteral("operation_id")).toString(), uuidText(exportID));
    // Both operations are gone after the flush, including the one dropped without an event, so
    // neither finish adds to the single cancel event.
    analytics.finishOperation(AnalyticsEvent::updateEnd, updateID);
    analytics.finishOperation(AnalyticsEvent::exportEnd, exportID);
    EXPECT_EQ(harness.events.size(), 1);
}

TEST_F(AnalyticsFrontEnd, ADocumentEditCarriesTheSummaryAndItsVerbAndObject) {
    enable();
    auto document = std::make_shared<CaptureDocument>(TestSupport::solidImage(640, 480));
    document->analyticsSource = QStringLiteral("capture");
    // Records the creation and hooks the document's later edits, so it has to come before them.
    // The source is set first because the create event reports it.
    analytics.trackNewDocument(document);
    const Arrow arrow({10, 10}, {100, 100});
    ASSERT_TRUE(document->addArrow(arrow));
    EXPECT_FALSE(document->updateArrow(arrow)) << "an unchanged arrow is no edit";
    // Undo and redo go through the same hook, so one added arrow yields three update events. The
    // refused update above yields none.
    document->undo();
    document->redo();
    ASSERT_EQ(
        harness.names(),
        (QStringList{sessionStart, QStringLiteral("editor:document_create"), QStringLiteral("editor:document_update"),
                     QStringLiteral("editor:document_update"), QStringLiteral("editor:document_update")}));
    const QVariantMap created = harness.events[1].properties;
    EXPECT_EQ(created.value(QStringLiteral("action_source")).toString(), QStringLiteral("capture"));
    EXPECT_EQ(created.value(QStringLiteral("annotation_count")).toInt(), 0);
    const QVariantMap edit = harness.events[2].properties;
    EXPECT_EQ(edit.value(QStringLiteral("edit_action")).toString(), QStringLiteral("add"));
    EXPECT_EQ(edit.value(QStringLiteral("tool_name")).toString(), QStringLiteral("arrow"));
    EXPECT_EQ(edit.value(QStringLiteral("annotation_count")).toInt(), 1) << "the summary is taken after the edit";
    EXPECT_EQ(edit.value(QStringLiteral("document_id")).toString(), uuidText(document->id()));
    EXPECT_EQ(edit.value(QStringLiteral("image_width")).toInt(), 640);
    EXPECT_EQ(harness.events[3].properties.value(QStringLiteral("edit_action")).toString(), QStringLiteral("undo"));
    EXPECT_EQ(harness.events[4].properties.value(QStringLiteral("edit_action")).toString(), QStringLiteral("redo"));
}

TEST_F(AnalyticsFrontEnd, TheTestImageIsNeitherCountedNorHooked) {
    enable();
    auto document = std::make_shared<CaptureDocument>(TestSupport::solidImage(64, 48));
    // With this source, trackNewDocument() neither records nor hooks. The arrow added later is a
    // real edit but must not even open a session.
    document->analyticsSource = QStringLiteral("fixture");
    analytics.trackNewDocument(document);
    ASSERT_TRUE(document->addArrow(Arrow({10, 10}, {30, 30})));
    EXPECT_TRUE(harness.events.isEmpty());
}

TEST_F(AnalyticsFrontEnd, ADocumentMadeDuringABenchmarkIsNotHooked) {
    enable();
    harness.events.clear();
    auto document = std::make_shared<CaptureDocument>(TestSupport::solidImage(64, 48));
    document->analyticsSource = QStringLiteral("capture");
    // Suppression covers only the trackNewDocument() call. Whether to hook is decided in that call
    // and not made up for later, so the edits stay silent even after suppression has ended.
    analytics.setSuppressed(true);
    analytics.trackNewDocument(document);
    analytics.setSuppressed(false);
    EXPECT_FALSE(document->onEdit);
    ASSERT_TRUE(document->addArrow(Arrow({10, 10}, {30, 30})));
    document->undo();
    EXPECT_TRUE(harness.events.isEmpty()) << harness.names().join(u' ').toStdString();
}

TEST_F(AnalyticsFrontEnd, AReleasedDocumentsLateEditRecordsNothing) {
    enable();
    auto document = std::make_shared<CaptureDocument>(TestSupport::solidImage(64, 48));
    analytics.trackNewDocument(document);
    // This copy of the hook outlives the document, as a late callback could. Calling it after the
    // release must not reach for the document or record an edit.
    const auto hook = document->onEdit;
    document.reset();
    harness.events.clear();
    hook(QStringLiteral("Add Arrow"));
    EXPECT_TRUE(harness.events.isEmpty());
}

TEST_F(AnalyticsFrontEnd, UnsafeValuesNeverReachTheSink) {
    enable();
    // Values are filtered one by one: the text with a line break and the NaN are dropped, while
    // the event itself and its valid count of 3 still go out.
    analytics.track(AnalyticsEvent::preference, {{AnalyticsField::preference, QStringLiteral("a\nb")},
                                                 {AnalyticsField::zoom, std::numeric_limits<double>::quiet_NaN()},
                                                 {AnalyticsField::count, 3}});
    const QVariantMap properties = harness.events.last().properties;
    EXPECT_FALSE(properties.contains(QStringLiteral("preference_name")));
    EXPECT_FALSE(properties.contains(QStringLiteral("zoom_ratio")));
    EXPECT_EQ(properties.value(QStringLiteral("item_count")).toInt(), 3);
}

} // namespace
