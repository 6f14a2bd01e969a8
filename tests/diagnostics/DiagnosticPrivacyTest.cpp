/*
 * Pins which diagnostic fields survive sanitizing and how the survivors are written out. A table
 * sends one key and value at a time through sanitize, and the later tests pass whole maps to check
 * that nothing legitimate is lost and that a second pass changes nothing. The last tests cover
 * jsonLine, which builds on the same rules and yields text only when an allowed event is present.
 */
#include "diagnostics/DiagnosticPrivacy.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// One key and value, and whether the pair must survive. A bare literal becomes a QString inside
// the QVariant, so "12" is text while 12 is an int, and the rules must tell them apart.
struct EntryRow {
    const char* name;
    QString key;
    QVariant value;
    bool kept;
};

class DiagnosticPrivacyEntry : public testing::TestWithParam<EntryRow> {};

TEST_P(DiagnosticPrivacyEntry, KeepsOnlyListedKeysWithValuesThatPassTheirRule) {
    const EntryRow& row = GetParam();
    const QVariantMap sanitized = DiagnosticPrivacy::sanitize({{row.key, row.value}});
    if (row.kept) {
        ASSERT_TRUE(sanitized.contains(row.key));
        EXPECT_EQ(sanitized.value(row.key), row.value);
        // QVariant equality converts between number types, so a quint64 7 that came back as a
        // double 7 would still compare equal. Only the type check catches such a change.
        EXPECT_EQ(sanitized.value(row.key).typeId(), row.value.typeId());
    } else {
        // The whole map has to be empty: a rejected value may not leave its key behind with a null
        // value.
        EXPECT_TRUE(sanitized.isEmpty());
    }
}

// The longest identifier value that is accepted. The table adds one letter to it to get 129, the
// shortest length that is refused.
const QString allowed128 = QString(128, u'a');

// The rows ending in a line break are there because in Perl-style patterns a closing $ also
// matches just before one final line feed, so a rule anchored that way would accept "launch\n".
// The mode and build rows show that text values may hold spaces and brackets but no underscore or
// slash, and stop at 80 characters, not 128.
INSTANTIATE_TEST_SUITE_P(
    Table, DiagnosticPrivacyEntry,
    testing::Values(
        EntryRow{"path_under_unlisted_key", "path", "/home/someone/secret.png", false},
        EntryRow{"title_under_unlisted_key", "window_title", "Mail", false},
        EntryRow{"unlisted_number", "foreground_unchanged", true, false},
        EntryRow{"width_integer", "width", 1280, true}, EntryRow{"width_double", "width", 12.5, true},
        EntryRow{"width_unsigned_64", "width", QVariant::fromValue(quint64(7)), true},
        EntryRow{"width_nan", "width", std::numeric_limits<double>::quiet_NaN(), false},
        EntryRow{"width_infinite", "width", std::numeric_limits<double>::infinity(), false},
        EntryRow{"width_as_text", "width", "12", false}, EntryRow{"visible_boolean", "visible", true, true},
        EntryRow{"count_nested_map", "count", QVariantMap{{"a", 1}}, false},
        EntryRow{"count_list", "count", QVariantList{1, 2}, false},
        EntryRow{"count_absent", "count", QVariant(), false}, EntryRow{"event_128", "event", allowed128, true},
        EntryRow{"event_129", "event", allowed128 + u'a', false},
        EntryRow{"event_space", "event", "capture requested", false},
        EntryRow{"event_slash", "event", "capture/requested", false},
        EntryRow{"event_one_final_line_break", "event", "launch\n", false},
        EntryRow{"event_final_carriage_return", "event", "launch\r", false},
        EntryRow{"build_one_final_line_break", "build", "2.1 (57)\n", false},
        EntryRow{"event_two_final_line_breaks", "event", "launch\n\n", false},
        EntryRow{"event_inner_line_break", "event", "launch\nx", false}, EntryRow{"event_empty", "event", "", false},
        EntryRow{"timestamp_iso", "timestamp", "2026-12-13T10:15:55Z", true},
        EntryRow{"session_uuid", "session_id", "3F2504E0-4F89-11D3-9A0C-0305E82C3301", true},
        EntryRow{"stage_number", "stage", 3, false}, EntryRow{"build_version", "build", "2.1 (57)", true},
        EntryRow{"backend_text", "backend", "Configured SDR API (26+)", true},
        EntryRow{"mode_80", "mode", QString(80, u'm'), true}, EntryRow{"mode_81", "mode", QString(81, u'm'), false},
        EntryRow{"mode_underscore", "mode", "area_mode", false}, EntryRow{"mode_slash", "mode", "a/b", false},
        EntryRow{"mode_number", "mode", 2, false}),
    TestSupport::RowName());

