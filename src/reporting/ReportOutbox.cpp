#include "reporting/ReportOutbox.h"

#include "analytics/Analytics.h"
#include "base/FutureResult.h"
#include "base/NextSignal.h"
#include "base/OnWorker.h"
#include "platform/AppPaths.h"
#include "reporting/LinearClient.h"
#include "reporting/LinearKeychain.h"
#include "reporting/ReportError.h"
#include "reporting/ReportSentences.h"
#include "reporting/ReportingServiceClient.h"
#include "reporting/UuidText.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <thread>

namespace {

// Why the saved reports cannot be used, for the failure in flight: the file
// that stops them, named with its folder, and what to do about it. Files are
// never moved or repaired for the user; the outbox reads them again only at
// the next launch.
QString loadFailure(const QString& archiveFolder) {
    try {
        throw;
    } catch (const ReportFileError& failure) {
        return QStringLiteral("Saved reports could not be loaded. ") + failure.message() +
               QStringLiteral(" Existing files are preserved; move it out of that folder, then quit and reopen Vantrel "
                              "to use reporting again.");
    } catch (...) {
        return QStringLiteral("Saved reports in the folder \u201C%1\u201D could not be loaded. Existing files are "
                              "preserved; use the file manager to recover them, then quit and reopen Vantrel.")
            .arg(archiveFolder);
    }
}
// Why the saved reports cannot be used when the disk has not given them in
// time: a hung network share, a failing disk.
QString loadTimeOut(const QString& archiveFolder) {
    return QStringLiteral("Saved reports in the folder \u201C%1\u201D could not be read in time. Existing files are "
                          "preserved; quit and reopen Vantrel to use reporting again.")
        .arg(archiveFolder);
}
const QString statusSaveFailure =
    QStringLiteral("Could not save delivery status. The same report ID will be reconciled on the next launch.");

} // namespace

ReportOutbox::Services ReportOutbox::Services::system() {
    return {ReportingEndpoints::fromBuild(),
            [](const KeyringCancel& cancel) { return LinearKeychain::readKey(&cancel); }, &Analytics::shared()};
}

ReportOutbox::ReportOutbox(const QString& folder, Services services)
    : m_archive{folder + QStringLiteral("/Reports")}, m_services(std::move(services)),
      m_loadDone(std::make_shared<QSemaphore>()), m_files(std::make_unique<QThreadPool>()) {
    // One at a time in the order asked: of two saves of one report, the
    // later one is what stays.
    m_files->setMaxThreadCount(1);
    // The loading holds copies only, so an outbox that goes before it ends
    // can leave it to its thread.
    auto loading = std::make_shared<QPromise<Loaded>>();
    m_loading = loading->future();
    loading->start();
    m_files->start(
        [loading, done = m_loadDone, archive = m_archive, legacyDraft = folder + QStringLiteral("/draft.json")] {
            loading->addResult(load(archive, legacyDraft));
            loading->finish();
            done->release();
        });
    QObject::connect(&m_loadWatcher, &QFutureWatcher<Loaded>::finished, &m_loadWatcher, [this] {
        if (m_loaded) return;
        adoptLoaded();
        changed();
    });
    m_loadWatcher.setFuture(m_loading);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { deliverPending(); });
}

ReportOutbox::~ReportOutbox() {
    *m_self = nullptr;
    // The loading, which writes the migrated draft, and a draft saved on the
    // way out (closing, quitting) are finished first. The file work holds
    // only copies, so a disk that does not answer is left to finish on its
    // own rather than holding the quit; the thread goes once it has.
    if (m_files->waitForDone(int(std::chrono::milliseconds(lastSavesBound).count()))) return;
    std::thread([files = std::shared_ptr<QThreadPool>(m_files.release())] { files->waitForDone(); }).detach();
}

QString ReportOutbox::defaultFolder() { return AppPaths::dataLocation() + QStringLiteral("/Support"); }

QString ReportOutbox::previewFolder() { return AppPaths::temporaryLocation() + QStringLiteral("/Vantrel-UI-Preview"); }

ReportOutbox::Loaded ReportOutbox::load(const ReportArchive& archive, const QString& legacyDraft) {
    try {
        archive.migrateLegacyDraft(legacyDraft);
        return {archive.loadSummaries(), std::nullopt};
    } catch (...) {
        // The files stay as they are for the user to recover.
        return {{}, loadFailure(archive.directory)};
    }
}

void ReportOutbox::adoptLoaded() {
    // Nothing is stored before this: storing waits for the files.
    const Loaded loaded = m_loading.result();
    m_loaded = true;
    if (loaded.failure) {
        m_error = loaded.failure;
    } else {
        m_records = loaded.records;
    }
}

void ReportOutbox::waitForLoad() {
    if (m_loaded) return;
    if (m_loadDone->tryAcquire(1, int(std::chrono::milliseconds(loadBound).count()))) {
        adoptLoaded();
        return;
    }
    giveUpLoading();
}

void ReportOutbox::giveUpLoading() {
    m_loaded = true;
    m_error = loadTimeOut(m_archive.directory);
}

QCoro::Task<> ReportOutbox::whenLoaded() {
    if (m_loaded) co_return;
    // The watcher's own listener, connected first, adopts what came.
    const bool came = co_await nextSignal(nullptr, &m_loadWatcher, &QFutureWatcher<Loaded>::finished, loadBound);
    if (came || m_loaded) co_return;
    giveUpLoading();
    changed();
}

const QList<SavedReportSummary>& ReportOutbox::records() {
    waitForLoad();
    return m_records;
}

SavedReport ReportOutbox::record(const QUuid& id) const { return m_archive.loadRecord(id); }

