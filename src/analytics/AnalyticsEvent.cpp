/*
 * Maps analytics events to their wire names and back. The value an event holds is its index in one
 * table, which rawValue reads directly and fromRawValue searches through allCases. A name outside
 * the table gives no event, and Analytics relies on that to drop unknown events and to find out
 * whether a cancel event exists.
 */
#include "analytics/AnalyticsEvent.h"

#include "document/RawValues.h"

#include <QHash>

namespace {

// The order must match the values of AnalyticsEvent::Case: index 0 is "app:launch_start", index 42
// "analytics:validation_end". Too many names fail to compile, but a missing one compiles and
// leaves a null pointer at the end.
constexpr std::array<const char16_t*, 43> wireNames{
    u"app:launch_start",         u"app:session_start",      u"app:launch_end",           u"app:analytics_start",
    u"app:version_update",       u"capture:request_start",  u"capture:request_end",      u"capture:request_cancel",
    u"capture:request_fail",     u"capture:command_cancel", u"capture:selection_view",   u"capture:selection_end",
    u"capture:guides_view",      u"editor:document_create", u"editor:window_view",       u"editor:document_update",
    u"editor:tool_update",       u"editor:viewport_update", u"export:image_start",       u"export:image_end",
    u"export:image_fail",        u"export:image_cancel",    u"import:image_start",       u"import:image_end",
    u"import:image_fail",        u"import:image_cancel",    u"settings:page_view",       u"settings:preference_update",
    u"settings:preference_fail", u"support:report_view",    u"support:report_create",    u"support:report_submit",
    u"support:report_send",      u"support:report_fail",    u"update:check_end",         u"update:check_fail",
    u"update:release_view",      u"update:check_start",     u"update:download_end",      u"update:restart_start",
    u"app:operation_fail",       u"editor:colour_send",     u"analytics:validation_end",
};

} // namespace

const std::array<AnalyticsEvent, 43>& AnalyticsEvent::allCases() {
    static const auto cases = casesInOrder<AnalyticsEvent, 43>();
    return cases;
}

std::optional<AnalyticsEvent> AnalyticsEvent::fromRawValue(QStringView rawValue) {
    return caseWithRawValue(allCases(), rawValue);
}

QString AnalyticsEvent::rawValue() const { return QString::fromUtf16(wireNames[m_value]); }

// The cast to int selects Qt's integer overload.
size_t qHash(AnalyticsEvent event, size_t seed) { return qHash(int(AnalyticsEvent::Case(event)), seed); }
