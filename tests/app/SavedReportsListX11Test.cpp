// The "Saved reports" list driven as the user drives it: opened with a click
// or with the keyboard, walked with Down and chosen with Return, every event
// through the X server (XTest, by xdotool); in some rows with a screen reader
// listening, so that Qt's accessibility bridge holds each key event until
// the registry has answered for it.

#include "AwaitTask.h"
#include "ReportWindowFixture.h"
#include "ScreenReader.h"
#include "X11TestWindows.h"

#include "Programs.h"
#include "app/reporting/NotesEditor.h"
#include "reporting/UuidText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

using TestSupport::xdotool;

bool key(const QString& keys) {
    return xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"), keys});
}

// A click at the middle of a widget, in the X server's pixels.
bool clickOn(const QWidget& widget) {
    const QPoint pixel =
        (widget.mapToGlobal(QPointF(widget.rect().center())) * widget.screen()->devicePixelRatio()).toPoint();
    return xdotool({QStringLiteral("mousemove"), QString::number(pixel.x()), QString::number(pixel.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

bool eventually(const std::function<bool()>& predicate) {
    return QTest::qWaitFor(predicate, TestSupport::stateDeadline);
}

enum class Opening { click, keyboard };
enum class Bridge { off, active };

// The list's rows after "New report…", newest first: two drafts, a sent
// report, a pending one and another sent report.
constexpr int newestDraft = 1, olderDraft = 2, sent = 3, pending = 4, olderSent = 5;

struct ChoiceRow {
    std::string name;
    // The row of the report shown before the list opens.
    int shown;
    // The row chosen.
    int row;
    Opening opening;
    // The Send button's title once the report is shown.
    QString sendTitle;
    Bridge bridge = Bridge::off;
};

// The reports of the rows above, stored in the fixture's outbox.
QList<SavedReport> storeFive(ReportWindowFixture& fixture) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<SavedReport> saved;
    for (int index = 0; index < olderSent; ++index) {
        SupportReport report({}, {}, now.addSecs(-60 * index));
        report.notes = QStringLiteral("Report %1").arg(index);
        saved.append(SavedReport(report));
    }
    for (const int receipt : {sent, olderSent}) {
        SavedReport& record = saved[receipt - 1];
        const QString issue = QStringLiteral("VTL-%1").arg(receipt);
        record.serviceEndpoint = fixture.outbox->relayEndpointText();
        record.receipt = LinearReceipt{UuidText::upper(record.report.id), issue,
                                       QStringLiteral("https://issues.vantrel.test/vantrel/issue/") + issue};
    }
    saved[pending - 1].serviceEndpoint = fixture.outbox->relayEndpointText();
    saved[pending - 1].lastError =
        QStringLiteral("Connection unavailable. The report is saved and will retry while Vantrel is running.");
    // Each store puts its report in front: the oldest first.
    for (auto record = saved.crbegin(); record != saved.crend(); ++record)
        TestSupport::awaitTask(fixture.outbox->storeRecord(*record));
    return saved;
}

class SavedReportsList : public testing::TestWithParam<ChoiceRow> {};

// Return in the open list only chooses, whatever report was shown before:
// nothing is sent, retried or opened.
TEST_P(SavedReportsList, ReturnChoosesAndDoesNothingElse) {
    const ChoiceRow& row = GetParam();
    ScreenReader reader{QStringLiteral(SCREEN_READER_PROGRAM)};
    if (row.bridge == Bridge::active) ASSERT_NO_FATAL_FAILURE(reader.start());
    ReportWindowFixture fixture;
    const QList<SavedReport> saved = storeFive(fixture);

    SupportReportWindow& window = fixture.shown();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, TestSupport::stateDeadline));
    if (row.bridge == Bridge::active)
        ASSERT_TRUE(eventually(ScreenReader::applicationOnRegistry)) << "the registry does not list the application";
    ASSERT_EQ(window.report()->id, saved[0].report.id);
    ASSERT_EQ(window.history().count(), olderSent + 1);
    QComboBox& list = window.history();
    QAbstractItemView& rows = *list.view();
    if (row.shown != newestDraft) {
        TestSupport::awaitTask(window.selectReport(row.shown));
        ASSERT_EQ(window.report()->id, saved[row.shown - 1].report.id);
    }

    if (row.opening == Opening::click) {
        ASSERT_TRUE(clickOn(list));
    } else {
        // From the notes, Shift+Tab walks back to the list, which Alt+Down opens.
        window.notes().setFocus();
        ASSERT_TRUE(eventually([&] { return window.notes().hasFocus(); }));
        ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
        ASSERT_TRUE(eventually([&] { return list.hasFocus(); }));
        ASSERT_TRUE(key(QStringLiteral("alt+Down")));
    }
    ASSERT_TRUE(eventually([&] { return rows.isVisible() && rows.currentIndex().row() == row.shown; }));
    for (int step = row.shown; step != row.row; step += row.row > row.shown ? 1 : -1)
        ASSERT_TRUE(key(row.row > row.shown ? QStringLiteral("Down") : QStringLiteral("Up")));
    ASSERT_TRUE(eventually([&] { return rows.currentIndex().row() == row.row; }));
    ASSERT_TRUE(key(QStringLiteral("Return")));

    const QUuid chosen = saved[row.row - 1].report.id;
    ASSERT_TRUE(eventually([&] {
        return !rows.isVisible() && window.report() && window.report()->id == chosen && !window.isStoring() &&
               !window.isSending() && !fixture.outbox->sending();
    }));
    // A Send that Return started would be under way by the time a key sent
    // after it is handled, however late the accessibility bridge hands the
    // keys on (it keeps their order): Tab moves the focus on.
    QWidget* const focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    ASSERT_TRUE(key(QStringLiteral("Tab")));
    ASSERT_TRUE(eventually([&] { return QApplication::focusWidget() != focused; }));
    ASSERT_TRUE(eventually([&] { return !window.isStoring() && !window.isSending() && !fixture.outbox->sending(); }));
    EXPECT_EQ(list.currentIndex(), row.row);
    EXPECT_EQ(window.sendButton().text(), row.sendTitle);
    EXPECT_EQ(window.notes().toPlainText(), saved[row.row - 1].report.notes);
    // Nothing went to the relay, no browser opened, no send was recorded.
    EXPECT_TRUE(fixture.relay.requests().isEmpty());
    EXPECT_TRUE(fixture.opened.isEmpty());
    EXPECT_EQ(fixture.count(QStringLiteral("support:report_submit")), 0);
    for (const SavedReport& record : saved)
        EXPECT_EQ(fixture.outbox->record(record.report.id), record) << record.report.notes.toStdString();
}

const QString sendReport = QStringLiteral("Send report");
const QString openInLinear = QStringLiteral("Open in Linear");
const QString retryNow = QStringLiteral("Retry Now");

INSTANTIATE_TEST_SUITE_P(
    Table, SavedReportsList,
    testing::Values(
        ChoiceRow{"draft_by_click", newestDraft, olderDraft, Opening::click, sendReport},
        ChoiceRow{"sent_by_click", newestDraft, sent, Opening::click, openInLinear},
        ChoiceRow{"pending_by_click", newestDraft, pending, Opening::click, retryNow},
        ChoiceRow{"draft_by_keyboard", newestDraft, olderDraft, Opening::keyboard, sendReport},
        ChoiceRow{"sent_by_keyboard", newestDraft, sent, Opening::keyboard, openInLinear},
        ChoiceRow{"pending_by_keyboard", newestDraft, pending, Opening::keyboard, retryNow},
        ChoiceRow{"from_sent_a_draft_by_click", sent, newestDraft, Opening::click, sendReport},
        ChoiceRow{"from_sent_a_draft_by_keyboard", sent, olderDraft, Opening::keyboard, sendReport},
        ChoiceRow{"from_sent_another_sent", sent, olderSent, Opening::click, openInLinear},
        ChoiceRow{"from_sent_the_pending", sent, pending, Opening::keyboard, retryNow},
        ChoiceRow{"from_pending_a_draft_by_click", pending, newestDraft, Opening::click, sendReport},
        ChoiceRow{"from_pending_a_draft_by_keyboard", pending, olderDraft, Opening::keyboard, sendReport},
        ChoiceRow{"from_pending_a_sent", pending, olderSent, Opening::click, openInLinear},
        ChoiceRow{"bridge_from_draft_a_draft", newestDraft, olderDraft, Opening::click, sendReport, Bridge::active},
        ChoiceRow{"bridge_from_sent_a_draft", sent, newestDraft, Opening::click, sendReport, Bridge::active},
        ChoiceRow{"bridge_from_pending_a_draft", pending, olderDraft, Opening::keyboard, sendReport, Bridge::active}),
    TestSupport::RowName());

struct ArrowRow {
    std::string name;
    // The row of the report shown first, the arrow key pressed on the
    // closed list, and the row it shows.
    int shown;
    QString key;
    int row;
    // Whether the Return pressed next did the Send button's work.
    std::function<bool(const ReportWindowFixture&)> sent;
    Bridge bridge = Bridge::off;
};

class ArrowOnTheClosedList : public testing::TestWithParam<ArrowRow> {};

// An arrow key on the closed list shows the report of the next row and
// leaves the keyboard on the list, so the Return that follows is the Send
// button's and types no line break into the shown report's notes.
TEST_P(ArrowOnTheClosedList, KeepsTheKeyboardOnTheList) {
    const ArrowRow& row = GetParam();
    ScreenReader reader{QStringLiteral(SCREEN_READER_PROGRAM)};
    if (row.bridge == Bridge::active) ASSERT_NO_FATAL_FAILURE(reader.start());
    ReportWindowFixture fixture;
    const QList<SavedReport> saved = storeFive(fixture);
    SupportReportWindow& window = fixture.shown();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, TestSupport::stateDeadline));
    if (row.bridge == Bridge::active)
        ASSERT_TRUE(eventually(ScreenReader::applicationOnRegistry)) << "the registry does not list the application";
    if (row.shown != newestDraft) TestSupport::awaitTask(window.selectReport(row.shown));
    ASSERT_EQ(window.report()->id, saved[row.shown - 1].report.id);

    // From the notes, Shift+Tab walks back to the list.
    QComboBox& list = window.history();
    window.notes().setFocus();
    ASSERT_TRUE(eventually([&] { return window.notes().hasFocus(); }));
    ASSERT_TRUE(key(QStringLiteral("shift+Tab")));
    ASSERT_TRUE(eventually([&] { return list.hasFocus(); }));
    ASSERT_TRUE(key(row.key));
    const SavedReport& chosen = saved[row.row - 1];
    ASSERT_TRUE(eventually([&] { return window.report() && window.report()->id == chosen.report.id; }));
    EXPECT_FALSE(list.view()->isVisible());
    EXPECT_TRUE(list.hasFocus()) << "the keyboard left the list";

    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(eventually([&] { return row.sent(fixture); })) << "Return was not the Send button's";
    ASSERT_TRUE(eventually([&] { return !window.isStoring() && !window.isSending() && !fixture.outbox->sending(); }));
    EXPECT_EQ(fixture.outbox->record(chosen.report.id).report.notes, chosen.report.notes);
}

