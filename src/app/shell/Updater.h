#pragma once

#include "app/shell/UpdateNotice.h"
#include "document/LabError.h"

#include <QString>

#include <functional>
#include <optional>
#include <system_error>

// The self-update framework as the update controller sees it: checks on
// request, asks its delegate before each check, and reports what it found,
// how a cycle ended and, once an update is ready, asks whether to postpone
// the relaunch, handing over the step that installs and relaunches.
class Updater {
public:
    // The framework's own error codes (its error category's name is
    // "local.vantrel.updates").
    static constexpr int noUpdateAvailable = 1001;
    static constexpr int installationCancelled = 4007;
    static const std::error_category& errorCategory();

    // What the framework asks and tells: implemented by the update
    // controller, which owns the updater, so the delegate outlives it.
    class Delegate {
    public:
        // A refusal is the error to show.
        virtual std::optional<LabError> mayPerformUpdateCheck() = 0;
        virtual void didFindValidUpdate(const QString& displayVersion) = 0;
        // Without an error when the cycle ended normally.
        virtual void didFinishUpdateCycle(const std::exception* error) = 0;
        // true: the framework waits for install to be called.
        virtual bool shouldPostponeRelaunch(std::function<void()> install) = 0;

    protected:
        ~Delegate() = default;
    };

    virtual ~Updater() = default;
    virtual void start() = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;
    // Set once, by the controller, before start.
    void setDelegate(Delegate& delegate) { m_delegate = &delegate; }

protected:
    Delegate* delegate() const { return m_delegate; }

private:
    Delegate* m_delegate = nullptr;
};

// The Linux build's updater. Installing downloaded code is never offered
// without a verified signature, and this build has no signed feed: it checks
// nothing, downloads and installs nothing, and a check the user asks for
// only tells them, through show, how this copy is updated (notice).
class NullUpdater : public Updater {
public:
    NullUpdater(std::function<void(const UpdateNotice& notice)> show, UpdateNotice notice)
        : m_show(std::move(show)), m_notice(std::move(notice)) {}
    void start() override {}
    void checkForUpdates() override;

private:
    std::function<void(const UpdateNotice& notice)> m_show;
    UpdateNotice m_notice;
};
