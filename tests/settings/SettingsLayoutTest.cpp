/*
 * Checks how Settings pages are built and how the Settings window moves between them. The first
 * tests drive the SettingsLayout builders directly, on pages that belong to no Settings window,
 * and read back the views, heights and widths that result. The others go through a SettingsFixture
 * of their own, whose window is made on the first call to window(), and reach the sidebar table,
 * the page stack and the splitter through navigation(). Tests that depend on real geometry or
 * visibility show the window and wait for it to be exposed before they measure.
 */
#include "settings/SettingsLayout.h"
#include "settings/SettingsNavigationController.h"
#include "settings/SettingsStack.h"
#include "settings/SettingsSwitch.h"

#include "SettingsFixture.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Which views of a section's stack are separators, rows and notes, in order.
QString shapeOf(const SettingsStack& section) {
    QString shape;
    for (int index = 0; index < section.viewCount(); ++index) {
        const QString name = section.view(index)->objectName();
        // A view with any other object name becomes a question mark, so an unexpected view fails
        // the comparison instead of dropping out of the shape.
        shape += name == u"separator" ? u'-' : name == u"row" ? u'R' : name == u"note" ? u'N' : u'?';
    }
    return shape;
}

TEST(SettingsLayout, ASeparatorGoesBeforeEveryRowButTheFirstOfItsSectionAndNeverBeforeANote) {
    std::unique_ptr<SettingsStack> page(SettingsLayout::makePage(u"Title"_qs, u"Subtitle"_qs));
    SettingsStack* section = SettingsLayout::section(u"Section"_qs, page.get());
    SettingsLayout::addRow(u"First"_qs, new QCheckBox, section);
    SettingsLayout::addRow(u"Second"_qs, new QCheckBox, section, u"Detail"_qs);
    SettingsLayout::addNote(u"A note"_qs, section);
    SettingsLayout::addRow(u"After the note"_qs, new QCheckBox, section);
    // The second row and the row after the note each bring a separator with them, while the note
    // follows its row directly.
    EXPECT_EQ(shapeOf(*section), u"R-RN-R"_qs);

    // What counts is being the first view, not the first row: the only row here follows a note and
    // still gets its separator.
    SettingsStack* notesFirst = SettingsLayout::section(u"Notes first"_qs, page.get());
    SettingsLayout::addNote(u"A note"_qs, notesFirst);
    SettingsLayout::addRow(u"Row"_qs, new QCheckBox, notesFirst);
    EXPECT_EQ(shapeOf(*notesFirst), u"N-R"_qs);
    // Title, subtitle, then a title and a box for each section.
    EXPECT_EQ(page->viewCount(), 6);
}

TEST(SettingsLayout, RowsAreAtLeast40HighOr58WithADetail) {
    std::unique_ptr<SettingsStack> page(SettingsLayout::makePage(u"Title"_qs, u"Subtitle"_qs));
    SettingsStack* section = SettingsLayout::section(u"Section"_qs, page.get());
    EXPECT_EQ(SettingsLayout::addRow(u"Plain"_qs, new QCheckBox, section)->minimumHeight(), 40);
    EXPECT_EQ(SettingsLayout::addRow(u"Detailed"_qs, new QCheckBox, section, u"Detail"_qs)->minimumHeight(), 58);
}

TEST(SettingsLayout, ALongDetailWrapsWithinItsSectionAndTheControlKeepsItsWidth) {
    QWidget window;
    // No unique_ptr here, as adding the page to the window's layout makes it a child of the
    // window, which then deletes it.
    auto* page = SettingsLayout::makePage(u"Title"_qs, u"Subtitle"_qs);
    SettingsStack* section = SettingsLayout::section(u"Section"_qs, page);
    auto* control = new QCheckBox(u"Launch at login"_qs);
    // Twelve times 32 characters, 384 in all, far more than one line of a window 420 wide can
    // hold.
    const QString detail = QString(u"A long detail that has to wrap. "_qs).repeated(12);
    QWidget* row = SettingsLayout::addRow(u"Label"_qs, control, section, detail);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(page);
    window.resize(420, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::stateDeadline));
    QLabel* detailLabel = nullptr;
    for (QLabel* label : row->findChildren<QLabel*>()) {
        if (label->text() == detail) detailLabel = label;
    }
    ASSERT_NE(detailLabel, nullptr);
    EXPECT_TRUE(detailLabel->wordWrap());
    EXPECT_LE(row->geometry().right(), section->width());
    // Word wrap being on does not prove that the text wrapped; a height above two lines of its
    // font does.
    EXPECT_GT(detailLabel->height(), 2 * detailLabel->fontMetrics().height());
    EXPECT_EQ(control->width(), control->sizeHint().width());
}