bool submitted(const ReportWindowFixture& fixture) {
    return fixture.count(QStringLiteral("support:report_submit")) == 1 && fixture.relay.requests().size() == 1;
}

bool openedIssue(const ReportWindowFixture& fixture) {
    return fixture.opened == QList<QUrl>{QUrl(QStringLiteral("https://issues.vantrel.test/vantrel/issue/VTL-3"))};
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArrowOnTheClosedList,
    testing::Values(ArrowRow{"down_to_a_draft", newestDraft, QStringLiteral("Down"), olderDraft, submitted},
                    ArrowRow{"up_to_a_draft", olderDraft, QStringLiteral("Up"), newestDraft, submitted},
                    ArrowRow{"down_to_a_sent_report", olderDraft, QStringLiteral("Down"), sent, openedIssue},
                    ArrowRow{"bridge_down_to_a_draft", newestDraft, QStringLiteral("Down"), olderDraft, submitted,
                             Bridge::active}),
    TestSupport::RowName());

// While a choice's reports are saved and read the list stays enabled, and
// the choices made meanwhile wait for it: the last of them is shown.
TEST(SavedReportsChoices, MadeWhileOneIsReadEndWithTheLast) {
    ReportWindowFixture fixture;
    const QList<SavedReport> saved = storeFive(fixture);
    SupportReportWindow& window = fixture.shown();
    ASSERT_EQ(window.report()->id, saved[0].report.id);
    QCoro::Task<> first = window.selectReport(olderDraft);
    // It waits for the shown report's save.
    ASSERT_TRUE(window.isStoring());
    EXPECT_TRUE(window.history().isEnabled());
    EXPECT_TRUE(window.notes().isReadOnly());
    EXPECT_FALSE(window.sendButton().isEnabled());
    TestSupport::awaitTask(window.selectReport(sent));
    TestSupport::awaitTask(window.selectReport(pending));
    TestSupport::awaitTask(std::move(first));
    EXPECT_EQ(window.report()->id, saved[pending - 1].report.id);
    EXPECT_EQ(window.history().currentIndex(), pending);
    EXPECT_EQ(window.sendButton().text(), QStringLiteral("Retry Now"));
    EXPECT_TRUE(window.history().isEnabled());
    for (const SavedReport& record : saved)
        EXPECT_EQ(fixture.outbox->record(record.report.id), record) << record.report.notes.toStdString();
}

