#include "AwaitTask.h"
#include "FileChooserPortalService.h"
#include "HungFileSystem.h"
#include "Programs.h"
#include "ReportWindowFixture.h"
#include "TestSupport.h"
#include "Xclip.h"

#include "app/reporting/NotesEditor.h"
#include "document/LabError.h"
#include "platform/Pasteboard.h"
#include "reporting/ReportArchive.h"
#include "reporting/UuidText.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

using TestSupport::awaitTask;

namespace {

const QString limitSentence = QStringLiteral("Notes are limited to 8,000 characters. Shorten them before adding more.");
// Serves as a signal too: the window says this only once the draft's file is written, so tests
// wait for it before they look at stored state.
const QString readySentence = QStringLiteral("Draft saved on this computer. Ready to send to Vantrel.");

// Counts the outbox's saves (and other changes) on top of the window's listener.
std::shared_ptr<const int> countChanges(ReportOutbox& outbox) {
    // The count has two owners, the listener and the caller, so it stays valid whichever of them
    // goes first.
    auto changes = std::make_shared<int>(0);
    // The capture copies the present listener before the assignment replaces it, so the window
    // still hears of changes. That listener is called without a check, which is why tests call
    // this after the window has been made.
    outbox.onChange = [listener = outbox.onChange, changes] {
        ++*changes;
        listener();
    };
    return changes;
}

// Follows the first opening from no report, through gathering, to one stored draft. The sentences
// before the wait are checked without running the event loop, so they show what the calls set by
// themselves.
TEST(ReportWindow, EmptyOutboxBeginsOneSelectedDraft) {
    ReportWindowFixture fixture;
    SupportReportWindow& window = fixture.make();
    EXPECT_FALSE(window.report());
    EXPECT_EQ(window.statusText(), QStringLiteral("Preparing diagnostics…"));
    EXPECT_TRUE(window.previewContainer().isHidden());
    EXPECT_FALSE(window.disclosure().isChecked());
    window.presentReport();
    EXPECT_EQ(window.statusText(), QStringLiteral("Preserving recent diagnostics…"));
    EXPECT_FALSE(window.sendButton().isEnabled());
    // Said once the draft's file is written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.statusText() == readySentence; }, TestSupport::stateDeadline));
    EXPECT_FALSE(window.isLoading());
    // Two rows: "New report…" at 0 and the new draft at 1. Later tests rely on this layout, where
    // a report's row is its place in the list plus one.
    ASSERT_EQ(window.history().count(), 2);
    EXPECT_EQ(window.history().itemText(0), QStringLiteral("New report…"));
    EXPECT_TRUE(window.history().itemText(1).startsWith(QStringLiteral("Draft · ")));
    EXPECT_TRUE(window.history().itemText(1).endsWith(QStringLiteral(" · Untitled report")));
    EXPECT_EQ(window.history().currentIndex(), 1);
    EXPECT_EQ(fixture.count(QStringLiteral("support:report_view")), 1);
    EXPECT_EQ(fixture.count(QStringLiteral("support:report_create")), 1);
    ASSERT_TRUE(window.report());
    EXPECT_EQ(window.report()->environment.value(QStringLiteral("Capture API")), QStringLiteral("shm"));
    EXPECT_TRUE(window.report()->environment.contains(QStringLiteral("Diagnostic storage")));
    // The preview holds the very text an export would write, so the user can read beforehand what
    // leaves the computer.
    EXPECT_EQ(window.preview().toPlainText(), window.report()->exportText());
    // Showing again keeps the draft.
    const QUuid draft = window.report()->id;
    window.presentReport();
    EXPECT_FALSE(window.isLoading());
    EXPECT_EQ(window.report()->id, draft);
    EXPECT_EQ(fixture.outbox->records().size(), 1);
}

// Diagnostics at hand are gathered while the window is presented; Send still
// waits for the draft's file, as long as the status line says it gathers.
TEST(ReportWindow, NewReportWithDiagnosticsAtHandSendsOnceItsDraftIsWritten) {
    ReportWindowFixture fixture;
    // Set before the window is made, so that presentReport() finds the rows ready and has finished
    // loading by the time it returns.
    fixture.rowsAtHand = Metrics::RecentRows{{QStringLiteral(R"({"event":"launch"})")}, true};
    SupportReportWindow& window = fixture.make();
    window.presentReport();
    ASSERT_FALSE(window.isLoading()) << "the diagnostics were not gathered at once";
    EXPECT_EQ(window.statusText(), QStringLiteral("Preserving recent diagnostics…"));
    EXPECT_FALSE(window.sendButton().isEnabled());
    // Waits for the button and not for the sentence, so the check that follows proves the status
    // line has changed by the time Send is enabled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.sendButton().isEnabled(); }, TestSupport::stateDeadline));
    EXPECT_EQ(window.statusText(), readySentence);
    EXPECT_EQ(fixture.outbox->records().size(), 1);
}

// Thirteen keys must lead to a single store. During the burst the outbox still holds empty notes;
// after the pause the list row and the preview have followed as well.
TEST(ReportWindow, TypingBurstStoresOnceAfterThePause) {
    ReportWindowFixture fixture;
    SupportReportWindow& window = fixture.shown();
    const std::shared_ptr<const int> stores = countChanges(*fixture.outbox);
    QTest::keyClicks(&window.notes(), QStringLiteral("Crash on save"));
    // Started after the last key has been delivered, so it can only read less than the true pause,
    // never more. The lower bound below is therefore not met by time spent typing.
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    EXPECT_EQ(*stores, 0);
    EXPECT_EQ(fixture.outbox->records().front().notes, QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return *stores > 0; }, TestSupport::stateDeadline));
    EXPECT_GE(sinceLastKey.elapsed(), 295);
    // Gives a second store that is already queued the chance to run; without it the count of one
    // could be read too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(*stores, 1);
    EXPECT_EQ(fixture.outbox->records().front().notes, QStringLiteral("Crash on save"));
    EXPECT_TRUE(window.history().itemText(1).endsWith(QStringLiteral(" · Crash on save")));
    EXPECT_TRUE(window.preview().toPlainText().contains(QStringLiteral("Crash on save")));
}

