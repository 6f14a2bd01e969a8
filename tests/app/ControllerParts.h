#pragma once

#include "AnalyticsHarness.h"
#include "capture/OperationGate.h"
#include "capture/OwnWindows.h"
#include "capture/WindowTargetResolver.h"
#include "document/CaptureDocument.h"
#include "settings/Preferences.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/CaptureServices.h"
#include "workflow/CaptureWorkflow.h"
#include "workflow/EditorStatus.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"

#include <QLabel>
#include <QString>
#include <QWidget>

// The editor as the error presenter sees it in a controller's test: a
// status line that is a string, no document, no window.
struct FakeEditorStatus : EditorStatus {
    explicit FakeEditorStatus(QString& status) : statusLine(status) {}

    QString status() const override { return statusLine; }
    void setStatus(const QString& text) override { statusLine = text; }
    std::shared_ptr<CaptureDocument> shownDocument() const override { return nullptr; }
    bool editorVisible() const override { return false; }
    void refreshEditor() override {}

    QString& statusLine;
};

// What a controller's test builds it over besides its own parts: recorded
// analytics with consent given, both feedback controllers, and the one
// error presenter, whose status line is a string.
struct ControllerParts {
    ControllerParts() {
        harness.analytics.start();
        harness.analytics.setEnabled(true);
        harness.events.clear();
    }

    AnalyticsHarness harness;
    CaptureFeedbackController captureFeedback;
    FeedbackController feedback;
    QWidget banner;
    QLabel bannerLabel{&banner};
    QString status;
    FakeEditorStatus editorStatus{status};
    OperationErrors errors{{.analytics = harness.analytics,
                            .feedback = feedback,
                            .captureFeedback = captureFeedback,
                            .editor = editorStatus,
                            .banner = &banner,
                            .bannerLabel = &bannerLabel}};
};

// A capture command's test: the parts above with a desktop of its own, the
// gate, settings, resolver and our windows, and the services made of them.
template <typename Desktop>
struct CaptureParts : ControllerParts {
    Desktop provider;
    OperationGate gate;
    Preferences preferences{harness.defaults};
    WindowTargetResolver resolver{provider};
    OwnWindows windows;
    CaptureServices services{
        .provider = provider,
        .gate = gate,
        .preferences = preferences,
        .analytics = harness.analytics,
        .resolver = resolver,
        .captureFeedback = captureFeedback,
        .feedback = feedback,
        .errors = errors,
        .windows = windows,
    };
};

// The editor's side of the capture road, as a controller's test sees it: a
// status line that is a string, and the document handed over.
struct FakeCaptureEditor : CaptureWorkflow::Editor {
    explicit FakeCaptureEditor(QString& status) : statusLine(status) {}

    bool showsSheet() const override { return false; }
    void setBackendEnabled(bool enabled) override { backendEnabled = enabled; }
    void endTextEditing() override {}
    void setCaptureDocument(std::shared_ptr<CaptureDocument> handed, const QString& id) override {
        document = std::move(handed);
        captureID = id;
    }
    void presentCapture(QScreen*, double, const QString&, double) override {}
    void disarmTiming() override {}
    QString status() const override { return statusLine; }
    void setStatus(const QString& text) override { statusLine = text; }
    std::shared_ptr<CaptureDocument> shownDocument() const override { return document; }
    bool editorVisible() const override { return false; }
    void refreshEditor() override {}

    QString& statusLine;
    bool backendEnabled = true;
    std::shared_ptr<CaptureDocument> document;
    QString captureID;
};