const QString removedByHand = QStringLiteral(
    "That saved report is no longer on this computer: its file was removed. Choose another report or begin a new one.");

// Two drafts and a pending report, newest first, stored in the fixture's outbox.
QList<SavedReport> storeThree(ReportWindowFixture& fixture) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<SavedReport> saved;
    for (int index = 0; index < 3; ++index) {
        SupportReport report({}, {}, now.addSecs(-60 * index));
        report.notes = QStringLiteral("Report %1").arg(index);
        saved.append(SavedReport(report));
    }
    saved[2].serviceEndpoint = fixture.outbox->relayEndpointText();
    // Each store puts its report in front: the oldest first.
    for (auto record = saved.crbegin(); record != saved.crend(); ++record)
        TestSupport::awaitTask(fixture.outbox->storeRecord(*record));
    return saved;
}

// Opens the list with a click and chooses its row with Down and Return.
void choose(SupportReportWindow& window, int row) {
    QAbstractItemView& rows = *window.history().view();
    ASSERT_TRUE(clickOn(window.history()));
    ASSERT_TRUE(eventually([&] { return rows.isVisible(); }));
    const int from = rows.currentIndex().row();
    for (int step = from; step < row; ++step)
        ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(eventually([&] { return rows.currentIndex().row() == row; }));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(eventually([&] { return !rows.isVisible() && !window.isStoring(); }));
}