// The window is closed right after the last key, before the pause that autosave waits for, and is
// then destroyed. The wait reads the outbox, which outlives the window, so the store has to finish
// without it.
TEST(ReportWindow, ClosingStoresUnsavedTypingAtOnce) {
    ReportWindowFixture fixture;
    SupportReportWindow& window = fixture.shown();
    QTest::keyClicks(&window.notes(), QStringLiteral("Kept"));
    window.close();
    // No autosave can come later: the store began on closing.
    fixture.window.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.outbox->records().front().notes == u"Kept"; },
                                TestSupport::stateDeadline));
}

// Every change the pop-up's rows see.
struct RowChanges {
    explicit RowChanges(const QAbstractItemModel& model) {
        // A signal covers a range of rows, which is spread into single ones, each noted once: a
        // change of rows 3 to 5 gives 3, 4, 5, and a later one of row 4 adds nothing.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex& first, const QModelIndex& last) {
                             for (int row = first.row(); row <= last.row(); ++row)
                                 if (!rewritten.contains(row)) rewritten.append(row);
                         });
        // Insertions, removals, moves and resets share one count. A row taken out and put back in
        // place leaves the texts equal, yet shows here as 2.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [this] { ++reshaped; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, [this] { ++reshaped; });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model, [this] { ++reshaped; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { ++reshaped; });
    }

    // In the order in which they were first reported, without duplicates.
    QList<int> rewritten;
    int reshaped = 0;
};

// A copy of the texts, so that a later state of the pop-up can be compared with it row by row.
QStringList rows(const QComboBox& popUp) {
    QStringList texts;
    for (int index = 0; index < popUp.count(); ++index)
        texts.append(popUp.itemText(index));
    return texts;
}

TEST(ReportWindow, AutosaveAmongManySavedReportsRewritesOnlyItsOwnRow) {
    ReportWindowFixture fixture;
    constexpr int saved = 120;
    // The fixture's outbox goes before the files are written. The one made after the loop then
    // starts out with all 120 reports, without 120 saves through the window's own path.
    fixture.outbox.reset();
    const ReportArchive archive{fixture.folder + QStringLiteral("/Reports")};
    for (int index = 0; index < saved; ++index) {
        // Report 0 is one minute old and report 119 two hours. With the newest listed first,
        // report n stands in row n + 1.
        SupportReport report({}, {}, QDateTime::currentDateTimeUtc().addSecs(-60 * (index + 1)));
        report.notes = QStringLiteral("Saved report %1").arg(index);
        archive.saveRecord(SavedReport(report));
    }
    fixture.outbox = std::make_unique<ReportOutbox>(fixture.folder, fixture.outboxServices());
    // The newest draft is shown, in the first row after "New report…".
    SupportReportWindow& window = fixture.shown();
    // The 120 reports and "New report…" make 121 rows, so showing the window began no further
    // draft.
    ASSERT_EQ(window.history().count(), saved + 1);
    ASSERT_EQ(window.history().currentIndex(), 1);

    RowChanges changes(*window.history().model());
    QStringList listed = rows(window.history());
    // Types at the end of the shown draft's notes and waits for its autosave;
    // only its own row may change, in its place.
    const auto editShownDraft = [&](int row) {
        // Only the rewritten rows are cleared. The count of reshaping signals runs on, so the
        // second call also covers the selection made between the two edits.
        changes.rewritten.clear();
        const QUuid shown = window.report()->id;
        window.notes().moveCursor(QTextCursor::End);
        QTest::keyClicks(&window.notes(), QStringLiteral(", edited"));
        const QString notes = window.notes().toPlainText();
        // Looks the record up by id, not by position, so the wait ends even if the draft has
        // moved; the checks after it then report the move. A failed ASSERT here leaves only the
        // lambda, not the test.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QList<SavedReportSummary>& records = fixture.outbox->records();
                return std::any_of(records.begin(), records.end(), [&](const SavedReportSummary& record) {
                    return record.id == shown && record.notes == notes;
                });
            },
            TestSupport::stateDeadline));
        // Lets work queued by the store reach the list before its rows are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(changes.reshaped, 0);
        EXPECT_EQ(changes.rewritten, QList<int>{row});
        const QStringList now = rows(window.history());
        EXPECT_TRUE(now[row].endsWith(QStringLiteral(" · ") + notes)) << now[row].toStdString();
        // The edited row's new text is taken over into the expected list, so comparing the whole
        // lists proves that the other rows kept their text and order.
        listed[row] = now[row];
        EXPECT_EQ(now, listed);
        EXPECT_EQ(window.history().currentIndex(), row);
        EXPECT_EQ(fixture.outbox->record(shown).report.notes, notes);
    };

    editShownDraft(1);
    EXPECT_EQ(window.report()->notes, QStringLiteral("Saved report 0, edited"));
    // A draft from the middle of the list keeps its place too.
    awaitTask(window.selectReport(61));
    // Row 61 holds report 60, since row 0 is "New report…". That it is still there also shows that
    // editing report 0 did not reorder the list.
    ASSERT_EQ(window.report()->notes, QStringLiteral("Saved report 60"));
    editShownDraft(61);
}

