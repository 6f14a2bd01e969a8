#pragma once

#include "reporting/KeyringCalls.h"
#include "reporting/LinearReceipt.h"
#include "reporting/ReportArchive.h"
#include "reporting/ReportingEndpoints.h"
#include "reporting/SavedReport.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>

#include <functional>
#include <memory>
#include <optional>

class Analytics;
class QSemaphore;
class QThreadPool;

// The one owner of the saved reports while the application runs, and the
// only code that delivers them: through the reporting relay, or, for older
// reports queued to a tracker team, straight to the tracker with the key from
// the keyring. A report that cannot be delivered stays pending with its last
// failure and is tried again on every pass: at start, every 300 seconds and
// whenever the report window asks. No report is ever dropped; one whose file
// the user removed by hand is no longer listed. Once the saved reports cannot
// be loaded, or a delivery status cannot be saved, the outbox writes nothing
// more until the next launch. Files are loaded, written, synced and read on a
// thread of the outbox's own, one at a time in the order asked. Main thread
// only.
class ReportOutbox {
public:
    struct Services {
        ReportingEndpoints endpoints = ReportingEndpoints::fromBuild();
        // The tracker key; nothing when none is stored. Throws ReportError.
        // Runs off the main thread, and must end soon once cancel is.
        KeyringCalls::Call readKey;
        // Where delivery outcomes are recorded; none records nothing.
        Analytics* analytics = nullptr;

        // The build's endpoints, the keyring and the shared usage analytics.
        static Services system();
    };
    // Delivers one pending record in place of both clients (the built-in checks).
    using Deliver = std::function<QCoro::Task<LinearReceipt>(SavedReport)>;

    static constexpr std::chrono::seconds retryInterval{300};
    // How long the outbox's end waits for the loading and the saves asked
    // before it: a disk that does not answer must not hold a quit for ever.
    static constexpr std::chrono::seconds lastSavesBound{5};
    // How long whatever needs the saved reports before they are in waits for
    // them; a disk that does not answer by then leaves the outbox unusable
    // for the run, with a sentence that says so as its error.
    static constexpr std::chrono::seconds loadBound{5};

    // The saved reports of folder's "Reports" folder, after taking over the
    // legacy "draft.json" of folder. They are read on the outbox's thread;
    // until they are in, whatever needs them waits for them, loadBound at
    // most.
    explicit ReportOutbox(const QString& folder = defaultFolder(), Services services = Services::system());
    // Finishes the loading and the saves asked so far, waiting
    // lastSavesBound at most; what runs on after that holds only copies and
    // is left to end on its own thread.
    ~ReportOutbox();

    ReportOutbox(const ReportOutbox&) = delete;
    ReportOutbox& operator=(const ReportOutbox&) = delete;

    // $XDG_DATA_HOME/Vantrel/Support.
    static QString defaultFolder();
    // "Vantrel-UI-Preview" in the private temporary folder, for the preview
    // and rehearsal runs.
    static QString previewFolder();

    const ReportArchive& archive() const { return m_archive; }
    const ReportingEndpoints& endpoints() const { return m_services.endpoints; }
    // What a report queued for the relay now keeps as its destination.
    QString relayEndpointText() const { return m_services.endpoints.relay.toString(); }

    // Whether the saved reports have been read (or failed to be).
    bool isLoaded() const { return m_loaded; }
    // Every saved report, newest first as loaded, new ones in front, each
    // without its frozen environment and timeline.
    const QList<SavedReportSummary>& records();
    // Resumes once the saved reports have been read (or failed to be),
    // without holding the thread meanwhile: loadBound at most, after which,
    // as for a wait of records, the outbox is unusable for the run.
    QCoro::Task<> whenLoaded();
    // The whole of one saved report, read from its file. Throws the file
    // system's or the reader's error, or ReportError.
    SavedReport record(const QUuid& id) const;
    // The same once the saved reports are in, read on the outbox's thread
    // after the saves asked before it; nothing when the user removed the
    // report's file by hand, which also drops the report from records.
    QCoro::Task<std::optional<SavedReport>> readRecord(QUuid id);
    // Why the outbox writes nothing more, when it does not.
    const std::optional<QString>& error();
    // Whether a delivery pass is attempting reports.
    bool sending() const { return m_sending; }

    // Called whenever records, error or sending may have changed, including
    // when the saved reports have been read.
    std::function<void()> onChange;

    // One delivery pass now, then one every 300 seconds.
    void start();
    // Saves the record and, once its file is written and synced, puts it in
    // records (in the place of the one with the same report, else in
    // front). Saves land in the order asked, so the last one asked is what
    // the file keeps. Throws ReportError with the outbox's error, or the
    // file system's error; nothing changes then.
    QCoro::Task<> storeRecord(SavedReport record);
    // One delivery pass over the pending records of this moment, newest
    // first; returns at once while another pass runs.
    QCoro::Task<> deliverPending(Deliver deliver = {});

private:
    struct Loaded {
        QList<SavedReportSummary> records;
        // Why they could not be read, when they could not.
        std::optional<QString> failure;
    };

    static Loaded load(const ReportArchive& archive, const QString& legacyDraft);
    void adoptLoaded();
    // Waits loadBound at most.
    void waitForLoad();
    // Drops the loading's late result: nothing may be written over files
    // this run never read.
    void giveUpLoading();
    void adopt(const SavedReport& record);
    // Drops the report whose file is gone from records.
    void forget(const QUuid& id);
    void changed();
    // Ends a pass for good: the outbox writes nothing more.
    void stopPass(const QString& error);
    QCoro::Task<LinearReceipt> attempt(const SavedReport& record, const Deliver& deliver);
    void recordOutcome(const SavedReport& record) const;

    // Tasks that outlive this outbox find out through it.
    const std::shared_ptr<ReportOutbox*> m_self = std::make_shared<ReportOutbox*>(this);
    const ReportArchive m_archive;
    const Services m_services;
    QList<SavedReportSummary> m_records;
    std::optional<QString> m_error;
    bool m_sending = false;
    bool m_passRunning = false;
    bool m_loaded = false;
    QFuture<Loaded> m_loading;
    // Released once the loading has finished.
    const std::shared_ptr<QSemaphore> m_loadDone;
    QFutureWatcher<Loaded> m_loadWatcher;
    QTimer m_timer;
    KeyringCalls m_keyring;
    // The one thread that touches the report files, the loading first.
    std::unique_ptr<QThreadPool> m_files;
};
