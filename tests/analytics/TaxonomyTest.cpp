/*
 * Pins the names that events and fields have on the wire: their number, spelling, order and the
 * way back from text to value. Every case is checked against a pattern and a round trip, and
 * chosen cases against literal text. Adding, renaming or moving a case therefore means changing
 * these tests too.
 */
#include "analytics/AnalyticsEvent.h"
#include "analytics/AnalyticsField.h"

#include "TestSupport.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The naming rule of event names: domain, colon, object, underscore, action.
bool followsNamingRule(const QString& name) {
    static const QRegularExpression form(QStringLiteral("^[a-z_]+:[a-z_]+$"));
    static const QSet<QString> actions{
        QStringLiteral("click"),  QStringLiteral("submit"),   QStringLiteral("create"), QStringLiteral("view"),
        QStringLiteral("add"),    QStringLiteral("invite"),   QStringLiteral("update"), QStringLiteral("delete"),
        QStringLiteral("remove"), QStringLiteral("start"),    QStringLiteral("end"),    QStringLiteral("cancel"),
        QStringLiteral("fail"),   QStringLiteral("generate"), QStringLiteral("send"),
    };
    // The pattern checks the shape and the set checks the last word: app:launch_start splits into
    // app:launch and start, and passes. For app:launch the last part is the whole name, which is
    // no action.
    return form.match(name).hasMatch() && actions.contains(name.split(QLatin1Char('_')).last());
}

TEST(AnalyticsEvent, EveryWireNameFollowsTheNamingRule) {
    ASSERT_EQ(AnalyticsEvent::allCases().size(), 43u);
    // Collects the names so that two events sharing one would leave fewer than 43.
    QSet<QString> seen;
    for (const AnalyticsEvent event : AnalyticsEvent::allCases()) {
        SCOPED_TRACE(event.rawValue().toStdString());
        EXPECT_TRUE(followsNamingRule(event.rawValue()));
        EXPECT_EQ(AnalyticsEvent::fromRawValue(event.rawValue()), event);
        seen.insert(event.rawValue());
    }
    EXPECT_EQ(seen.size(), 43);
}

TEST(AnalyticsEvent, CasesKeepTheirOrderAndWireNames) {
    // The ordinal is the position in allCases, so inserting a case above a row shifts it and fails
    // here.
    struct Row {
        AnalyticsEvent event;
        int ordinal;
        const char* wireName;
    };
    const Row rows[] = {
        {AnalyticsEvent::launch, 0, "app:launch_start"},
        {AnalyticsEvent::quit, 2, "app:launch_end"},
        {AnalyticsEvent::firstSeen, 3, "app:analytics_start"},
        {AnalyticsEvent::captureCancel, 7, "capture:request_cancel"},
        {AnalyticsEvent::captureReject, 9, "capture:command_cancel"},
        {AnalyticsEvent::edit, 15, "editor:document_update"},
        {AnalyticsEvent::updateEnd, 34, "update:check_end"},
        {AnalyticsEvent::updateCheck, 37, "update:check_start"},
        {AnalyticsEvent::error, 40, "app:operation_fail"},
        {AnalyticsEvent::validation, 42, "analytics:validation_end"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wireName);
        EXPECT_EQ(AnalyticsEvent::allCases()[row.ordinal], row.event);
        EXPECT_EQ(row.event.rawValue(), QString::fromLatin1(row.wireName));
    }
}

TEST(AnalyticsEvent, OnlyAnExactWireNameBuildsAnEvent) {
    // One near miss each: wrong case, trailing space, no action, leading space and empty text.
    // Input is neither trimmed nor folded.
    for (const char* text : {"App:launch_start", "app:launch_start ", "app:launch", " app:launch_start", ""}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(AnalyticsEvent::fromRawValue(QString::fromLatin1(text)).has_value());
    }
}

TEST(AnalyticsField, WireNamesAreExactAndFollowTheirWordRules) {
    ASSERT_EQ(AnalyticsField::allCases().size(), 40u);
    // Stricter than the event pattern: an underscore must stand between two words, so it cannot
    // lead, end or double.
    static const QRegularExpression words(QStringLiteral("^[a-z]+(_[a-z]+)*$"));
    for (const AnalyticsField field : AnalyticsField::allCases()) {
        SCOPED_TRACE(field.rawValue().toStdString());
        EXPECT_TRUE(words.match(field.rawValue()).hasMatch());
        EXPECT_EQ(AnalyticsField::fromRawValue(field.rawValue()), field);
    }
    EXPECT_EQ(AnalyticsField(AnalyticsField::operationID).rawValue(), QStringLiteral("operation_id"));
    EXPECT_EQ(AnalyticsField(AnalyticsField::duration).rawValue(), QStringLiteral("duration_ms"));
    EXPECT_EQ(AnalyticsField(AnalyticsField::synthetic).rawValue(), QStringLiteral("is_synthetic"));
    // The last index of 40 fields.
    EXPECT_EQ(AnalyticsField::allCases()[39], AnalyticsField::selectionDuration);
    EXPECT_FALSE(AnalyticsField::fromRawValue(QStringLiteral("DURATION_MS")).has_value());
    // The name used in code is no substitute for the wire name duration_ms.
    EXPECT_FALSE(AnalyticsField::fromRawValue(QStringLiteral("duration")).has_value());
}

} // namespace
