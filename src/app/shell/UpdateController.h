#pragma once

#include "app/ShellSides.h"
#include "app/shell/Updater.h"

#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class Analytics;
class CaptureDocument;
class OperationErrors;
class OperationGate;
class Preferences;

// The application's one contact with the self-update framework: decides
// whether a check may run now, records each update cycle in usage analytics
// and the timing log, and, once an update is ready, postpones the relaunch
// and asks the user to save the open image first. It is the delegate of the
// updater it owns. NullUpdater never calls back: the restart path is what an
// updater that installs gets (tests drive it with a fake). Main thread only.
class UpdateController final : private Updater::Delegate {
public:
    enum class RestartChoice { saveAndRestart, cancel, restartWithoutSaving };

    // The restart prompt's question and its save panel; tests answer them.
    struct Dialogs {
        std::function<RestartChoice()> askRestart;
        // The PNG file to save to, proposing name in folder (empty: the
        // panel's own choice); nothing when cancelled. Throws the sentence
        // of a folder that did not answer.
        std::function<QCoro::Task<std::optional<QString>>(const QString& name, const QString& folder)> chooseFile;

        // The alert, and the editor's save panel as its sheet.
        static Dialogs system(ShellEditor& editor);
    };

    // What the controller asks of the rest of the application: the shell's
    // sides and the long-lived objects the root owns, all of which outlive
    // the controller.
    struct Parts {
        ShellEditor& editor;
        const CaptureStatus& captureStatus;
        ShellReporting& reporting;
        OperationGate& operations;
        Preferences& preferences;
        OperationErrors& errors;
    };

    static inline const QString refusal =
        QStringLiteral("Finish the current capture or save before checking for updates.");

    UpdateController(Parts parts, Analytics& analytics, std::unique_ptr<Updater> updater, Dialogs dialogs);
    ~UpdateController();

    void start();
    void checkForUpdates();
    bool hasPendingInstall() const { return static_cast<bool>(m_install); }
    void presentRestartPrompt();

private:
    std::optional<LabError> mayPerformUpdateCheck() override;
    void didFindValidUpdate(const QString& displayVersion) override;
    void didFinishUpdateCycle(const std::exception* error) override;
    bool shouldPostponeRelaunch(std::function<void()> install) override;

    // An operation, a benchmark, an area selection or a sheet is running,
    // and with includingDrag a drag on the canvas too.
    bool busy(bool includingDrag) const;
    void restart();
    static QCoro::Task<> chooseFileAndRestart(std::weak_ptr<UpdateController*> self, std::optional<QString> folder);
    void saveAndRestart(const QString& path);

    Parts m_parts;
    Analytics& m_analytics;
    std::unique_ptr<Updater> m_updater;
    Dialogs m_dialogs;
    std::function<void()> m_install;
    bool m_showingPrompt = false;
    std::optional<QUuid> m_analyticsCheckID;
    const std::shared_ptr<UpdateController*> m_self = std::make_shared<UpdateController*>(this);
};
