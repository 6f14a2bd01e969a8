/*
 * Pins down the SupportReport forms: the summary and export texts, the mailto link, and the JSON
 * for files and for the wire, along with the Iso8601 text the wire form uses. knownReport fixes
 * identity and time so that whole texts can be compared, and numberedEvents makes it visible which
 * events were kept. The tables for addresses, times and JSON members set accepted input beside
 * close variants that must be refused. For JSON, reading is all or nothing: a fault in one place
 * throws DecodingError for the whole report.
 */
#include "reporting/SupportReport.h"
#include "reporting/DecodingError.h"
#include "reporting/Iso8601.h"

#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Numbering starts at 1, so mid(n) of the list begins with event n + 1.
QStringList numberedEvents(int count) {
    QStringList events;
    for (int n = 1; n <= count; ++n)
        events.append(QStringLiteral("{\"event\":\"e%1\"}").arg(n));
    return events;
}

// A report with a known identity and time.
SupportReport knownReport(QMap<QString, QString> environment, int events, QString notes = {}) {
    // The 890 milliseconds tell the two date forms apart: the file form keeps them and the wire
    // form drops them.
    SupportReport report(std::move(environment), numberedEvents(events),
                         QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC));
    // Replaces the random identity that the constructor gives a new report.
    report.id = QUuid::fromString(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
    report.notes = std::move(notes);
    return report;
}

TEST(SupportReport, NewReportKeepsTheLast200EventsAndEmptyNotes) {
    const SupportReport many({}, numberedEvents(250), QDateTime::currentDateTimeUtc());
    // Of 250 events the first 50 are dropped, leaving e51 to e250.
    EXPECT_EQ(many.events, numberedEvents(250).mid(50));
    EXPECT_EQ(many.schemaVersion, 1);
    EXPECT_TRUE(many.notes.isEmpty());
    EXPECT_FALSE(many.id.isNull());
    // Exactly 200 events are kept whole, so the limit is inclusive.
    EXPECT_EQ(SupportReport({}, numberedEvents(200), {}).events, numberedEvents(200));
    EXPECT_NE(SupportReport({}, {}, {}).id, SupportReport({}, {}, {}).id);
}

TEST(SupportReport, SummaryTextHasEveryPartInOrder) {
    const SupportReport report = knownReport(
        {{QStringLiteral("macOS"), QStringLiteral("x")}, {QStringLiteral("App"), QStringLiteral("Vantrel 1")}}, 5);
    // App comes before macOS because of the sort, not the order given. Empty notes become a fixed
    // sentence, the fraction of the time is cut, and five events appear under the unchanged
    // heading for the last 12. The text has no final line break.
    EXPECT_EQ(report.summaryText(), QStringLiteral("Vantrel problem report\n"
                                                   "Report: 3F2504E0-4F89-11D3-9A0C-0305E82C3301\n"
                                                   "Captured: 2026-03-04T05:06:07Z\n"
                                                   "\n"
                                                   "Notes / expected behaviour / steps to reproduce:\n"
                                                   "No notes added.\n"
                                                   "\n"
                                                   "Diagnostics:\n"
                                                   "App: Vantrel 1\n"
                                                   "macOS: x\n"
                                                   "\n"
                                                   "Recent events (last 12; full timeline is available with Export "
                                                   "Report):\n"
                                                   "{\"event\":\"e1\"}\n{\"event\":\"e2\"}\n{\"event\":\"e3\"}\n"
                                                   "{\"event\":\"e4\"}\n{\"event\":\"e5\"}"));
}

TEST(SupportReport, SummaryShowsTheLast12EventsAndExportAllOfThem) {
    // Three spaces are not empty notes, so they must appear as typed instead of the sentence for
    // missing notes.
    const SupportReport report = knownReport({}, 30, QStringLiteral("   "));
    const QString summary = report.summaryText();
    // Skipping 18 of 30 events leaves the last 12, e19 to e30.
    EXPECT_TRUE(summary.endsWith(numberedEvents(30).mid(18).join(u'\n')));
    EXPECT_FALSE(summary.contains(QStringLiteral("\"e18\"")));
    // An empty environment still leaves its own empty line, which is why two blank lines follow
    // the Diagnostics heading.
    EXPECT_TRUE(summary.contains(QStringLiteral("steps to reproduce:\n   \n\nDiagnostics:\n\n\nRecent events")));
    // The export begins with the unchanged summary, so the last 12 events occur twice in it.
    // Unlike the summary, it ends in a line break.
    EXPECT_EQ(report.exportText(), summary +
                                       QStringLiteral("\n\nReport schema: 1\nFull frozen timeline (up to 200 "
                                                      "events):\n") +
                                       numberedEvents(30).join(u'\n') + u'\n');
}