// A key on two lists would have two rules for the same value, so the sets may not overlap. The
// fixed sizes make a new key fail here until its count is raised too, which keeps every addition a
// deliberate one.
TEST(DiagnosticPrivacy, ListsAreTheClosedDisjointSets) {
    EXPECT_EQ(DiagnosticPrivacy::numericKeys().size(), 21);
    EXPECT_EQ(DiagnosticPrivacy::identifierKeys().size(), 7);
    EXPECT_EQ(DiagnosticPrivacy::textKeys().size(), 3);
    EXPECT_FALSE(DiagnosticPrivacy::numericKeys().intersects(DiagnosticPrivacy::identifierKeys()));
    EXPECT_FALSE(DiagnosticPrivacy::numericKeys().intersects(DiagnosticPrivacy::textKeys()));
    EXPECT_FALSE(DiagnosticPrivacy::identifierKeys().intersects(DiagnosticPrivacy::textKeys()));
}

// Comparing whole maps makes a single dropped or altered field fail. Event, timestamp and
// session_id are left out because the recorder sets those itself, over anything the caller passes.
TEST(DiagnosticPrivacy, EveryFieldTheTimingLogIsGivenIsOnAList) {
    const QVariantMap fields{
        {"capture_id", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
        {"mode", "area"},
        {"backend", "Configured SDR API (26+)"},
        {"capture_ms", 12.5},
        {"request_to_pixels_ms", 30.25},
        {"width", 1280},
        {"height", 800},
        {"ms_since_request", 41.0},
        {"png_bytes", 123456},
        {"build", "unknown (unknown)"},
        {"display_count", 2},
        {"id", 21u},
        {"run_id", "0D5A7C3E-1111-2222-3333-444455556666"},
        {"index", 3},
        {"count", 10},
        {"cancelled", false},
        {"checks", 512},
        {"zoom", 1.5},
        {"source_scale", 2.0},
        {"ms", 8.0},
        {"error", true},
        {"visible", true},
        {"domain", "generic"},
        {"code", 2},
        {"stage", "hotkey_registration"},
        {"panel_width", 320},
        {"panel_height", 120},
    };
    EXPECT_EQ(DiagnosticPrivacy::sanitize(fields), fields);
}

TEST(DiagnosticPrivacy, SanitizingTwiceChangesNothing) {
    // Four entries shrink to two: path is on no list, and "a_b" fails the text rule because of its
    // underscore.
    const QVariantMap once =
        DiagnosticPrivacy::sanitize({{"event", "capture"}, {"width", 3}, {"path", "/tmp/x"}, {"mode", "a_b"}});
    EXPECT_EQ(once, (QVariantMap{{"event", "capture"}, {"width", 3}}));
    EXPECT_EQ(DiagnosticPrivacy::sanitize(once), once);
}

TEST(DiagnosticPrivacy, JsonLineIsCompactSortedAndHoldsOnlyAllowedMembers) {
    const std::optional<QString> line =
        DiagnosticPrivacy::jsonLine({{"event", "launch"}, {"build", "2.1 (57)"}, {"path", "/Users/x"}});
    // The raw string needs its own delimiter, since the text contains a bracket followed by a
    // quote, which would end a plain raw string early.
    EXPECT_EQ(line, QStringLiteral(R"json({"build":"2.1 (57)","event":"launch"})json"));
    // The boolean shares a list with the numbers but must still be written as true, not as 1.
    EXPECT_EQ(DiagnosticPrivacy::jsonLine({{"visible", true}, {"width", 4}, {"zoom", 0.5}, {"event", "e"}}),
              QStringLiteral(R"({"event":"e","visible":true,"width":4,"zoom":0.5})"));
}

// An event that fails its rule counts as missing, so "has space" gives no line even though width
// alone would pass. The result is nullopt and not an empty object, which lets a caller skip the
// write.
TEST(DiagnosticPrivacy, JsonLineNeedsAnAllowedEvent) {
    EXPECT_EQ(DiagnosticPrivacy::jsonLine({{"timestamp", "2026-12-13T10:15:55Z"}}), std::nullopt);
    EXPECT_EQ(DiagnosticPrivacy::jsonLine({{"event", "has space"}, {"width", 3}}), std::nullopt);
    EXPECT_EQ(DiagnosticPrivacy::jsonLine({}), std::nullopt);
}

} // namespace