// A row's notes and the title that the history list has to derive from them.
struct TitleRow {
    std::string name;
    QString notes;
    QString title;
};

class ReportTitle : public testing::TestWithParam<TitleRow> {};

// Stores by calling storeDraft() and awaiting it rather than sitting out the typing pause, so the
// list row is already up to date when it is read.
TEST_P(ReportTitle, IsTheFirstNonEmptyLineCut) {
    ReportWindowFixture fixture;
    SupportReportWindow& window = fixture.shown();
    window.notes().setPlainText(GetParam().notes);
    ASSERT_TRUE(awaitTask(window.storeDraft()));
    // A row reads state, time and title, parted by " · ". Taking everything from section 2 onwards
    // keeps a title whole even if it contains that separator itself.
    EXPECT_EQ(window.history().itemText(1).section(QStringLiteral(" · "), 2), GetParam().title);
}

// The cut counts characters as the reader sees them. In the accent row 50 characters take 51
// UTF-16 units, since the first is an e and a combining accent; the 45 that remain take 46. Empty
// lines are passed over, but leading spaces of the chosen line stay. Carriage returns and the
// paragraph separator U+2029 count as line breaks, so notes made of them alone have no title.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportTitle,
    testing::Values(TitleRow{"third_line_keeps_its_spaces", QStringLiteral("\n\n  Third\nfourth"),
                             QStringLiteral("  Third")},
                    TitleRow{"long_line_cut_to_45", QString(60, u'x'), QString(45, u'x')},
                    TitleRow{"accents_count_as_one", QString(50, u'e').replace(0, 1, QStringLiteral("e\u0301")),
                             QStringLiteral("e\u0301") + QString(44, u'e')},
                    TitleRow{"only_line_breaks", QStringLiteral("\n\r\n\u2029"), QStringLiteral("Untitled report")}),
    TestSupport::RowName());

