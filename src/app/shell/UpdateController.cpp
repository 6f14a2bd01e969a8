/*
 * Takes an update from the check to the relaunch. The updater calls back here before a check, when
 * a cycle ends and when its install step is ready; that step waits in m_install, and the restart
 * prompt comes from the event loop or from the next check request. The prompt leads to a restart
 * at once, or through a file panel and a PNG save to one. m_showingPrompt stays set across those
 * waits so that no second prompt opens, and the coroutines hold a weak reference to m_self, which
 * they lock again after a wait.
 */
#include "app/shell/UpdateController.h"

#include "analytics/Analytics.h"
#include "app/SaveFirstPrompt.h"
#include "capture/ImageFiles.h"
#include "capture/OperationGate.h"
#include "capture/SaveFolder.h"
#include "diagnostics/Metrics.h"
#include "document/CaptureDocument.h"
#include "settings/Preferences.h"
#include "workflow/OperationErrors.h"

#include <QMessageBox>
#include <QTimer>

#include <QCoro/QCoroTask>

namespace {

// The install step stays in m_install while this shows, so the next Check for Updates comes back
// to the prompt and starts no new check.
const QString busyStatus =
    QStringLiteral("Update ready. Finish this operation, then choose Check for Updates to restart.");
const QString changedStatus =
    QStringLiteral("Saved the earlier image. Your image changed; choose Check for Updates when ready.");

// exec runs an event loop of its own until the alert closes, so timers and other requests can
// reach the controller meanwhile.
UpdateController::RestartChoice askRestartWithAlert() {
    const std::unique_ptr<QMessageBox> alert(SaveFirstPrompt::makeAlert(
        {QStringLiteral("Save your image before updating?"),
         QStringLiteral("Vantrel will restart to install the update. Save a PNG to keep the current image; editable "
                        "annotations are not restored after restart."),
         QStringLiteral("Save PNG and Restart"), QStringLiteral("Restart Without Saving")}));
    alert->exec();
    switch (SaveFirstPrompt::choiceOf(*alert)) {
    case SaveFirstPrompt::Choice::save:
        return UpdateController::RestartChoice::saveAndRestart;
    case SaveFirstPrompt::Choice::proceed:
        return UpdateController::RestartChoice::restartWithoutSaving;
    case SaveFirstPrompt::Choice::cancel:
        // Cancel shares the return after the switch, so a value outside these cases would also
        // leave the application running.
        break;
    }
    return UpdateController::RestartChoice::cancel;
}

} // namespace

UpdateController::Dialogs UpdateController::Dialogs::system(ShellEditor& editor) {
    // The editor is captured by reference and has to outlive these dialogs.
    return {.askRestart = &askRestartWithAlert, .chooseFile = [&editor](const QString& name, const QString& folder) {
                return editor.choosePNGFile(name, folder);
            }};
}

UpdateController::UpdateController(Parts parts, Analytics& analytics, std::unique_ptr<Updater> updater, Dialogs dialogs)
    : m_parts(parts), m_analytics(analytics), m_updater(std::move(updater)), m_dialogs(std::move(dialogs)) {
    // Has to come before start, since the updater asks its delegate about checks and relaunches.
    m_updater->setDelegate(*this);
}

// The updater goes first, while everything it may call on is still here.
UpdateController::~UpdateController() { m_updater.reset(); }

void UpdateController::start() { m_updater->start(); }

void UpdateController::checkForUpdates() {
    Metrics::shared().record(QStringLiteral("update_check_requested"));
    // An update already handed over needs no further check: the user is asked again and the
    // updater is left alone.
    if (m_install) {
        presentRestartPrompt();
        return;
    }
    m_updater->checkForUpdates();
}

// A drag holds back the restart prompt but not a check: mayPerformUpdateCheck passes false,
// presentRestartPrompt true.
bool UpdateController::busy(bool includingDrag) const {
    if (m_parts.operations.isBusy() || m_parts.captureStatus.benchmarkRunning() || m_parts.captureStatus.selecting())
        return true;
    if (m_parts.editor.showsSheet() || m_parts.reporting.showsSheet()) return true;
    return includingDrag && m_parts.editor.dragging();
}