// A report whose file the user removed by hand is said to be gone, and no
// longer listed; the shown report stays.
TEST(SavedReportsFiles, ChoosingAReportRemovedByHandSaysItIsGone) {
    ReportWindowFixture fixture;
    const QList<SavedReport> saved = storeThree(fixture);
    SupportReportWindow& window = fixture.shown();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, TestSupport::stateDeadline));
    ASSERT_EQ(window.report()->id, saved[0].report.id);
    const QString removed = fixture.outbox->archive().filePath(saved[1].report.id);
    ASSERT_TRUE(QFile::remove(removed));

    choose(window, 2);
    ASSERT_TRUE(eventually([&] { return window.statusText() == removedByHand; }));
    EXPECT_EQ(window.report()->id, saved[0].report.id);
    EXPECT_EQ(window.history().count(), 3);
    EXPECT_EQ(window.history().currentIndex(), 1);
    EXPECT_FALSE(QFile::exists(removed));
}

// A pending report shown while its file is removed by hand is not taken for
// a new one: it is no longer shown, and neither typing nor Send stores it again.
TEST(SavedReportsFiles, ShownReportRemovedByHandIsNoLongerShownAsUnsaved) {
    ReportWindowFixture fixture;
    const QList<SavedReport> saved = storeThree(fixture);
    SupportReportWindow& window = fixture.shown();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, TestSupport::stateDeadline));
    choose(window, 3);
    ASSERT_TRUE(eventually([&] { return window.report() && window.report()->id == saved[2].report.id; }));
    ASSERT_EQ(window.sendButton().text(), QStringLiteral("Retry Now"));
    const QString removed = fixture.outbox->archive().filePath(saved[2].report.id);
    ASSERT_TRUE(QFile::remove(removed));

    // Retry Now: the delivery pass finds the file gone.
    ASSERT_TRUE(clickOn(window.sendButton()));
    ASSERT_TRUE(eventually([&] { return window.statusText() == removedByHand; }));
    ASSERT_TRUE(eventually([&] { return !window.isSending() && !fixture.outbox->sending(); }));
    EXPECT_FALSE(window.report());
    EXPECT_EQ(window.notes().toPlainText(), QString());
    EXPECT_TRUE(window.notes().isReadOnly());
    EXPECT_FALSE(window.sendButton().isEnabled());
    EXPECT_EQ(window.history().count(), 3);
    EXPECT_EQ(window.statusText(), removedByHand);
    EXPECT_TRUE(fixture.relay.requests().isEmpty());
    EXPECT_FALSE(QFile::exists(removed));
}

} // namespace
