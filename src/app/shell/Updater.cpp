#include "app/shell/Updater.h"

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
    static const UpdaterErrorCategory category;
    return category;
}

void NullUpdater::checkForUpdates() {
    // Nothing is checked, so no check starts or ends: saying "up to date"
    // would claim what nobody looked at.
    m_show(m_notice);
}