TEST(SupportReport, EnvironmentKeysAreInCodePointOrder) {
    // UTF-16 order would put the emoji (a surrogate pair) before U+FF21.
    const SupportReport report = knownReport({{QStringLiteral("\U0001F600"), QStringLiteral("1")},
                                              {QStringLiteral("\uFF21"), QStringLiteral("2")},
                                              {QStringLiteral("b"), QStringLiteral("3")},
                                              {QStringLiteral("Z"), QStringLiteral("4")}},
                                             0);
    // QMap orders QString keys by UTF-16 code units, so the summary cannot just walk the map. The
    // emoji is stored as D83D DE00, and D83D is below FF21, yet its code point 1F600 is above it
    // and has to come last.
    EXPECT_TRUE(report.summaryText().contains(
        QStringLiteral("Diagnostics:\nZ: 4\nb: 3\n\uFF21: 2\n\U0001F600: 1\n\nRecent events")));
}

struct AddressRow {
    const char* name;
    QString address;
    bool accepted;
};

class EmailAddress : public testing::TestWithParam<AddressRow> {};

// The link must exist for exactly the addresses the check accepts, so mailtoURL cannot be used to
// get around isValidEmailAddress.
TEST_P(EmailAddress, IsAcceptedOnlyWhenPlain) {
    const SupportReport report = knownReport({}, 1);
    EXPECT_EQ(SupportReport::isValidEmailAddress(GetParam().address), GetParam().accepted);
    EXPECT_EQ(report.mailtoURL(GetParam().address).has_value(), GetParam().accepted);
}

// Twelve characters with the at sign, so the row of length 254 has 242 letters before it and the
// row of length 255 has 243.
const QString domain = QStringLiteral("@example.com");

// The two rows of symbols differ in one character, the question mark, which starts the query of a
// mailto link and is refused. Other rows try a comma, a line break or a second at sign, which
// could bring in further recipients or headers.
INSTANTIATE_TEST_SUITE_P(
    Table, EmailAddress,
    testing::Values(AddressRow{"plain", QStringLiteral("someone@example.com"), true},
                    AddressRow{"plus_and_symbols", QStringLiteral("a.b+c!#$%&'*/=?^_`{|}~-@mail.example.org"), false},
                    AddressRow{"symbols", QStringLiteral("a.b+c!#$%&'*/=^_`{|}~-@mail.example.org"), true},
                    AddressRow{"length_254", QString(254 - domain.size(), u'a') + domain, true},
                    AddressRow{"length_255", QString(255 - domain.size(), u'a') + domain, false},
                    AddressRow{"final_line_break", QStringLiteral("someone@example.com\n"), false},
                    AddressRow{"second_address_in_query", QStringLiteral("a@example.com?cc=b@example.com"), false},
                    AddressRow{"header_line", QStringLiteral("a@example.com\nBcc: b@example.com"), false},
                    AddressRow{"comma_list", QStringLiteral("a@example.com,b@example.com"), false},
                    AddressRow{"space", QStringLiteral("a b@example.com"), false},
                    AddressRow{"angle_brackets", QStringLiteral("<a@example.com>"), false},
                    AddressRow{"two_at_signs", QStringLiteral("a@b@example.com"), false},
                    AddressRow{"domain_without_dot", QStringLiteral("a@localhost"), false},
                    AddressRow{"domain_ending_in_hyphen", QStringLiteral("a@example-.com"), false},
                    AddressRow{"top_level_of_one_letter", QStringLiteral("a@example.c"), false},
                    AddressRow{"empty", QString(), false}),
    TestSupport::RowName());

TEST(SupportReport, MailtoLinkEncodesEverythingButUnreservedCharacters) {
    // The notes hold characters with a meaning in a link (ampersand, plus, question mark, hash)
    // and others that need several UTF-8 bytes.
    SupportReport report = knownReport({}, 2, QStringLiteral("A&B + C? #1\nActual: caf\u00E9 \U0001F642"));
    const std::optional<QUrl> link = report.mailtoURL(QStringLiteral("help+vantrel@example.com"));
    ASSERT_TRUE(link);
    const QString text = link->toString(QUrl::FullyEncoded);
    // Even the plus and at signs of the address are encoded, as %2B and %40. The dash in the
    // subject is three UTF-8 bytes, %E2%80%94, and the subject ends in the first eight characters
    // of the identity.
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("mailto:help%2Bvantrel%40example.com?subject=Vantrel%20problem%20report%20"
                                       "%E2%80%94%203F2504E0&body=Vantrel%20problem%20report%0AReport%3A%20")))
        << text.toStdString();
    const QUrlQuery query(*link);
    // A bare ampersand from the notes would split the body into a third item, and a bare hash
    // would end the query early.
    EXPECT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(link->path(QUrl::FullyDecoded), QStringLiteral("help+vantrel@example.com"));
    // Decoding must give back the summary exactly, line breaks included.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), report.summaryText());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Vantrel problem report \u2014 3F2504E0"));
}