// Fills the notes to ten below the limit and then tries to pass it by pasting, typing, pressing
// Return and committing from an input method.
TEST(ReportWindow, NotesStopAtEightThousandScalars) {
    ReportWindowFixture fixture;
    SupportReportWindow& window = fixture.shown();
    NotesEditor& notes = window.notes();
    const QString start(7'990, u'a');
    notes.setPlainText(start);
    notes.moveCursor(QTextCursor::End);
    // One scalar, but two UTF-16 units in a QString. With it the test can tell a limit on scalars
    // from one on size().
    const QString emoji = QStringLiteral("\U0001F600");

    // 7,990 + 11 = 8,001, one too many. The paste is refused as a whole and is not cut to the ten
    // that would still fit.
    QApplication::clipboard()->setText(emoji.repeated(11));
    notes.paste();
    EXPECT_EQ(notes.toPlainText(), start);
    EXPECT_EQ(window.report()->notes, start);
    EXPECT_EQ(window.statusText(), limitSentence);

    // 7,990 + 10 = 8,000 is allowed, although the text now has 7,990 + 20 = 8,010 UTF-16 units.
    QApplication::clipboard()->setText(emoji.repeated(10));
    notes.paste();
    EXPECT_EQ(notes.toPlainText(), start + emoji.repeated(10));
    EXPECT_EQ(NotesEditor::scalarCount(notes.toPlainText()), 8'000);

    window.notes().setFocus();
    QTest::keyClick(&notes, Qt::Key_X);
    QTest::keyClick(&notes, Qt::Key_Return);
    // Text from an input method arrives as its own event and not as a key press, so the limit has
    // to hold on that path separately.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("ü"));
    QCoreApplication::sendEvent(&notes, &commit);
    EXPECT_EQ(notes.toPlainText(), start + emoji.repeated(10));

    // Deleting still works, and makes room again.
    QTest::keyClick(&notes, Qt::Key_Backspace);
    QTest::keyClick(&notes, Qt::Key_X);
    // Backspace took away one whole emoji, both of its units, and the x filled the gap: 7,990 + 9
    // + 1 = 8,000 again.
    EXPECT_EQ(notes.toPlainText(), start + emoji.repeated(9) + u'x');
}

struct PasteRow {
    std::string name;
    // How many letters stand in the notes before the paste, which sets how much room is left.
    qsizetype typed;
    QString pasted;
    // The notes after the paste: typed 'a's and then this, or unchanged.
    std::optional<QString> kept;
};

class NotesPaste : public testing::TestWithParam<PasteRow> {};

// A line break counts once however it was pasted: the notes keep it as one.
TEST_P(NotesPaste, CountsEachLineBreakOnce) {
    const PasteRow& row = GetParam();
    // The editor is used on its own, without a window, so refusals are seen through its callback
    // and not through the status line.
    NotesEditor notes(SupportReport::notesLimit);
    int refused = 0;
    notes.onRefused = [&refused] { ++refused; };
    const QString typed(row.typed, u'a');
    notes.setPlainText(typed);
    notes.moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(row.pasted);
    notes.paste();
    EXPECT_EQ(notes.toPlainText(), row.kept ? typed + *row.kept : typed);
    // A refused paste is reported once however many line breaks it holds, and an accepted one not
    // at all.
    EXPECT_EQ(refused, row.kept ? 0 : 1);
    EXPECT_LE(NotesEditor::scalarCount(notes.toPlainText()), SupportReport::notesLimit);
}

// Five times "x" and CR LF is 15 characters on the clipboard but 10 in the notes: 7,990 + 10 =
// 8,000 fits, 7,991 + 10 = 8,001 does not. A CR not followed by LF is a break of its own, so CR CR
// LF makes two: with the x that is 3, which fits after 7,997 and not after 7,998.
INSTANTIATE_TEST_SUITE_P(
    Table, NotesPaste,
    testing::Values(
        PasteRow{"crlf_up_to_the_limit", 7'990, QStringLiteral("x\r\n").repeated(5), QStringLiteral("x\n").repeated(5)},
        PasteRow{"crlf_one_past_the_limit", 7'991, QStringLiteral("x\r\n").repeated(5), std::nullopt},
        PasteRow{"lf_up_to_the_limit", 7'990, QStringLiteral("x\n").repeated(5), QStringLiteral("x\n").repeated(5)},
        PasteRow{"lone_cr_up_to_the_limit", 7'998, QStringLiteral("x\r"), QStringLiteral("x\n")},
        PasteRow{"cr_cr_lf_is_two_breaks", 7'997, QStringLiteral("x\r\r\n"), QStringLiteral("x\n\n")},
        PasteRow{"cr_cr_lf_one_past", 7'998, QStringLiteral("x\r\r\n"), std::nullopt}),
    TestSupport::RowName());

// Spaces, tabs and line breaks alone count as no description. The click must leave the record
// without a destination, count no submission and post nothing.
TEST(ReportWindow, BlankNotesAreNotSent) {
    ReportWindowFixture fixture;
    SupportReportWindow& window = fixture.shown();
    window.notes().setPlainText(QStringLiteral("  \n\t "));
    window.sendButton().click();
    EXPECT_EQ(window.statusText(), QStringLiteral("Describe the problem before sending."));
    EXPECT_FALSE(fixture.outbox->records().front().hasDestination());
    EXPECT_EQ(fixture.count(QStringLiteral("support:report_submit")), 0);
    // A request begun by the click would only go out with the event loop running, so the loop gets
    // a turn before the relay is found empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(fixture.relay.requests().isEmpty());
}

// Follows a send from the key press to the next draft: the report is stored and queued, posted
// once, and the window then goes on to a new report with its own draft file.
TEST(ReportWindow, GoodSendPostsOnceAndMovesOn) {
    ReportWindowFixture fixture;
    SupportReportWindow& window = fixture.shown();
    QTest::keyClicks(&window.notes(), QStringLiteral("Editor froze"));
    const QUuid sent = window.report()->id;
    // Return in the history list sends the report, so the test covers the keyboard path and not
    // just a click on the button.
    QTest::keyClick(&window.history(), Qt::Key_Return);
    // The notes wait for the report to be stored and queued.
    EXPECT_TRUE(window.isStoring());
    EXPECT_TRUE(window.notes().isReadOnly());
    EXPECT_FALSE(window.sendButton().isEnabled());
    // A changed id alone is not enough: the new report may still be gathering its diagnostics,
    // hence the second condition.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.report()->id != sent && !window.isLoading(); },
                                TestSupport::stateDeadline));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isSending(); }, TestSupport::stateDeadline));
    // Said once the new report's draft is written.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.statusText() == QStringLiteral("Sent as VTL-1. Ready for another report."); },
        TestSupport::stateDeadline));
    EXPECT_EQ(window.sendButton().text(), QStringLiteral("Send report"));
    const QList<LocalService::Request> requests = fixture.relay.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.front().method, QByteArray("POST"));
    EXPECT_EQ(fixture.count(QStringLiteral("support:report_submit")), 1);
    // The new draft has taken row 1, which pushes the sent report down to row 2, now listed by its
    // issue number.
    EXPECT_TRUE(window.history().itemText(2).startsWith(QStringLiteral("Sent · VTL-1 · ")));
    EXPECT_EQ(window.history().currentIndex(), 1);
}

TEST(ReportWindow, FailedSendKeepsTheReportForRetryNow) {
    // One reply is scripted, a 500 for the first post. The retry comes after it has been used up
    // and is expected to succeed.
    ReportWindowFixture fixture(QJsonObject{{"replies", QJsonArray{QJsonObject{{"status", 500}, {"body", "{}"}}}}});
    SupportReportWindow& window = fixture.shown();
    QTest::keyClicks(&window.notes(), QStringLiteral("Paste failed"));
    const QUuid id = window.report()->id;
    window.sendButton().click();
    // The relay has noted the request before the window has dealt with the answer, so the request
    // count alone would end this wait too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.relay.requests().size() == 1 && !window.isSending(); },
                                TestSupport::stateDeadline));
    EXPECT_EQ(window.report()->id, id);
    // After a failed attempt the text stays frozen, so that Retry Now sends what was sent the
    // first time.
    EXPECT_TRUE(window.notes().isReadOnly());
    EXPECT_EQ(window.sendButton().text(), QStringLiteral("Retry Now"));
    EXPECT_TRUE(window.sendButton().isEnabled());
    // The error is kept in the stored record, and the status line repeats it word for word.
    const std::optional<QString> lastError = fixture.outbox->records().front().lastError;
    ASSERT_TRUE(lastError);
    EXPECT_EQ(window.statusText(), *lastError);
    EXPECT_EQ(fixture.relay.requests().size(), 1);

    window.sendButton().click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.report()->id != id && !window.isLoading(); }, TestSupport::stateDeadline));
    EXPECT_EQ(fixture.relay.requests().size(), 2);
    // Submissions are counted per attempt, not per report: the failed one and the retry make two.
    EXPECT_EQ(fixture.count(QStringLiteral("support:report_submit")), 2);
}

// Said once the file is written, so both export tests wait for it before they read the file.
const QString exported =
    QStringLiteral("Report exported. It contains notes and diagnostics only; no images or attachments.");

struct ExportRow {
    std::string name;
    // The name chosen in the panel, and the file written for it.
    QString chosen;
    QString written;
};

