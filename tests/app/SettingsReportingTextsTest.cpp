/*
 * Checks that the settings window's sentences about problem reports fit what the run's outbox can
 * deliver. Each row installs an outbox, or none, before the window opens; the test then collects
 * the text of the window's labels and looks for three expected sentences, each matched whole. The
 * sentences come in pairs, one for a relay of the accepted form and one for the other cases. In
 * those other cases the labels are also searched for phrases that would promise a delivery.
 */
#include "DelegateFixture.h"
#include "TestSupport.h"

#include "reporting/ReportOutbox.h"
#include "reporting/ReportSentences.h"
#include "settings/SettingsController.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

const QString reportSending = QStringLiteral("Describe the issue and send it to the Vantrel team. No account or Linear "
                                             "setup is needed. Reports stay saved on this computer until delivery "
                                             "succeeds.");
const QString reportKept = QStringLiteral("Describe the issue in a report. ") + ReportSentences::noReportingService;
const QString sentSending = QStringLiteral("Your description and sanitized technical diagnostics go through "
                                           "Cloudflare to Vantrel’s Linear workspace. Screenshots and clipboard "
                                           "contents are never attached automatically. You can review diagnostics "
                                           "before sending.");
const QString sentKept = QStringLiteral("Your description and sanitized technical diagnostics stay on this computer. "
                                        "Screenshots and clipboard contents are never attached automatically. You "
                                        "can review diagnostics before copying or exporting a report.");
// Has to stay above the two sentences built from it, because globals of one file are initialized
// in the order they are written.
const QString dataStart = QStringLiteral("Capture, editing and Smart Capture detection run locally. Vantrel does not "
                                         "upload your screenshots. ");
const QString dataSending = dataStart + QStringLiteral("Problem reports are sent only when you choose Send report.");
const QString dataKept =
    dataStart + QStringLiteral("This build of Vantrel sends no problem reports; they stay on this computer.");

// What a page of a build that cannot send must not say.
const QStringList promises{QStringLiteral("send it to the Vantrel team"),
                           QStringLiteral("until delivery"),
                           QStringLiteral("Cloudflare"),
                           QStringLiteral("Linear workspace"),
                           QStringLiteral("Linear setup"),
                           QStringLiteral("sent only when")};

// none leaves the application's outbox factory as the fixture made it; the other three replace it
// and differ only in the relay's address, which is empty for noRelay.
enum class Outbox { none, noRelay, wrongForm, localRelay };

struct TextsRow {
    std::string name;
    Outbox outbox;
    QString report;
    QString sent;
    QString data;
};

QStringList labelTexts(const QWidget& window) {
    QStringList texts;
    // The search goes through all descendants and does not ask whether a label is visible, so
    // texts on pages that are not selected are found as well.
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

class SettingsReportingTexts : public testing::TestWithParam<TextsRow> {};

// Settings says what the outbox of this run can do: a build without a relay
// keeps its reports on this computer and names no service; one with a relay
// reads as it always did.
TEST_P(SettingsReportingTexts, PromiseOnlyWhatTheBuildCanSend) {
    const TextsRow& row = GetParam();
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    if (row.outbox != Outbox::none) {
        QUrl relay;
        if (row.outbox == Outbox::wrongForm) relay = QUrl(QStringLiteral("https://reports.vantrel.test/v2"));
        if (row.outbox == Outbox::localRelay) relay = QUrl(QStringLiteral("https://127.0.0.1:9/v1/reports"));
        // Set before showSettings, as the labels are read right after it. The relay is captured by
        // value because the factory outlives this block.
        delegate.reporting().outbox.make = [relay] {
            ReportOutbox::Services services;
            // Clears whatever endpoints Services starts with, so that the row's relay is the only
            // one set.
            services.endpoints = {};
            services.endpoints.relay = relay;
            return std::make_unique<ReportOutbox>(TestSupport::uniquePath(QStringLiteral("settings-texts-")), services);
        };
    }
    delegate.shell().showSettings();
    const SettingsController* window = delegate.shell().settingsController();
    ASSERT_NE(window, nullptr);
    const QStringList texts = labelTexts(*window);
    // Printed with a failure, so that the sentence shown in place of the expected one can be seen.
    const std::string shown = texts.join(u'\n').toStdString();
    EXPECT_TRUE(texts.contains(row.report)) << shown;
    EXPECT_TRUE(texts.contains(row.sent)) << shown;
    EXPECT_TRUE(texts.contains(row.data)) << shown;
    // With a usable relay the promises belong there: reportSending itself contains "send it to the
    // Vantrel team" and would fail the search.
    if (row.outbox == Outbox::localRelay) return;
    for (const QString& text : texts)
        for (const QString& promise : promises)
            EXPECT_FALSE(text.contains(promise)) << text.toStdString();
}

// A relay address of the wrong form must read exactly like no relay at all, so the first three
// rows expect the same sentences.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsReportingTexts,
    testing::Values(TextsRow{"no_outbox", Outbox::none, reportKept, sentKept, dataKept},
                    TextsRow{"no_relay", Outbox::noRelay, reportKept, sentKept, dataKept},
                    TextsRow{"relay_of_the_wrong_form", Outbox::wrongForm, reportKept, sentKept, dataKept},
                    TextsRow{"local_relay", Outbox::localRelay, reportSending, sentSending, dataSending}),
    TestSupport::RowName());

} // namespace
