#pragma once

#include <QPointer>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <optional>

class Analytics;
class CaptureDocument;
class CaptureFeedbackController;
class EditorStatus;
class FeedbackController;
class QLabel;
class QScreen;
class QWidget;

// The one way failed operations reach the user: recorded in usage analytics
// and the timing log, then shown in the status line and the heads-up panel.
// A clipboard write refused after a capture or copy gets the banner with
// "Copy Screenshot" instead. Main thread only; never throws.
class OperationErrors {
public:
    struct Parts {
        Analytics& analytics;
        FeedbackController& feedback;
        CaptureFeedbackController& captureFeedback;
        // The status line, the document shown and the editor window.
        EditorStatus& editor;
        QPointer<QWidget> banner;
        QPointer<QLabel> bannerLabel;
    };

    static inline const QString defaultStage = QStringLiteral("operation");

    explicit OperationErrors(Parts parts);

    // The sentence an error shows: its own message.
    static QString message(const std::exception& error);

    void presentOperationError(const std::exception& error, bool isCapture = false,
                               const QString& stage = defaultStage);
    void recordOperationError(const std::exception& error, const QString& stage);
    void presentCopyFailure(const std::exception& error, const CaptureDocument& document, QScreen* screen);
    void hideCopyFailure();

    // Lays the banner out once: its message, then a "Copy Screenshot"
    // button that runs onCopy. The banner starts hidden.
    static void makeCopyFailureBanner(QWidget& banner, QLabel& label, std::function<void()> onCopy);

    // The document whose copy failed while its banner shows.
    const std::optional<QUuid>& copyFailureDocumentID() const { return m_copyFailureDocumentID; }

private:
    Parts m_parts;
    std::optional<QUuid> m_copyFailureDocumentID;
};