class ReportExport : public testing::TestWithParam<ExportRow> {};

// The panel is the desktop's, a modal dialog of the report window, which
// proposes the report's name in the documents folder; a chosen name without
// a suffix gets ".txt". The file is the user's document, written off the
// main thread.
TEST_P(ReportExport, WritesTheReportAsTheUsersDocument) {
    const ExportRow& row = GetParam();
    // First, before anything starts the desktop's own portal.
    FileChooserPortalService portal;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    // Declared before the fixture and so run after the fixture and its window have been destroyed.
    const auto removeDocuments = qScopeGuard([&] { QDir(documents).removeRecursively(); });
    ReportWindowFixture fixture;
    SupportReportWindow& window = fixture.shown();
    QTest::keyClicks(&window.notes(), QStringLiteral("Exported notes"));
    const QString folder = TestSupport::uniquePath(QStringLiteral("export-"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // With this mask an ordinary new file, 0666, ends up as 0640. A file made private to its owner
    // would show 0600 instead, so the check at the end can tell the two apart.
    const mode_t previous = umask(027);
    window.exportReport();
    EXPECT_TRUE(window.showsSheet());
    const std::optional<FileChooserPortalService::Question> asked = portal.nextQuestion();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->method, QStringLiteral("SaveFile"));
    EXPECT_EQ(asked->title, QStringLiteral("Export Report"));
    EXPECT_EQ(asked->acceptLabel, QStringLiteral("Export"));
    // The proposed name carries the first eight characters of the id in upper case, so an id that
    // begins 3f2a91bc gives 3F2A91BC.
    EXPECT_EQ(asked->currentName,
              QStringLiteral("Vantrel-report-%1.txt").arg(UuidText::upper(window.report()->id).left(8)));
    EXPECT_EQ(asked->currentFolder, documents);
    EXPECT_EQ(asked->filters, QStringLiteral("Plain text:*.txt"));
    // The portal names a parent window on X11 by "x11:" and the window id in hexadecimal. Window
    // 255 would be "x11:ff".
    EXPECT_EQ(asked->parent, QStringLiteral("x11:") + QString::number(window.winId(), 16));
    portal.choose(folder + u'/' + row.chosen);
    // Written off the main thread, and said once it is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.statusText() == exported && !window.showsSheet(); },
                                TestSupport::stateDeadline))
        << window.statusText().toStdString();
    // The mask belongs to the whole process, so it is put back only once the file exists, and
    // before the checks.
    umask(previous);
    // Comparing the full listing also shows that no temporary file is left over, and no "chosen"
    // next to "chosen.txt".
    EXPECT_EQ(TestSupport::folderEntries(folder), QStringList{row.written});
    const QString path = folder + u'/' + row.written;
    EXPECT_EQ(TestSupport::fileContents(path), window.report()->exportText().toUtf8());
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask 0777 drops the file type bits of st_mode, leaving only the permissions.
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// Only a name without a suffix is completed. One that has another suffix, such as "chosen.log", is
// kept as the user typed it.
INSTANTIATE_TEST_SUITE_P(
    Names, ReportExport,
    testing::Values(ExportRow{"txt", QStringLiteral("chosen.txt"), QStringLiteral("chosen.txt")},
                    ExportRow{"without_suffix", QStringLiteral("chosen"), QStringLiteral("chosen.txt")},
                    ExportRow{"another_suffix", QStringLiteral("chosen.log"), QStringLiteral("chosen.log")}),
    TestSupport::RowName());

// Where the portal offers no file chooser, the panel is Qt's, with the same
// proposal, and a typed name without a suffix gets ".txt" there too.
TEST(ReportWindow, ExportInQtsPanelWhereNoFileChooserAnswers) {
    FileChooserPortalService portal(FileChooserPortalService::Offer::refusal);
    ReportWindowFixture fixture;
    SupportReportWindow& window = fixture.shown();
    const QString folder = TestSupport::uniquePath(QStringLiteral("export-"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString proposed;
    fixture.onPanel = [&](QFileDialog& panel) {
        proposed = QFileInfo(panel.selectedFiles().value(0)).fileName();
        EXPECT_EQ(panel.parentWidget(), &window);
        EXPECT_EQ(panel.windowModality(), Qt::WindowModal);
        // The answer is put off until the event loop runs, so the panel is not closed from within
        // the callback that is still handling it.
        QTimer::singleShot(0, &panel, [&panel, folder] {
            panel.selectFile(folder + QStringLiteral("/chosen"));
            // QFileDialog declares accept() protected, while in QDialog it is public. The call is
            // virtual, so it still runs the file dialog's own version.
            static_cast<QDialog&>(panel).accept();
        });
    };
    window.exportReport();
    EXPECT_TRUE(portal.refusedAQuestion());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.statusText() == exported && !window.showsSheet(); },
                                TestSupport::stateDeadline))
        << window.statusText().toStdString();
    // Taken down inside the callback and compared here, after the export has ended.
    EXPECT_EQ(proposed, QStringLiteral("Vantrel-report-%1.txt").arg(UuidText::upper(window.report()->id).left(8)));
    EXPECT_EQ(TestSupport::fileContents(folder + QStringLiteral("/chosen.txt")),
              window.report()->exportText().toUtf8());
}