std::optional<LabError> UpdateController::mayPerformUpdateCheck() {
    if (busy(false)) return LabError(refusal);
    // Opens the analytics operation that didFinishUpdateCycle closes. A refused check returns
    // above, so it makes no ID and records no start.
    m_analyticsCheckID = QUuid::createUuid();
    m_analytics.startOperation(AnalyticsEvent::updateCheck, *m_analyticsCheckID);
    return std::nullopt;
}

void UpdateController::didFindValidUpdate(const QString& displayVersion) {
    m_analytics.track(AnalyticsEvent::updateAvailable, {{AnalyticsField::targetVersion, displayVersion}}, false);
}

void UpdateController::didFinishUpdateCycle(const std::exception* error) {
    if (!m_analyticsCheckID) return;
    // The member is emptied before the report, so a second end of the same cycle stops at the test
    // above.
    const QUuid id = *std::exchange(m_analyticsCheckID, std::nullopt);
    // A cast of a null error gives null, so success falls to the first branch. The category is
    // compared as well as the number: 1001 from another category is a failure, not "up to date".
    const auto* coded = dynamic_cast<const std::system_error*>(error);
    const bool ours = coded && coded->code().category() == Updater::errorCategory();
    if (!error) {
        m_analytics.finishOperation(AnalyticsEvent::updateEnd, id, {}, false);
    } else if (ours && coded->code().value() == Updater::noUpdateAvailable) {
        m_analytics.finishOperation(AnalyticsEvent::updateEnd, id,
                                    {{AnalyticsField::outcome, QStringLiteral("up_to_date")}}, false);
    } else if (ours && coded->code().value() == Updater::installationCancelled) {
        m_analytics.finishOperation(AnalyticsEvent::updateEnd, id,
                                    {{AnalyticsField::outcome, QStringLiteral("installation_cancelled")}}, false);
    } else {
        m_analytics.failOperation(AnalyticsEvent::updateFail, id, *error, false);
    }
}

bool UpdateController::shouldPostponeRelaunch(std::function<void()> install) {
    m_analytics.track(AnalyticsEvent::updateReady, {}, false);
    Metrics::shared().record(QStringLiteral("update_ready"));
    m_install = std::move(install);
    // The zero timer fires from the event loop, after true has gone back to the updater, so the
    // alert never blocks this callback. m_self dies with the controller, and the lock then gives
    // nothing.
    QTimer::singleShot(0, [self = std::weak_ptr<UpdateController*>(m_self)] {
        if (const auto controller = self.lock()) (*controller)->presentRestartPrompt();
    });
    return true;
}

void UpdateController::presentRestartPrompt() {
    // Stops a call with nothing to install, and one that arrives while the alert, the file panel
    // or the save is still open.
    if (!m_install || m_showingPrompt) return;
    if (busy(true)) {
        m_parts.editor.setStatus(busyStatus);
        return;
    }
    // Comes after the busy test, so a prompt that is put off leaves the user's editing alone.
    m_parts.editor.endEditingBeforeRestart();
    if (!m_parts.editor.shownDocument()) {
        restart();
        return;
    }
    // Set before the alert, whose event loop could otherwise bring a second call in here.
    m_showingPrompt = true;
    m_parts.editor.showEditorWindow();
    switch (m_dialogs.askRestart()) {
    case RestartChoice::cancel:
        m_showingPrompt = false;
        return;
    case RestartChoice::restartWithoutSaving:
        m_showingPrompt = false;
        restart();
        return;
    case RestartChoice::saveAndRestart:
        break;
    }
    // The flag stays set from here and the coroutines clear it. A QCoro task starts at once and
    // runs on when the returned Task is dropped.
    chooseFileAndRestart(m_self, m_parts.preferences.bookmarkedSaveFolder());
}