TEST(SupportReport, FileFormKeepsTheTimeToItsFraction) {
    const SupportReport report = knownReport({{QStringLiteral("App"), QStringLiteral("test")}}, 3, QStringLiteral("n"));
    const QJsonObject file = report.toJson(SupportReport::DateForm::file);
    // The number is seconds since the start of 2001 in UTC. To 4 March 2026 that is 9,193 days or
    // 794,275,200 seconds; 05:06:07 adds 18,367, and the fraction .89 is kept.
    EXPECT_DOUBLE_EQ(file.value(QLatin1StringView("createdAt")).toDouble(), 794'293'567.89);
    EXPECT_EQ(file.value(QLatin1StringView("id")).toString(), QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    // The whole report can be compared here because the file form loses nothing, not even the
    // milliseconds.
    EXPECT_EQ(SupportReport::fromJson(QJsonDocument(file).toJson(), SupportReport::DateForm::file), report);
}

// A name and a text that is not one complete, valid report.
struct TextRow {
    const char* name;
    QByteArray json;
};

class ReportText : public testing::TestWithParam<TextRow> {};

TEST_P(ReportText, IsRefusedAsAWhole) {
    EXPECT_THROW(SupportReport::fromJson(GetParam().json, SupportReport::DateForm::file), DecodingError);
}

// Other rows and tests replace the closing part, the quoted n with its brace. That sequence occurs
// once, so changing the notes here means changing those replacements too.
const QByteArray validReport = R"({"schemaVersion":1,"id":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","createdAt":1.5,)"
                               R"("environment":{"App":"test"},"events":["a"],"notes":"n"})";

// The broken texts stay close to the valid one: something after its end, its last brace missing,
// an array around it, the byte FF that UTF-8 does not allow, and an escape JSON does not have.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportText,
    testing::Values(TextRow{"trailing_content", validReport + " {}"}, TextRow{"cut_short", validReport.chopped(1)},
                    TextRow{"array_at_the_top", "[" + validReport + "]"},
                    TextRow{"invalid_utf8", QByteArray(validReport).replace("\"n\"}", "\"\xff\"}")},
                    TextRow{"bad_escape", QByteArray(validReport).replace("\"n\"}", "\"\\q\"}")}, TextRow{"empty", ""}),
    TestSupport::RowName());

TEST(SupportReport, ValidTextAndEscapesAreRead) {
    // The raw string leaves the backslashes for the JSON parser. The escapes d83d and de42 are a
    // surrogate pair and must be joined into the single character U+1F642.
    const SupportReport report = SupportReport::fromJson(
        QByteArray(validReport).replace("\"n\"}", R"("a\"b\u00e9\ud83d\ude42\n"})"), SupportReport::DateForm::file);
    EXPECT_EQ(report.notes, QStringLiteral("a\"b\u00E9\U0001F642\n"));
    // The file holds 1.5 seconds, which is 1,500 milliseconds after fileTimeOrigin.
    EXPECT_EQ(report.createdAt, QDateTime::fromMSecsSinceEpoch(SupportReport::fileTimeOrigin + 1500, Qt::UTC));
    EXPECT_EQ(report.environment, (QMap<QString, QString>{{QStringLiteral("App"), QStringLiteral("test")}}));
}