// A folder that stops answering once the panel has closed (a network share
// whose server went away) holds neither the main thread nor the window: the
// look at it waits off it, and once its bound has passed the window says
// the folder did not answer.
TEST(ReportWindow, ExportToAFolderThatDoesNotAnswerSaysSoWhileTheWindowGoesOn) {
    // Declared first and so destroyed last: the mount is still there while the window and the
    // fixture are taken down.
    HungFileSystem hung;
    SKIP_WITHOUT_HUNG_MOUNT(hung);
    FileChooserPortalService portal;
    ReportWindowFixture fixture;
    SupportReportWindow& window = fixture.shown();
    const QString silent = QStringLiteral("Export failed. The folder “%1” did not answer. Your draft is still open. "
                                          "Choose another location or use Copy Summary.")
                               .arg(hung.path());
    window.exportReport();
    ASSERT_TRUE(portal.nextQuestion());
    // Counts timer ticks up to the failure sentence. If the main thread were held by the folder,
    // no tick could fire and the count would stay at 0.
    int ticksWhileOut = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (window.statusText() != silent) ++ticksWhileOut;
    });
    tick.start(10);
    portal.choose(hung.path() + QStringLiteral("/report.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.statusText() == silent; }, TestSupport::stateDeadline))
        << window.statusText().toStdString();
    EXPECT_FALSE(window.showsSheet());
    EXPECT_GT(ticksWhileOut, 0) << "no timer fired while the look was out";
    // The sentence came while the file system was still holding back its answer, so it was the
    // export's own time limit that ended the wait.
    EXPECT_FALSE(hung.released()) << "the export waited for the file system";
}

// Cancelling closes the sheet and leaves the status line as it was, and no file with the proposed
// name appears in the folder the panel had offered.
TEST(ReportWindow, CancelledExportChangesNothing) {
    FileChooserPortalService portal;
    ReportWindowFixture fixture;
    SupportReportWindow& window = fixture.shown();
    const QString before = window.statusText();
    window.exportReport();
    const std::optional<FileChooserPortalService::Question> asked = portal.nextQuestion();
    ASSERT_TRUE(asked);
    portal.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.showsSheet(); }, TestSupport::stateDeadline));
    EXPECT_EQ(window.statusText(), before);
    EXPECT_TRUE(QDir(asked->currentFolder).entryList({QStringLiteral("Vantrel-report-*")}).isEmpty());
}

// A click at a point of a widget, in the X server's pixels, through XTest.
testing::AssertionResult clickAt(const QWidget& widget, const QPoint& point) {
    // Qt maps to device-independent coordinates while the X server counts real pixels: (100, 50)
    // at a ratio of 2 becomes (200, 100). The mapping is done in floating point, so rounding
    // happens only once, at the end.
    const QPoint pixel = (widget.mapToGlobal(QPointF(point)) * widget.screen()->devicePixelRatio()).toPoint();
    return TestSupport::xdotool({QStringLiteral("mousemove"), QString::number(pixel.x()), QString::number(pixel.y()),
                                 QStringLiteral("click"), QStringLiteral("1")});
}

struct CopyRow {
    std::string name;
    bool refused;
    QString status;
};

class CopySummary : public testing::TestWithParam<CopyRow> {};

// Chosen from More…: the draft is stored first, and the sentence about the
// copy is the last word of the status line, not the save's.
TEST_P(CopySummary, SaysSoAfterTheDraftIsStored) {
    ReportWindowFixture fixture;
    const QString before = QStringLiteral("Clipboard before the copy");
    ClipboardWriter::copyText(before, Pasteboard::general());
    // Replaces the clipboard write with one that throws. It is set before the window is made, and
    // the old text must then still be on the clipboard.
    if (GetParam().refused) fixture.clipboard = [](const QString&) { throw LabError(QStringLiteral("refused")); };
    SupportReportWindow& window = fixture.shown();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, TestSupport::stateDeadline));
    const QUuid id = window.report()->id;
    const QString notes = QStringLiteral("Copied notes ✓");
    window.notes().setPlainText(notes);
    // Finds the record by id and gives an empty string if there is none, so the wait below simply
    // goes on.
    const auto storedNotes = [&] {
        for (const SavedReportSummary& record : fixture.outbox->records())
            if (record.id == id) return record.notes;
        return QString();
    };
    // The typing's own save is over: the next one is the copy's.
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedNotes() == notes; }, TestSupport::stateDeadline));
    // Counting starts only after the typing's own save, so a count above 0 can come only from what
    // the copy sets off.
    const std::shared_ptr<const int> changes = countChanges(*fixture.outbox);

    auto* more = window.findChild<QPushButton*>(QStringLiteral("moreActions"));
    ASSERT_TRUE(more && more->menu());
    QMenu& menu = *more->menu();
    QAction* copy = menu.findChild<QAction*>(QStringLiteral("copySummary"));
    ASSERT_TRUE(copy);
    // The menu runs an event loop of its own until it closes: the click on
    // its item comes from within that loop, once the menu is on screen.
    bool chosen = false;
    // Connected for a single showing, so the click is not repeated if the menu opens again. The
    // signal comes before the menu is visible, hence the zero timer, which fires once the menu's
    // own loop runs.
    QObject::connect(
        &menu, &QMenu::aboutToShow, &menu,
        [&] {
            QTimer::singleShot(0, &menu, [&] {
                // The click is tried only if the menu came on screen in time. Otherwise chosen
                // stays false, which tells a menu that never appeared from a copy that failed.
                chosen = QTest::qWaitForWindowExposed(&menu, TestSupport::stateDeadline) &&
                         clickAt(menu, menu.actionGeometry(copy).center());
            });
        },
        Qt::SingleShotConnection);
    ASSERT_TRUE(clickAt(*more, more->rect().center()));

    // Both conditions are needed: the change shows that the draft was stored, the sentence that
    // the save's own message has not replaced the one about the copy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *changes > 0 && window.statusText() == GetParam().status; },
                                TestSupport::stateDeadline))
        << window.statusText().toStdString();
    EXPECT_TRUE(chosen);
    EXPECT_FALSE(menu.isVisible());
    // Read by a separate process, so this is what another program would get on pasting, not what
    // this process believes it has written.
    EXPECT_EQ(Xclip::run({QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}),
              (GetParam().refused ? before : window.report()->summaryText()).toUtf8());
}

