#pragma once

class Analytics;
class CaptureFeedbackController;
class ImageClipboard;
class OperationErrors;
class OperationGate;
class Preferences;

// The long-lived objects the editor's transfers use; the root owns them.
struct EditorTransferServices {
    Analytics& analytics;
    OperationGate& gate;
    Preferences& preferences;
    CaptureFeedbackController& captureFeedback;
    OperationErrors& errors;
    // Copy writes through it, and an unedited capture's PNG comes from it.
    ImageClipboard& clipboard;
};
