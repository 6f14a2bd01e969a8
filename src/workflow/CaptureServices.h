#pragma once

class Analytics;
class CaptureFeedbackController;
class CaptureProvider;
class FeedbackController;
class OperationErrors;
class OperationGate;
class OwnWindows;
class Preferences;
class WindowTargetResolver;

// The long-lived objects every capture command reaches: the root owns them
// and makes this once, and the capture road, the capture controller and
// Smart Capture's command each keep a copy. Main thread only.
struct CaptureServices {
    CaptureProvider& provider;
    OperationGate& gate;
    Preferences& preferences;
    Analytics& analytics;
    WindowTargetResolver& resolver;
    CaptureFeedbackController& captureFeedback;
    FeedbackController& feedback;
    // The one error presenter.
    OperationErrors& errors;
    // Our windows, which a capture hides or keeps.
    OwnWindows& windows;
};
