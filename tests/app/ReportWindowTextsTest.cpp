#include "AwaitTask.h"
#include "ReportWindowFixture.h"
#include "TestSupport.h"

#include "app/reporting/NotesEditor.h"
#include "reporting/ReportSentences.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

const QString introStart = QStringLiteral("Describe what happened, what you expected and how to reproduce it. Each "
                                          "report is saved separately on this computer.");
const QString introSending = introStart + QStringLiteral(" Send it to the Vantrel team when you are ready; pending "
                                                         "reports retry automatically. No account or connection "
                                                         "setup is needed.");
const QString privacyStart = QStringLiteral(
    "Diagnostics include app/system versions, display sizes, capture settings and recent operations. No images, "
    "clipboard contents, window titles or personal file paths are collected. Anything you type in Notes is "
    "included.");
const QString privacySending =
    privacyStart +
    QStringLiteral(" Sending uses Cloudflare to deliver the report to Vantrel’s private Linear workspace.");
const QString readySentence = QStringLiteral("Draft saved on this computer. Ready to send to Vantrel.");
const QString disclosureSending = QStringLiteral("View diagnostics being sent");
const QString disclosureKept = QStringLiteral("View diagnostics in this report");

enum class Relay { none, wrongForm, local };

struct TextsRow {
    std::string name;
    Relay relay;
    QString intro;
    QString privacy;
    QString draftStatus;
    QString disclosure;
};

// The fixture's outbox, over the relay of the row instead of its own.
void useRelay(ReportWindowFixture& fixture, Relay relay) {
    ReportOutbox::Services services = fixture.outboxServices();
    if (relay == Relay::none) services.endpoints.relay = QUrl();
    // An https address that is not a relay's: not a relay either.
    if (relay == Relay::wrongForm) services.endpoints.relay = QUrl(QStringLiteral("https://reports.vantrel.test/v2"));
    fixture.outbox = std::make_unique<ReportOutbox>(fixture.folder, services);
}

QString labelText(const SupportReportWindow& window, const char* name) {
    const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(no label %1)").arg(QString::fromLatin1(name));
}

class ReportWindowTexts : public testing::TestWithParam<TextsRow> {};

// A build that cannot send says so instead of promising a delivery or naming
// where reports would go; a build with a relay reads as it always did.
TEST_P(ReportWindowTexts, PromiseOnlyWhatTheBuildCanSend) {
    const TextsRow& row = GetParam();
    ReportWindowFixture fixture;
    useRelay(fixture, row.relay);
    SupportReportWindow& window = fixture.shown();
    EXPECT_EQ(labelText(window, "reportIntro"), row.intro);
    EXPECT_EQ(labelText(window, "reportPrivacy"), row.privacy);
    EXPECT_EQ(labelText(window, "reportDisclosure"), row.disclosure);
    EXPECT_EQ(window.statusText(), row.draftStatus);
    // Typing stores the draft again, with the same status.
    QTest::keyClicks(&window.notes(), QStringLiteral("Editor froze"));
    ASSERT_TRUE(TestSupport::awaitTask(window.storeDraft()));
    EXPECT_EQ(window.statusText(), row.draftStatus);
    // Without a relay Send has nowhere to send to: it stays off and says why.
    const bool canSend = row.relay == Relay::local;
    EXPECT_EQ(window.sendButton().isEnabled(), canSend);
    EXPECT_EQ(window.sendButton().toolTip(), canSend ? QString() : ReportSentences::noReportingService);
    EXPECT_EQ(window.sendButton().text(), QStringLiteral("Send report"));
}

INSTANTIATE_TEST_SUITE_P(Table, ReportWindowTexts,
                         testing::Values(TextsRow{"no_relay", Relay::none, introStart, privacyStart,
                                                  ReportSentences::noReportingService, disclosureKept},
                                         TextsRow{"relay_of_the_wrong_form", Relay::wrongForm, introStart, privacyStart,
                                                  ReportSentences::noReportingService, disclosureKept},
                                         TextsRow{"local_relay", Relay::local, introSending, privacySending,
                                                  readySentence, disclosureSending}),
                         TestSupport::RowName());

// Return, and Send itself, change nothing in a build that cannot send: the
// status line already says so, and the report stays a draft.
TEST(ReportWindowWithoutRelay, ReturnAndSendLeaveTheDraftAsItIs) {
    ReportWindowFixture fixture;
    useRelay(fixture, Relay::none);
    SupportReportWindow& window = fixture.shown();
    QTest::keyClicks(&window.notes(), QStringLiteral("Editor froze"));
    ASSERT_TRUE(TestSupport::awaitTask(window.storeDraft()));
    QTest::keyClick(&window.history(), Qt::Key_Return);
    window.sendButton().click();
    EXPECT_FALSE(window.isStoring());
    EXPECT_FALSE(window.isSending());
    EXPECT_EQ(window.statusText(), ReportSentences::noReportingService);
    ASSERT_EQ(fixture.outbox->records().size(), 1);
    const SavedReportSummary& kept = fixture.outbox->records().front();
    EXPECT_EQ(kept.notes, QStringLiteral("Editor froze"));
    EXPECT_EQ(kept.statusText(), QStringLiteral("Draft"));
    EXPECT_EQ(fixture.count(QStringLiteral("support:report_submit")), 0);
}

// What another build queued or sent keeps its button: a sent report's issue
// opens, and a queued one can be retried, which says why it waits.
TEST(ReportWindowWithoutRelay, QueuedAndSentReportsKeepTheirButtons) {
    ReportWindowFixture fixture;
    const QString otherRelay = fixture.outbox->relayEndpointText();
    useRelay(fixture, Relay::none);
    SupportReport queued({}, {}, QDateTime::currentDateTimeUtc());
    queued.notes = QStringLiteral("Queued before");
    TestSupport::awaitTask(fixture.outbox->storeRecord(SavedReport(queued, std::nullopt, otherRelay)));
    SupportReportWindow& window = fixture.make();
    ASSERT_EQ(window.report()->id, queued.id);
    EXPECT_EQ(window.sendButton().text(), QStringLiteral("Retry Now"));
    EXPECT_TRUE(window.sendButton().isEnabled());
    window.sendButton().click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isSending(); }, TestSupport::stateDeadline));
    EXPECT_EQ(window.statusText(), ReportSentences::noReportingService);
    EXPECT_TRUE(fixture.relay.requests().isEmpty());
}

} // namespace
