/*
 * Names the outcomes of an update check for std::error_code users, and supplies an updater that,
 * unless a check is refused, reports being up to date without looking anywhere.
 */
#include "app/Updater.h"

namespace {

class UpdaterErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "local.vantrel.updates"; }
    std::string message(int code) const override {
        switch (code) {
        case Updater::noUpdateAvailable:
            return "You’re up to date.";
        case Updater::installationCancelled:
            return "The update installation was cancelled.";
        default:
            return "The update failed.";
        }
    }
};

} // namespace

const std::error_category& Updater::errorCategory() {
    // One shared instance, since error categories compare equal by address.
    static const UpdaterErrorCategory category;
    return category;
}

void NullUpdater::checkForUpdates() {
    if (mayPerformUpdateCheck) {
        // A refusal ends the check here, without a call to didFinishUpdateCycle.
        if (const std::optional<LabError> refusal = mayPerformUpdateCheck()) {
            m_show(refusal->message());
            return;
        }
    }
    const std::system_error upToDate(noUpdateAvailable, errorCategory());
    if (didFinishUpdateCycle) didFinishUpdateCycle(&upToDate);
    m_show(QStringLiteral("Vantrel is up to date."));
}
