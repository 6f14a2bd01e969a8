/*
 * Prepares the preview run: the system's services with just the notch source swapped, and a
 * preview window built over the given controller.
 */
#include "workflow/FeedbackPreviewMode.h"

#include "platform/WindowFront.h"
#include "workflow/CaptureFeedbackPreview.h"
#include "workflow/MotionPreference.h"

CaptureFeedbackController::Services feedbackPreviewServices() {
    CaptureFeedbackController::Services services = CaptureFeedbackController::Services::system();
    services.notch = simulatedNotchDisplays;
    return services;
}

std::unique_ptr<CaptureFeedbackPreview> runFeedbackPreview(CaptureFeedbackController& feedback) {
    auto preview =
        std::make_unique<CaptureFeedbackPreview>(feedback, Scheduler::realTime(), MotionPreference::shared(), true);
    // The window is presented before ownership passes to the caller; dropping the returned pointer
    // destroys it.
    WindowFront::present(*preview);
    return preview;
}
