/*
 * Checks the two filters between the app and its analytics events: which property keys and values
 * may pass, and how a caught exception becomes a category and a number without its text. Each rule
 * is a table of rows run through one parameterised test, beside a few plain tests for the key
 * lists and for a mixed property map. The value table keeps the key fixed so that only the value
 * decides, and the key test does the reverse. The error table throws real exceptions, because the
 * classifier is given a caught exception and not a description of one.
 */
#include "analytics/Analytics.h"
#include "analytics/AnalyticsPrivacy.h"
#include "document/CategorizedOperationError.h"
#include "document/LabError.h"

#include "TestSupport.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

bool passes(const QString& key, const QVariant& value) {
    return AnalyticsPrivacy::isAllowedValue(key, value, AnalyticsPrivacy::allowedKeys());
}

TEST(AnalyticsPrivacy, AllowedKeysAreContextClientAndFieldNames) {
    // The 13 context and 9 client keys plus the 40 field names give 62, so a key added to any
    // group changes the total as well.
    EXPECT_EQ(AnalyticsPrivacy::contextKeys().size(), 13);
    EXPECT_EQ(AnalyticsPrivacy::clientKeys().size(), 9);
    EXPECT_EQ(AnalyticsPrivacy::allowedKeys().size(), 62);
    EXPECT_TRUE(AnalyticsPrivacy::allowedKeys().contains(QStringLiteral("$geoip_disable")));
    EXPECT_TRUE(AnalyticsPrivacy::allowedKeys().contains(QStringLiteral("$insert_id")));
    EXPECT_TRUE(AnalyticsPrivacy::allowedKeys().contains(QStringLiteral("selection_duration_ms")));
}