// The refused row expects a sentence that offers the export as the way out, and the earlier
// clipboard text left alone.
INSTANTIATE_TEST_SUITE_P(
    Table, CopySummary,
    testing::Values(CopyRow{"copied", false, QStringLiteral("Summary copied. Paste it into an email or conversation.")},
                    CopyRow{"refused", true, QStringLiteral("Clipboard write failed. Try Export Report instead.")}),
    TestSupport::RowName());

struct ReceiptRow {
    std::string name;
    QString url;
    bool opens;
};

class StoredReceipt : public testing::TestWithParam<ReceiptRow> {};

// The address of a sent report comes from its file, which anyone able to
// write there could have changed.
TEST_P(StoredReceipt, OpensOnlyTheTrackersOwnAddress) {
    ReportWindowFixture fixture;
    SupportReport report({}, {}, QDateTime::currentDateTimeUtc().addDays(-1));
    report.notes = QStringLiteral("Old report");
    awaitTask(fixture.outbox->storeRecord(
        SavedReport(report, std::nullopt, fixture.outbox->relayEndpointText(),
                    LinearReceipt{UuidText::upper(report.id), QStringLiteral("VTL-9"), GetParam().url})));
    // Uses make() and not shown(): showing the window on a sent report begins a new one, and the
    // stored receipt would no longer be on screen.
    SupportReportWindow& window = fixture.make();
    ASSERT_EQ(window.report()->id, report.id);
    EXPECT_EQ(window.sendButton().text(), QStringLiteral("Open in Linear"));
    EXPECT_TRUE(window.notes().isReadOnly());
    EXPECT_EQ(window.statusText(), QStringLiteral("Sent to Vantrel as VTL-9. A local copy is kept."));
    window.sendButton().click();
    if (GetParam().opens) {
        ASSERT_EQ(fixture.opened.size(), 1);
        EXPECT_EQ(fixture.opened.front(), QUrl(GetParam().url));
    } else {
        // A rejected address is not passed on to be opened, and the status line tells the user so;
        // the click does not pass in silence.
        EXPECT_TRUE(fixture.opened.isEmpty());
        EXPECT_TRUE(window.statusText().contains(QStringLiteral("did not open it")));
    }
    // Whatever the address, the button of a sent report must not submit it again.
    EXPECT_EQ(fixture.count(QStringLiteral("support:report_submit")), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fixture.relay.requests().isEmpty());
}

// The address has to be https, on the tracker's own host and without a user name. The rejected
// rows miss one of these at a time, save for the file address, which has no host at all.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredReceipt,
    testing::Values(ReceiptRow{"tracker_address", QStringLiteral("https://issues.vantrel.test/vantrel/issue/VTL-9"),
                               true},
                    ReceiptRow{"other_host", QStringLiteral("https://elsewhere.example/issue/VTL-9"), false},
                    ReceiptRow{"other_scheme", QStringLiteral("file:///etc/passwd"), false},
                    ReceiptRow{"plain_http", QStringLiteral("http://issues.vantrel.test/issue/VTL-9"), false},
                    ReceiptRow{"with_a_user", QStringLiteral("https://user@issues.vantrel.test/issue/VTL-9"), false}),
    TestSupport::RowName());

// The sent report is the newest record, yet showing the window leaves it in the list and begins a
// draft beside it, which makes two records.
TEST(ReportWindow, ShowingASentReportBeginsANewOne) {
    ReportWindowFixture fixture;
    SupportReport report({}, {}, QDateTime::currentDateTimeUtc());
    report.notes = QStringLiteral("Sent before");
    awaitTask(fixture.outbox->storeRecord(SavedReport(report, std::nullopt, fixture.outbox->relayEndpointText(),
                                                      LinearReceipt{UuidText::upper(report.id), QStringLiteral("VTL-3"),
                                                                    QStringLiteral("https://issues.vantrel.test/x")})));
    SupportReportWindow& window = fixture.shown();
    EXPECT_NE(window.report()->id, report.id);
    EXPECT_EQ(fixture.outbox->records().size(), 2);
    // Choosing the sent one shows it frozen.
    awaitTask(window.selectReport(2));
    // The new draft stands in row 1, so the sent report was chosen from row 2. Its notes can be
    // read but not changed.
    EXPECT_EQ(window.report()->id, report.id);
    EXPECT_EQ(window.notes().toPlainText(), QStringLiteral("Sent before"));
    EXPECT_TRUE(window.notes().isReadOnly());
    EXPECT_FALSE(window.connectionHelp().isVisible());
}

TEST(ReportWindow, DisclosureGrowsTheWindowAndCollapsingRestoresIt) {
    ReportWindowFixture fixture;
    SupportReportWindow& window = fixture.shown();
    // Sizes can be relied on only once the window is on screen. Resizing goes through the X
    // server, so the heights below are waited for and not read straight after the click.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::stateDeadline));
    const int top = window.geometry().top();
    window.disclosure().click();
    EXPECT_TRUE(window.preview().isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.height() == SupportReportWindow::expandedHeight; },
                                TestSupport::stateDeadline));
    // The window grows downwards: its top edge, and with it the disclosure the user has just
    // clicked, stays where it was.
    EXPECT_EQ(window.geometry().top(), top);
    window.disclosure().click();
    EXPECT_FALSE(window.preview().isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.height() == SupportReportWindow::compactHeight; },
                                TestSupport::stateDeadline));
}