// The panel starts in the chosen save folder once a look off the main thread
// has found it there.
QCoro::Task<> UpdateController::chooseFileAndRestart(std::weak_ptr<UpdateController*> self,
                                                     std::optional<QString> folder) {
    bool there = false;
    if (folder) there = co_await SaveFolder::look(*folder, nullptr) == SaveFolder::Presence::folder;
    QCoro::Task<std::optional<QString>> choosing;
    {
        // The lock ends with this block, before the panel is awaited. Held across the wait, it
        // would keep m_self's pointer alive after the controller had gone, and the next lock would
        // yield a dead address.
        const auto controller = self.lock();
        if (!controller) co_return;
        choosing =
            (*controller)
                ->m_dialogs.chooseFile(ImageFiles::fileName(CaptureFileFormat::png), there ? *folder : QString());
    }
    std::optional<QString> path;
    std::exception_ptr failure;
    try {
        path = co_await std::move(choosing);
    } catch (const std::exception&) {
        // Kept for later, because the error is shown through the controller, which must first be
        // locked again.
        failure = std::current_exception();
    }
    const auto controller = self.lock();
    if (!controller) co_return;
    UpdateController& updates = **controller;
    // After a failure path is still empty, so the next test clears the flag and ends the attempt.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            updates.m_parts.errors.presentOperationError(error, false, QStringLiteral("update_save"));
        }
    }
    // The application may have closed the document while the panel showed.
    if (!path || path->isEmpty() || !updates.m_parts.editor.shownDocument()) {
        updates.m_showingPrompt = false;
        co_return;
    }
    updates.saveAndRestart(*path);
}

void UpdateController::saveAndRestart(const QString& path) {
    // Without a token the save is dropped, but m_install is untouched and the update can be chosen
    // again.
    const std::optional<QUuid> token = m_parts.operations.begin();
    if (!token) {
        m_showingPrompt = false;
        return;
    }
    const std::shared_ptr<CaptureDocument> document = m_parts.editor.shownDocument();
    // Both are noted before the save to tell whether the saved image is still the shown one.
    // Revision 7 saved and revision 8 on return means no restart; the ID is needed because another
    // document can also be at revision 7.
    const QUuid documentID = document->id();
    const quint64 revision = document->revision();
    // The lambda captures nothing: its closure ends with this statement while the coroutine runs
    // on, so all it needs is passed by value into the coroutine's frame.
    [](std::weak_ptr<UpdateController*> self, RenderSnapshot snapshot, QString path, QUuid token, QUuid documentID,
       quint64 revision) -> QCoro::Task<> {
        std::exception_ptr error;
        try {
            co_await SaveFirstPrompt::savePNG(nullptr, snapshot, path);
        } catch (const std::exception&) {
            error = std::current_exception();
        }
        // The parts live as long as the controller; with the controller gone
        // the application is going too.
        const auto controller = self.lock();
        if (!controller) co_return;
        const Parts parts = (*controller)->m_parts;
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& thrown) {
                parts.errors.presentOperationError(thrown, false, QStringLiteral("update_save"));
            }
        } else {
            const std::shared_ptr<CaptureDocument> current = parts.editor.shownDocument();
            if (current && current->id() == documentID && current->revision() == revision)
                (*controller)->restart();
            else
                parts.editor.setStatus(changedStatus);
        }
        // Reached after a restart, a changed image and a failed save alike, so the token goes back
        // on each of them. The install step therefore runs with the token still held.
        parts.operations.finish(token);
        (*controller)->m_showingPrompt = false;
    }(m_self, document->renderSnapshot(), path, *token, documentID, revision);
}

// The draft is kept and the analytics are flushed before the install step, which may end the
// process.
void UpdateController::restart() {
    m_parts.reporting.keepDraft();
    m_analytics.track(AnalyticsEvent::updateRestart);
    m_analytics.flush();
    Metrics::shared().record(QStringLiteral("update_restart"));
    // Emptied before the call, so one handed-over step runs at most once and hasPendingInstall is
    // already false while it runs.
    std::function<void()> install = std::exchange(m_install, {});
    if (install) install();
}