TEST(AnalyticsPrivacy, MixedPropertiesKeepOnlyAllowedFiniteFlatValues) {
    // The first three entries have harmless text values and fall by their key; duration_ms and
    // tool_name are allowed keys and fall by their value, one infinite and one a list.
    const QVariantMap properties{
        {QStringLiteral("notes"), QStringLiteral("private")},
        {QStringLiteral("$device_name"), QStringLiteral("work-mac")},
        {QStringLiteral("path"), QStringLiteral("/private/file")},
        {QStringLiteral("duration_ms"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("image_width"), 200},
        {QStringLiteral("is_cropped"), false},
        {QStringLiteral("tool_name"), QVariantList{QStringLiteral("arrow")}},
    };
    const QVariantMap kept = AnalyticsPrivacy::sanitize(properties);
    // A QVariantMap returns its keys in ascending order, so this list must stay sorted.
    EXPECT_EQ(kept.keys(), (QStringList{QStringLiteral("image_width"), QStringLiteral("is_cropped")}));
    EXPECT_EQ(kept.value(QStringLiteral("image_width")), QVariant(200));
    EXPECT_EQ(kept.value(QStringLiteral("is_cropped")), QVariant(false));
}

struct ValueRow {
    std::string name;
    QVariant value;
    bool passes;
};

class AnalyticsPrivacyValues : public testing::TestWithParam<ValueRow> {};

TEST_P(AnalyticsPrivacyValues, FollowTheValueRule) {
    EXPECT_EQ(passes(QStringLiteral("tool_name"), GetParam().value), GetParam().passes);
}

// The count is of pieces, not of QString length: the laptop emoji takes five UTF-16 units, so 100
// of them make a text of length 500 that must still pass.
QString repeated(const QString& piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Text passes at 100 characters and fails at 101. Unsigned64 holds 9223372036854775808, one more
// than a signed 64-bit number can, and still passes. A null QString counts as empty text, while an
// invalid QVariant has no value and fails.
INSTANTIATE_TEST_SUITE_P(
    Rows, AnalyticsPrivacyValues,
    testing::Values(ValueRow{"Text100", repeated(QStringLiteral("a"), 100), true},
                    ValueRow{"Text101", repeated(QStringLiteral("a"), 101), false},
                    // Each a single user-perceived character made of several code points.
                    ValueRow{"Emoji100", repeated(QStringLiteral("👩‍💻"), 100), true},
                    ValueRow{"Emoji101", repeated(QStringLiteral("👍🏽"), 101), false},
                    ValueRow{"LineFeed", QStringLiteral("a\nb"), false}, ValueRow{"EmptyText", QString(), true},
                    ValueRow{"Zero", 0, true}, ValueRow{"Negative", -3.5, true},
                    ValueRow{"Unsigned64", QVariant(quint64(1) << 63), true}, ValueRow{"FalseFlag", false, true},
                    ValueRow{"NaN", std::numeric_limits<double>::quiet_NaN(), false},
                    ValueRow{"MinusInfinity", -std::numeric_limits<double>::infinity(), false},
                    ValueRow{"NestedMap", QVariantMap{{QStringLiteral("a"), 1}}, false},
                    ValueRow{"Data", QByteArray("abc"), false},
                    ValueRow{"Date", QDateTime::currentDateTimeUtc(), false}, ValueRow{"Absent", QVariant(), false}),
    TestSupport::RowName());

// The values here would pass under an allowed key. The match is case-sensitive, and the last line
// shows that a leading dollar sign alone does not refuse a key.
TEST(AnalyticsPrivacy, KeysOutsideTheListFailWhateverTheValue) {
    EXPECT_FALSE(passes(QStringLiteral("$device_name"), 1));
    EXPECT_FALSE(passes(QStringLiteral("Tool_name"), QStringLiteral("arrow")));
    EXPECT_TRUE(passes(QStringLiteral("$lib"), QStringLiteral("vantrel")));
}

// An error category as a throwing layer names its error domain.
class NamedDomain : public std::error_category {
public:
    explicit NamedDomain(const char* name) : m_name(name) {}
    const char* name() const noexcept override { return m_name; }
    std::string message(int) const override { return "private message"; }

private:
    // Borrowed, not copied, so the name must outlive the category; the string literals used here
    // do.
    const char* m_name;
};

// The raise function must throw something derived from std::exception: a normal return reaches
// FAIL, and another type would pass the handler by.
struct ClassificationRow {
    std::string name;
    std::function<void()> raise;
    QString category;
    qint64 code;
};

class ErrorClassification : public testing::TestWithParam<ClassificationRow> {};

TEST_P(ErrorClassification, FollowsTheTable) {
    try {
        GetParam().raise();
        FAIL() << "nothing thrown";
    } catch (const std::exception& error) {
        EXPECT_EQ(Analytics::classifyError(error), GetParam().category);
        EXPECT_EQ(Analytics::errorCode(error), GetParam().code);
    }
}

// A std::error_code keeps a pointer to its category, so these objects must outlive every exception
// thrown with them.
const NamedDomain cocoaDomain("NSCocoaErrorDomain");
const NamedDomain urlDomain("NSURLErrorDomain");

// The domain decides the category and the number is kept as it is: ENOENT in the generic category
// is only an operation failure. The last row's message is spelled like a category name and still
// gives operation, so text is not used to classify.
INSTANTIATE_TEST_SUITE_P(
    Rows, ErrorClassification,
    testing::Values(ClassificationRow{"CategorizedKeepsItsCategoryNotItsMessage",
                                      [] {
                                          throw CategorizedOperationError(
                                              CategorizedOperationError::Category::clipboardChanged,
                                              QStringLiteral("private message"));
                                      },
                                      QStringLiteral("clipboard_changed"), 0},
                    ClassificationRow{"CategorizedWindow", [] { throw CategorizedOperationError::noUsableWindow(); },
                                      QStringLiteral("window_unavailable"), 0},
                    ClassificationRow{"UrlTimeOut", [] { throw std::system_error(-1001, urlDomain); },
                                      QStringLiteral("network"), -1001},
                    ClassificationRow{"FileNotFound", [] { throw std::system_error(4, cocoaDomain); },
                                      QStringLiteral("file_or_encoding"), 4},
                    ClassificationRow{"Posix", [] { throw std::system_error(ENOENT, std::generic_category()); },
                                      QStringLiteral("operation"), ENOENT},
                    ClassificationRow{"LabError", [] { throw LabError(QStringLiteral("Something failed.")); },
                                      QStringLiteral("operation"), 0},
                    ClassificationRow{"Plain", [] { throw std::runtime_error("screen_permission"); },
                                      QStringLiteral("operation"), 0}),
    TestSupport::RowName());

} // namespace