struct UnusableRow {
    std::string name;
    // Makes the archive's folder unusable; the path the sentence names.
    std::function<QString(const QString& reports)> plant;
    // The words that follow the file and folder names in the sentence, and the only part of it
    // that tells the cases apart.
    QString fault;
};

class UnusableArchive : public testing::TestWithParam<UnusableRow> {};

// One bad file keeps every saved report from loading. The window names it
// with its folder and says what to do; "New report…" offers no report that
// could be neither saved nor typed into.
TEST_P(UnusableArchive, NamesTheFileAndBeginsNoReportThatCannotBeSaved) {
    ReportWindowFixture fixture;
    // The outbox is dropped before the fault is planted and made anew afterwards, so that the new
    // one meets the fault when it loads. Only the parent folder is created here, as one row puts a
    // file where "Reports" should be.
    fixture.outbox.reset();
    const QString reports = fixture.folder + QStringLiteral("/Reports");
    ASSERT_TRUE(QDir().mkpath(fixture.folder));
    const QString planted = GetParam().plant(reports);
    fixture.outbox = std::make_unique<ReportOutbox>(fixture.folder, fixture.outboxServices());
    SupportReportWindow& window = fixture.make();
    window.presentReport();
    const QString sentence =
        QStringLiteral("Saved reports could not be loaded. \u201C%1\u201D in the folder \u201C%2\u201D %3. Existing "
                       "files are preserved; move it out of that folder, then quit and reopen Vantrel to use "
                       "reporting again.")
            .arg(QFileInfo(planted).fileName(), QFileInfo(planted).absolutePath(), GetParam().fault);
    // The failure is known as soon as presentReport() returns: loading is over, there is no
    // report, and the sentence takes the place of the usual progress texts.
    EXPECT_FALSE(window.isLoading());
    EXPECT_FALSE(window.report());
    EXPECT_FALSE(window.sendButton().isEnabled());
    EXPECT_EQ(window.statusText(), sentence);

    // "New report…", chosen in the list as the user does.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, TestSupport::stateDeadline));
    window.history().setFocus();
    // Alt+Down opens the pop-up list, and Return in its view then picks the current row. This goes
    // through the list's own selection handling, which setting the index from code could miss.
    QTest::keyClick(&window.history(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.history().view()->isVisible(); }, TestSupport::stateDeadline));
    QTest::keyClick(window.history().view(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.history().view()->isVisible(); }, TestSupport::stateDeadline));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isLoading());
    EXPECT_FALSE(window.report());
    // The choice is made and nothing has begun: the explanation remains in place and the notes
    // stay read-only.
    EXPECT_EQ(window.statusText(), sentence);
    EXPECT_TRUE(window.notes().isReadOnly());
    // The sentence promises that existing files are preserved, so the planted one must still be in
    // its folder.
    EXPECT_EQ(TestSupport::folderEntries(QFileInfo(planted).path()).contains(QFileInfo(planted).fileName()), true);
}

// Uses EXPECT because googletest's ASSERT macros return without a value and so cannot stand in a
// function that returns a path.
QString plantRecordFile(const QString& reports, const QString& name, const QByteArray& bytes) {
    const QString path = reports + u'/' + name;
    EXPECT_TRUE(TestSupport::writeFile(path, bytes, 0600));
    return path;
}

// A fresh id in the form record files are named by, so in the rows that use it the name is not
// what is wrong.
QString recordName() { return UuidText::upper(QUuid::createUuid()) + QStringLiteral(".json"); }

INSTANTIATE_TEST_SUITE_P(
    Table, UnusableArchive,
    testing::Values(UnusableRow{"file_in_the_place_of_the_folder",
                                [](const QString& reports) {
                                    EXPECT_TRUE(TestSupport::writeFile(reports, "", 0600));
                                    return reports;
                                },
                                QStringLiteral("is not a folder")},
                    UnusableRow{"corrupt",
                                [](const QString& reports) { return plantRecordFile(reports, recordName(), "{\"re"); },
                                QStringLiteral("is damaged or is not a saved report")},
                    UnusableRow{"renamed",
                                [](const QString& reports) {
                                    // The content is a valid report, and only the name does not
                                    // match the id inside. That sets this row apart from the
                                    // damaged one.
                                    SupportReport report({}, {}, QDateTime::currentDateTimeUtc());
                                    return plantRecordFile(reports, QStringLiteral("my report.json"),
                                                           QJsonDocument(SavedReport(report).toJson()).toJson());
                                },
                                QStringLiteral("holds another report than its name says: it was renamed or copied")},
                    UnusableRow{"oversized",
                                [](const QString& reports) {
                                    // Blanks are no report either, yet the expected fault is the
                                    // size, so the size has to be judged before the content.
                                    return plantRecordFile(reports, recordName(), QByteArray(1'000'001, ' '));
                                },
                                QStringLiteral("is too large to be a saved report")},
                    UnusableRow{"symlinked",
                                [](const QString& reports) {
                                    // A link can be made only in a folder that exists, and the
                                    // test itself has created just the parent.
                                    EXPECT_TRUE(QDir().mkpath(reports));
                                    const QString path = reports + u'/' + recordName();
                                    // The target exists and can be read, so the fault reported
                                    // must be the link itself and not a missing or damaged file.
                                    EXPECT_TRUE(QFile::link(QStringLiteral("/dev/null"), path));
                                    return path;
                                },
                                QStringLiteral("is a link; saved reports are read only from plain files")}),
    TestSupport::RowName());

} // namespace
