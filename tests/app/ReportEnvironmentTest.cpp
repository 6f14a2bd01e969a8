/*
 * Checks the text side of a report's diagnostics with values given by hand, so no window or outbox
 * is needed. The display list is turned into one line of text, and a snapshot built from known
 * settings is compared entry by entry; the entries about the machine are compared with what Qt
 * says of it.
 */
#include "TestSupport.h"

#include "app/reporting/ReportEnvironment.h"

#include <QSysInfo>

#include <gtest/gtest.h>

namespace {

struct DisplaysRow {
    std::string name;
    QList<ReportEnvironment::Display> displays;
    QString text;
};

class DisplaysText : public testing::TestWithParam<DisplaysRow> {};

// Sizes are written as whole points and the scale with at least one decimal.
TEST_P(DisplaysText, NamesEachDisplayInPointsWithItsScale) {
    EXPECT_EQ(ReportEnvironment::displaysText(GetParam().displays), GetParam().text);
}

// Fractions of a point are cut, not rounded: 1279.7 by 799.9 reads 1279×799. A scale of 2 reads
// "2.0" while 1.25 keeps both decimals. Several displays keep their order, joined by "; ", and no
// displays give an empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplaysText,
    testing::Values(DisplaysRow{"none", {}, QString()},
                    DisplaysRow{"one_scaled", {{QSizeF(1512, 982), 2}}, QStringLiteral("1512×982 pt @ 2.0×")},
                    DisplaysRow{
                        "fractions_cut", {{QSizeF(1279.7, 799.9), 1.25}}, QStringLiteral("1279×799 pt @ 1.25×")},
                    DisplaysRow{"two_in_order",
                                {{QSizeF(1280, 800), 1}, {QSizeF(1024, 768), 1.5}},
                                QStringLiteral("1280×800 pt @ 1.0×; 1024×768 pt @ 1.5×")}),
    TestSupport::RowName());

TEST(ReportEnvironment, TwelveEntriesNamingThisSystem) {
    // The empty second text is the build, which then reads "Unknown". The seven flags alternate,
    // so two neighbours swapped would show below.
    const QMap<QString, QString> environment = ReportEnvironment::snapshot(
        {QStringLiteral("1.4"), QString(), QStringLiteral("X11 SHM"), true, false, true, false, true, false, true},
        {{QSizeF(1920, 1080), 1}});
    // The checks below look up all twelve by name, so this count rules out an extra entry.
    EXPECT_EQ(environment.size(), 12);
    EXPECT_EQ(environment.value(QStringLiteral("App")), QStringLiteral("1.4 (Unknown)"));
    EXPECT_EQ(environment.value(QStringLiteral("Displays")), QStringLiteral("1920×1080 pt @ 1.0×"));
    EXPECT_EQ(environment.value(QStringLiteral("Screen readable")), QStringLiteral("true"));
    EXPECT_EQ(environment.value(QStringLiteral("Capture API")), QStringLiteral("X11 SHM"));
    EXPECT_EQ(environment.value(QStringLiteral("Automatic copy")), QStringLiteral("true"));
    EXPECT_EQ(environment.value(QStringLiteral("Open editor")), QStringLiteral("false"));
    EXPECT_EQ(environment.value(QStringLiteral("Copy on Escape")), QStringLiteral("true"));
    EXPECT_EQ(environment.value(QStringLiteral("Trim shadow")), QStringLiteral("false"));
    EXPECT_EQ(environment.value(QStringLiteral("Capture busy")), QStringLiteral("true"));
    EXPECT_EQ(environment.value(QStringLiteral("Benchmark running")), QStringLiteral("false"));
    // These two vary by machine, so they are matched in part against the running system.
    EXPECT_TRUE(environment.value(QStringLiteral("System")).contains(QSysInfo::kernelVersion()));
    EXPECT_TRUE(environment.value(QStringLiteral("Architecture")).startsWith(QSysInfo::currentCpuArchitecture()));
    for (const QString& value : environment)
        EXPECT_FALSE(value.contains(QStringLiteral("macOS")) || value.contains(QStringLiteral("Apple")))
            << value.toStdString();
}

} // namespace
