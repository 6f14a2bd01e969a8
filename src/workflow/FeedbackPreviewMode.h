#pragma once

#include "workflow/CaptureFeedbackController.h"

#include <memory>

class CaptureFeedbackPreview;

// The "--feedback-preview" run. X11 displays have no notch, so the run's
// capture feedback controller is made over these services, the system's with
// a simulated notch, and its receipt drops below that.
CaptureFeedbackController::Services feedbackPreviewServices();

// Opens the preview window over the run's controller (attached to the tray
// icon by then), shows it and activates it. The caller keeps it for the run.
std::unique_ptr<CaptureFeedbackPreview> runFeedbackPreview(CaptureFeedbackController& feedback);
