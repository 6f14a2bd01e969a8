#pragma once

#include "AnalyticsHarness.h"
#include "LocalService.h"
#include "TestSupport.h"
#include "app/reporting/ReportEnvironment.h"
#include "app/reporting/SupportReportWindow.h"
#include "capture/ClipboardWriter.h"
#include "platform/Pasteboard.h"
#include "reporting/ReportOutbox.h"

#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

// A report window over an outbox of its own folder that delivers to a local
// relay, recording usage in a harness and opened links in a list. The
// fixture is the window's outside, and outlives it.
struct ReportWindowFixture final : SupportReportOutside {
    static inline const QString webHost = QStringLiteral("issues.vantrel.test");

    explicit ReportWindowFixture(const QJsonObject& script = {}) : relay(LocalService::Kind::relay, script) {
        harness.analytics.start();
        harness.analytics.setEnabled(true);
        harness.events.clear();
        outbox = std::make_unique<ReportOutbox>(folder, outboxServices());
    }
    ReportWindowFixture(const ReportWindowFixture&) = delete;
    ReportWindowFixture& operator=(const ReportWindowFixture&) = delete;
    ~ReportWindowFixture() {
        window.reset();
        outbox.reset();
    }

    ReportOutbox::Services outboxServices() {
        ReportOutbox::Services services;
        services.endpoints = {};
        services.endpoints.relay = relay.url(QStringLiteral("/v1/reports"));
        services.endpoints.trackerWebHost = webHost;
        services.endpoints.tls = TestAuthority::shared().clientTls();
        services.readKey = [](const KeyringCancel&) { return std::optional<QString>(); };
        services.analytics = &harness.analytics;
        return services;
    }

    SupportReportWindow& make() {
        window = std::make_unique<SupportReportWindow>(*outbox, harness.analytics, *this);
        window->willShowPanel = [this](QFileDialog& panel) {
            if (onPanel) onPanel(panel);
        };
        // It reads the saved reports off the main thread.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isOpening(); }, TestSupport::stateDeadline));
        return *window;
    }

    QMap<QString, QString> environment() const override {
        return ReportEnvironment::snapshot({QStringLiteral("1.0"), QStringLiteral("7"), QStringLiteral("shm")});
    }
    QCoro::Task<Metrics::RecentRows> recentRows() override {
        if (rowsAtHand) co_return *rowsAtHand;
        co_return co_await Metrics::shared().recentRows();
    }
    void openLink(const QUrl& address) override { opened.append(address); }
    void copyText(const QString& text) override { clipboard(text); }
    void openReportingSettings() override {}

    // Shows the window and waits for its new draft, stored.
    SupportReportWindow& shown() {
        SupportReportWindow& made = window ? *window : make();
        made.presentReport();
        EXPECT_TRUE(QTest::qWaitFor(
            [this, &made] {
                if (made.isLoading() || !made.report()) return false;
                const QList<SavedReportSummary>& records = outbox->records();
                return std::any_of(records.begin(), records.end(), [&made](const SavedReportSummary& record) {
                    return record.id == made.report()->id;
                });
            },
            TestSupport::stateDeadline));
        return made;
    }

    int count(const QString& event) const {
        int found = 0;
        for (const auto& recorded : harness.withoutSessions())
            found += recorded.name == event;
        return found;
    }

    LocalService relay;
    AnalyticsHarness harness;
    const QString folder = TestSupport::uniquePath(QStringLiteral("report-window-")) + QStringLiteral("/Support");
    std::unique_ptr<ReportOutbox> outbox;
    std::unique_ptr<SupportReportWindow> window;
    QList<QUrl> opened;
    // Diagnostics answered without a wait, as a log read that ended before
    // the window awaited it answers.
    std::optional<Metrics::RecentRows> rowsAtHand;
    // Where copied text goes; a test that refuses the copy puts its own here.
    std::function<void(const QString&)> clipboard = [](const QString& text) {
        ClipboardWriter::copyText(text, Pasteboard::general());
    };
    std::function<void(QFileDialog&)> onPanel;
};