TEST(SupportReport, WireFormCarriesTheTimeAsIsoTextToWholeSeconds) {
    const SupportReport report = knownReport({}, 1);
    const QJsonObject wire = report.toJson(SupportReport::DateForm::wire);
    EXPECT_EQ(wire.value(QLatin1StringView("createdAt")).toString(), QStringLiteral("2026-03-04T05:06:07Z"));
    const SupportReport reread = SupportReport::fromJson(QJsonDocument(wire).toJson(), SupportReport::DateForm::wire);
    // Reading back gives 05:06:07 without the 890 milliseconds, so the wire form does not restore
    // an equal report; the test compares single members instead.
    EXPECT_EQ(reread.createdAt, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    EXPECT_EQ(reread.events, report.events);
}

struct TimeRow {
    const char* name;
    QString text;
    bool accepted;
};

class IsoTime : public testing::TestWithParam<TimeRow> {};

// Checks only whether a time is read at all, not which one.
TEST_P(IsoTime, OnlyUtcToWholeSecondsWithZ) {
    EXPECT_EQ(Iso8601::parse(GetParam().text).has_value(), GetParam().accepted);
}

// The refused rows are near misses of the one accepted shape. The last has U+0665, which Unicode
// classes as a digit, so a digit test must be limited to 0 to 9. Day 30 of February and hour 24
// have the right shape but are refused for their values.
INSTANTIATE_TEST_SUITE_P(Table, IsoTime,
                         testing::Values(TimeRow{"utc", QStringLiteral("2026-12-13T10:15:55Z"), true},
                                         TimeRow{"leap_day", QStringLiteral("2028-02-29T00:00:00Z"), true},
                                         TimeRow{"fraction", QStringLiteral("2026-12-13T10:15:55.5Z"), false},
                                         TimeRow{"offset", QStringLiteral("2026-12-13T10:15:55+01:00"), false},
                                         TimeRow{"no_zone", QStringLiteral("2026-12-13T10:15:55"), false},
                                         TimeRow{"lower_case_z", QStringLiteral("2026-12-13T10:15:55z"), false},
                                         TimeRow{"space_separator", QStringLiteral("2026-12-13 10:15:55Z"), false},
                                         TimeRow{"final_line_break", QStringLiteral("2026-12-13T10:15:55Z\n"), false},
                                         TimeRow{"no_such_day", QStringLiteral("2026-02-30T10:15:55Z"), false},
                                         TimeRow{"hour_24", QStringLiteral("2026-12-13T24:00:00Z"), false},
                                         TimeRow{"arabic_digits", QStringLiteral("2026-12-13T10:15:5\u0665Z"), false}),
                         TestSupport::RowName());

TEST(Iso8601, FormatsUtcOfAnyTimeZone) {
    // The zone is one hour east of UTC, so 23:30 there is 22:30 in UTC. The 999 milliseconds are
    // cut, not rounded up to the next second.
    const QDateTime local(QDate(2026, 1, 2), QTime(23, 30, 0, 999), QTimeZone(3600));
    EXPECT_EQ(Iso8601::format(local), QStringLiteral("2026-01-02T22:30:00Z"));
}

struct MemberRow {
    const char* name;
    QString member;
    // An undefined value asks the test to take the member out; a null value stays in as a member
    // of the wrong type.
    QJsonValue value;
    bool accepted;
};

class ReportMember : public testing::TestWithParam<MemberRow> {};

TEST_P(ReportMember, MustHaveItsType) {
    // Starts from a complete report, so the one altered member decides the result.
    QJsonObject object =
        knownReport({{QStringLiteral("App"), QStringLiteral("test")}}, 2).toJson(SupportReport::DateForm::file);
    if (GetParam().value.isUndefined()) {
        object.remove(GetParam().member);
    } else {
        object.insert(GetParam().member, GetParam().value);
    }
    if (GetParam().accepted) {
        EXPECT_NO_THROW(SupportReport::fromJson(QJsonDocument(object).toJson(), SupportReport::DateForm::file));
    } else {
        EXPECT_THROW(SupportReport::fromJson(QJsonDocument(object).toJson(), SupportReport::DateForm::file),
                     DecodingError);
    }
}

// An unknown member is ignored and a lower-case identity is read, but braces around it are
// refused, although QUuid itself would take them. The time as text is the wire form and does not
// pass as the file form. A single number among the events or environment values spoils the report.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportMember,
    testing::Values(MemberRow{"extra_member", "extra", QJsonValue(1), true},
                    MemberRow{"lower_case_id", "id", QJsonValue("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), true},
                    MemberRow{"id_in_braces", "id", QJsonValue("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"), false},
                    MemberRow{"id_missing", "id", QJsonValue(QJsonValue::Undefined), false},
                    MemberRow{"schema_as_text", "schemaVersion", QJsonValue("1"), false},
                    MemberRow{"schema_as_flag", "schemaVersion", QJsonValue(true), false},
                    MemberRow{"schema_fraction", "schemaVersion", QJsonValue(1.5), false},
                    MemberRow{"created_as_text", "createdAt", QJsonValue("2026-03-04T05:06:07Z"), false},
                    MemberRow{"environment_number", "environment", QJsonObject{{"App", 2}}, false},
                    MemberRow{"events_number", "events", QJsonArray{"a", 2}, false},
                    MemberRow{"notes_missing", "notes", QJsonValue(QJsonValue::Undefined), false},
                    MemberRow{"notes_null", "notes", QJsonValue(QJsonValue::Null), false}),
    TestSupport::RowName());

} // namespace
