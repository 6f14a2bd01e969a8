#pragma once

#include "app/CommandTable.h"
#include "app/EditorOutside.h"
#include "app/ShellSides.h"
#include "app/editing/CounterNumberEdit.h"
#include "app/editing/EditorRefresh.h"
#include "app/editing/EditorStatusLine.h"
#include "app/editing/MenuValidation.h"
#include "canvas/CanvasView.h"
#include "canvas/InlineTextEditing.h"
#include "editor/EditorControls.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorWindow.h"
#include "hotkeys/CaptureAction.h"
#include "workflow/CaptureStatus.h"
#include "workflow/CaptureWorkflow.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class Analytics;
class CaptureEngine;
class EditorTransfer;
class FeedbackController;
class InlineTextView;
class OperationErrors;
class OperationGate;
class OwnWindows;
class Pasteboard;
class Preferences;
class QAction;
class QFileDialog;
class QMenuBar;
class QScreen;

// The editor: the canvas and its document, the editor window and its
// controls, the inline text edits and the timing marks of the capture
// shown. Its parts of their own: the status line, the refresh, the counter
// number edit and the one validation of the menus and the toolbar; the
// window is made by EditorWindowBuilder. The rest of the application is
// reached through Outside, whose parts the root gives once they are made;
// the capture road reaches the editor as its CaptureWorkflow::Editor. Main
// thread only.
class EditorSession : public QObject, public CaptureWorkflow::Editor, public ShellEditor {
    Q_OBJECT

public:
    // The long-lived objects the editor uses; the root owns them.
    struct Shared {
        CommandTable& commands;
        Analytics& analytics;
        CaptureEngine& engine;
        OperationGate& gate;
        Preferences& preferences;
        FeedbackController& feedback;
        // Where the editor window is registered once it is made.
        OwnWindows& windows;
        // What the inline text edits cut, copy and paste through.
        Pasteboard& clipboard;
    };
    // The parts around the editor, each the object that does the work. A
    // part not given (yet, or any more) counts as no benchmark, no open
    // selection, no menus.
    struct Outside {
        const CaptureStatus* captureStatus = nullptr;
        const EditorMenus* menus = nullptr;
        // Where the canvas's Escape and colour tool go.
        EditorTransfer* transfer = nullptr;
        // Hides the copy-failure banner once the document is replaced.
        OperationErrors* errors = nullptr;
    };
    // Where tests take hold of the editor's panels and reads.
    struct Hooks {
        // Told of Qt's widget panel once it shows, where no desktop portal
        // takes an open or save panel's question; tests drive it here.
        std::function<void(QFileDialog* panel)> willShowPanel;
        // Called on the worker just before an opened or pasted image is
        // read; tests hold the read here.
        std::function<void()> willReadImage;
        // Called on the decode's thread just before an opened or pasted
        // image is decoded; tests hold the decode here, as a decoder that
        // does not stop when told would.
        std::function<void()> willDecodeImage;
    };

    // Makes the canvas, its scroll view, the copy-failure banner, the status
    // line, the labels and the counter field; the window comes with
    // buildEditorWindow.
    explicit EditorSession(Shared shared);
    ~EditorSession() override;

    Outside outside;
    Hooks hooks;

    CanvasView* canvas() const { return m_canvas; }
    EditorControls& controls() { return m_controls; }
    InlineTextEditing& textEditing() { return *m_textEditing; }
    EditorWindow* editor() const { return m_editor; }
    EditorToolbar* toolbar() const { return m_toolbar; }
    // Everything that writes the status line writes it here.
    EditorStatusLine& statusLine() { return m_statusLine; }
    EditorRefresh& refresh() { return m_refresh; }
    CounterNumberEdit& counterNumber() { return m_counterNumber; }
    MenuValidation& menuValidation() { return m_menuValidation; }
    // No operation and no benchmark runs.
    bool idle() const override;
    bool benchmarkRunning() const;

    // The capture shown (timing log), when it was requested (system uptime;
    // cleared by the first user input after it), and whether the next
    // showing fits the zoom once.
    QString captureID;
    std::optional<double> lastStart;
    bool needsFitOnOpen = false;

    void buildEditorWindow() override;
    void showEditorWindow() override;
    // Opens an image as a new document tagged with an analytics source.
    void openInEditor(const QImage& image, const QString& analyticsSource);
    // The live test screen's image as a new document, when nothing runs.
    void openTestImage();
    // Gives the canvas a capture's document; the next showing fits it.
    void setCaptureDocument(std::shared_ptr<CaptureDocument> document, const QString& captureID) override;
    void zoomToFit();
    // Shows the editor with the canvas's document; with requestedAt, arms the
    // first-draw and first-input marks of the capture captureID.
    void presentEditor(std::optional<double> requestedAt, const std::optional<QString>& captureID,
                       std::optional<double> captureMs);
    // No first-draw or first-input timing for the document shown.
    void disarmTiming() override;

    // The status line and document as the capture road, the error
    // presenter and the shell read and write them.
    QString status() const override;
    void setStatus(const QString& text) override;
    std::shared_ptr<CaptureDocument> shownDocument() const override;
    bool editorVisible() const override;

    // The capture road's side of the editor.
    bool showsSheet() const override;
    void setBackendEnabled(bool enabled) override;
    void endTextEditing() override;
    // Moves the editor, keeping its size, to the centre of screen's
    // available area unless it is already on that screen, and presents it.
    void presentCapture(QScreen* screen, double requestedAt, const QString& captureID, double captureMs) override;

    // What the shell and its update controller ask of the editor (and
    // showsSheet above).
    void setCanvasCrop(QAction& crop) override;
    void setMainMenu(QMenuBar& menuBar) override;
    bool dragging() const override;
    void endEditingBeforeRestart() override;
    QCoro::Task<std::optional<QString>> choosePNGFile(QString name, QString folder) override;

    // The editor's refresh, then the menus' and toolbar's validation.
    void refreshEditor() override;
    // Any of our windows resized: a pinch's anchor goes, the editor refreshes.
    void windowDidResize() override;
    // The canvas takes the keyboard in the editor window.
    void focusCanvas();
    // The open inline text edit takes the keyboard, else the canvas.
    void focusEditing();
    // The inline editor's input when it has the keyboard.
    InlineTextView* focusedTextView() const;
    // Commits the inline text edit and ends a counter number edit.
    void endFieldEditing();

    // After each editor refresh, gate, focus and benchmark change and before
    // a menu shows (MenuValidation).
    void validateMenus() override;

private:
    Shared m_shared;
    QPointer<CanvasView> m_canvas;
    EditorControls m_controls;
    EditorStatusLine m_statusLine;
    std::unique_ptr<InlineTextEditing> m_textEditing;
    QPointer<EditorWindow> m_editor;
    QPointer<EditorToolbar> m_toolbar;
    EditorRefresh m_refresh;
    CounterNumberEdit m_counterNumber;
    MenuValidation m_menuValidation;
};
