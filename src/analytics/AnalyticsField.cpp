#include "analytics/AnalyticsField.h"

#include "document/RawValues.h"

#include <QHash>

namespace {

constexpr std::array<const char16_t*, 40> wireNames{
    u"operation_id",    u"document_id",      u"report_id",         u"capture_mode",       u"action_source",
    u"capture_backend", u"duration_ms",      u"image_width",       u"image_height",       u"image_scale",
    u"display_count",   u"annotation_count", u"document_revision", u"is_cropped",         u"has_edits",
    u"is_auto_copy",    u"is_auto_open",     u"has_screen_access", u"operation_outcome",  u"error_category",
    u"error_code",      u"operation_stage",  u"png_bytes",         u"tool_name",          u"edit_action",
    u"preference_name", u"is_enabled",       u"item_count",        u"export_destination", u"target_version",
    u"zoom_ratio",      u"is_synthetic",     u"ready_duration_ms", u"arrow_count",        u"text_count",
    u"shape_count",     u"markup_count",     u"counter_count",     u"validation_id",      u"selection_duration_ms",
};

} // namespace

const std::array<AnalyticsField, 40>& AnalyticsField::allCases() {
    static const auto cases = casesInOrder<AnalyticsField, 40>();
    return cases;
}

std::optional<AnalyticsField> AnalyticsField::fromRawValue(QStringView rawValue) {
    return caseWithRawValue(allCases(), rawValue);
}

QString AnalyticsField::rawValue() const { return QString::fromUtf16(wireNames[m_value]); }

size_t qHash(AnalyticsField field, size_t seed) { return qHash(int(AnalyticsField::Case(field)), seed); }