TEST(SettingsWindow, HasTheFourPagesInTheSidebarAndOpensOnGeneral) {
    SettingsFixture fixture;
    SettingsController& window = fixture.window();
    QListWidget* table = window.navigation()->table();
    ASSERT_EQ(table->count(), 4);
    QStringList rows;
    for (int row = 0; row < table->count(); ++row) {
        rows.append(table->item(row)->text());
        EXPECT_FALSE(table->item(row)->icon().isNull()) << row;
    }
    EXPECT_EQ(rows, (QStringList{u"General"_qs, u"Shortcuts"_qs, u"Reporting"_qs, u"Privacy"_qs}));
    EXPECT_EQ(table->accessibleName(), u"Settings sections"_qs);
    EXPECT_EQ(window.windowTitle(), u"Vantrel Settings"_qs);
    EXPECT_EQ(window.navigation()->selectedPage(), 0);
    EXPECT_EQ(table->currentRow(), 0);
}

TEST(SettingsWindow, SelectingPrivacyBeforeShowingOpensOnPrivacy) {
    SettingsFixture fixture;
    SettingsController& window = fixture.window();
    window.selectPage(SettingsController::privacy);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::stateDeadline));
    // Privacy is the last of the four pages, so its row is 3 counting from 0.
    EXPECT_EQ(window.navigation()->table()->currentRow(), 3);
    QWidget* shown = window.navigation()->pages()->currentWidget();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    // The switch carries its settings key as object name. Finding it in the shown page proves that
    // the stack followed the table to the right page.
    EXPECT_NE(shown->findChild<SettingsSwitch*>(Analytics::enabledKey), nullptr);
}

TEST(SettingsWindow, ClickingARowShowsItsPageAndAnEmptySelectionKeepsIt) {
    SettingsFixture fixture;
    SettingsNavigationController* navigation = fixture.window().navigation();
    navigation->table()->setCurrentRow(1);
    EXPECT_EQ(navigation->pages()->currentIndex(), 1);
    // Row -1 clears the table's current row, and the stack must stay on page 1.
    navigation->table()->setCurrentRow(-1);
    EXPECT_EQ(navigation->pages()->currentIndex(), 1);
}

TEST(SettingsWindow, ShrinksNoFurtherThan850By620WithASidebarThatCannotCollapse) {
    SettingsFixture fixture;
    SettingsController& window = fixture.window();
    EXPECT_EQ(window.minimumSize(), QSize(850, 620));
    EXPECT_EQ(window.size(), QSize(900, 720));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::stateDeadline));
    SettingsNavigationController* navigation = window.navigation();
    QWidget* sidebar = navigation->widget(0);
    EXPECT_EQ(sidebar->minimumWidth(), 172);
    EXPECT_EQ(sidebar->maximumWidth(), 210);
    EXPECT_FALSE(navigation->isCollapsible(0));
    // A splitter hides a collapsible widget given size 0; this one must stop at its minimum of
    // 172. The 600 asked for below must likewise stop at 210.
    navigation->setSizes({0, 900});
    EXPECT_GE(sidebar->width(), 172);
    navigation->setSizes({600, 300});
    EXPECT_LE(sidebar->width(), 210);
}

TEST(SettingsWindow, APageTallerThanTheWindowScrollsOnlyVertically) {
    SettingsFixture fixture;
    SettingsController& window = fixture.window();
    // The smallest size the window allows, where the page is most likely to overflow.
    window.resize(850, 620);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::stateDeadline));
    auto* general = window.navigation()->pages()->widget(0)->findChild<QScrollArea*>();
    ASSERT_NE(general, nullptr);
    // A scroll bar's maximum is how far the content reaches beyond the viewport, so 0 means there
    // is nothing to scroll in that direction.
    EXPECT_GT(general->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(general->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(general->widget()->width(), general->viewport()->width());
}

} // namespace