QCoro::Task<std::optional<SavedReport>> ReportOutbox::readRecord(QUuid id) {
    const std::shared_ptr<ReportOutbox*> self = m_self;
    co_await whenLoaded();
    std::optional<SavedReport> found =
        co_await onWorker(nullptr, m_files.get(), [archive = m_archive, id] { return archive.findRecord(id); });
    if (*self && !found) forget(id);
    co_return found;
}

const std::optional<QString>& ReportOutbox::error() {
    waitForLoad();
    return m_error;
}

void ReportOutbox::changed() {
    if (onChange) onChange();
}

void ReportOutbox::start() {
    m_timer.start(retryInterval);
    deliverPending();
}

QCoro::Task<> ReportOutbox::storeRecord(SavedReport record) {
    waitForLoad();
    if (m_error) throw ReportError(*m_error);
    const std::shared_ptr<ReportOutbox*> self = m_self;
    co_await onWorker(nullptr, m_files.get(), [archive = m_archive, record] { archive.saveRecord(record); });
    if (*self) adopt(record);
}

void ReportOutbox::adopt(const SavedReport& record) {
    const auto stored = std::find_if(m_records.begin(), m_records.end(),
                                     [&record](const SavedReportSummary& kept) { return kept.id == record.report.id; });
    if (stored != m_records.end()) {
        *stored = SavedReportSummary::of(record);
    } else {
        m_records.prepend(SavedReportSummary::of(record));
    }
    changed();
}

QCoro::Task<> ReportOutbox::deliverPending(Deliver deliver) {
    if (m_passRunning) co_return;
    const std::shared_ptr<ReportOutbox*> self = m_self;
    m_passRunning = true;
    if (!m_loaded) {
        co_await futureResult(nullptr, m_loading);
        if (!*self) co_return;
        if (!m_loaded) {
            adoptLoaded();
            changed();
        }
    }
    if (m_error || std::none_of(m_records.begin(), m_records.end(), std::mem_fn(&SavedReportSummary::isPending))) {
        m_passRunning = false;
        co_return;
    }
    m_sending = true;
    changed();

    // Reports stored from here on wait for the next pass.
    const QList<SavedReportSummary> snapshot = m_records;
    for (const SavedReportSummary& summary : snapshot) {
        if (!summary.isPending()) continue;
        // The file's reading, like the writing and its sync, stays off the
        // main thread, after every save asked before it.
        std::optional<SavedReport> record;
        std::optional<QString> unreadable;
        try {
            record = co_await onWorker(nullptr, m_files.get(),
                                       [archive = m_archive, id = summary.id] { return archive.findRecord(id); });
        } catch (const std::exception&) {
            unreadable = loadFailure(m_archive.directory);
        }
        if (!*self) co_return;
        if (unreadable) {
            // Changed since it was loaded: nothing may overwrite it now.
            stopPass(*unreadable);
            co_return;
        }
        if (!record) {
            // The user removed its file: there is nothing left to send or to
            // keep, and the other reports go on.
            forget(summary.id);
            continue;
        }
        SavedReport updated = *record;
        try {
            updated.receipt = co_await attempt(*record, deliver);
            updated.lastError.reset();
        } catch (const std::exception&) {
            updated.lastError = currentFailureSentence(
                QStringLiteral("Delivery failed. The report is saved and will retry while Vantrel is running."));
        }
        if (!*self) co_return;
        bool saved = true;
        try {
            co_await onWorker(nullptr, m_files.get(), [archive = m_archive, updated] { archive.saveRecord(updated); });
        } catch (const std::exception&) {
            saved = false;
        }
        if (!*self) co_return;
        if (!saved) {
            stopPass(statusSaveFailure);
            co_return;
        }
        adopt(updated);
        recordOutcome(updated);
    }
    m_sending = false;
    m_passRunning = false;
    changed();
}

void ReportOutbox::forget(const QUuid& id) {
    m_records.removeIf([&id](const SavedReportSummary& kept) { return kept.id == id; });
    changed();
}

void ReportOutbox::stopPass(const QString& error) {
    m_error = error;
    m_sending = false;
    m_passRunning = false;
    changed();
}

QCoro::Task<LinearReceipt> ReportOutbox::attempt(const SavedReport& record, const Deliver& deliver) {
    if (deliver) co_return co_await deliver(record);
    // A copy: the outbox may be gone once the keyring has answered.
    const ReportingEndpoints endpoints = m_services.endpoints;
    if (record.team) {
        // The keyring answers over D-Bus, and a busy or hung one must hold
        // neither the main thread nor a quit.
        const std::optional<QString> key = co_await m_keyring.run(m_services.readKey, KeyringCalls::lateRead);
        if (!key)
            throw ReportError(QStringLiteral("Reconnect Linear to retry this older report to its original team."));
        const LinearClient client(endpoints);
        co_return co_await client.createIssue(record.report, record.team->id, *key);
    }
    if (!endpoints.hasRelay()) throw ReportError(ReportSentences::noReportingService);
    if (record.serviceEndpoint != endpoints.relay.toString())
        throw ReportError(
            QStringLiteral("This saved report uses an unavailable reporting address. Copy or export it for recovery."));
    const ReportingServiceClient client(endpoints);
    co_return co_await client.sendReport(record.report);
}

void ReportOutbox::recordOutcome(const SavedReport& record) const {
    if (!m_services.analytics) return;
    // Retries are not the user's doing: they neither open nor extend a session.
    m_services.analytics->track(
        record.receipt ? AnalyticsEvent::reportSend : AnalyticsEvent::reportFail,
        {{AnalyticsField::outcome, record.receipt ? QStringLiteral("delivered") : QStringLiteral("pending_retry")},
         {AnalyticsField::reportID, UuidText::upper(record.report.id)}},
        false);
}
