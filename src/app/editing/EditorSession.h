#pragma once

#include "app/CommandTable.h"
#include "app/EditorOutside.h"
#include "app/ShellSides.h"
#include "canvas/CanvasTool.h"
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
#include <QUuid>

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
class Preferences;
class QAction;
class QFileDialog;
class QMenuBar;
class QPushButton;
class QScreen;

// The editor: the canvas and its document, the editor window with its
// chrome and controls, the inline text edits, the timing marks of the
// capture shown, and the one validation of the menus and the toolbar. The
// rest of the application is reached through Outside, whose parts the root
// gives once they are made; the capture road reaches the editor as its
// CaptureWorkflow::Editor. Main thread only.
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
        // Told of every open or save panel once it shows; tests drive it here.
        std::function<void(QFileDialog* panel)> willShowPanel;
        // Called on the worker just before an opened or pasted image is
        // read; tests hold the read here.
        std::function<void()> willReadImage;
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
    const EditorControls& controls() const { return m_controls; }
    InlineTextEditing& textEditing() { return *m_textEditing; }
    EditorWindow* editor() const { return m_editor; }
    EditorToolbar* toolbar() const { return m_toolbar; }
    // No operation and no benchmark runs.
    bool idle() const override;
    bool benchmarkRunning() const;

    // The capture shown (timing log), when it was requested (system uptime;
    // cleared by the first user input after it), and whether the next
    // showing fits the zoom once.
    QString captureID;
    std::optional<double> lastStart;
    bool needsFitOnOpen = false;
    // Set while the status line says that a paste waits for another
    // program: the editor's refresh then leaves the status line alone.
    bool statusHeld = false;
    // The counter whose number is being edited: (document, counter).
    std::optional<std::pair<QUuid, std::optional<QUuid>>> counterNumberTarget;

    void buildEditorWindow() override;
    // A push button that runs command.
    QPushButton* makeButton(const QString& title, Command command);
    void showEditorWindow() override;
    // Opens an image as a new document tagged with an analytics source.
    void openInEditor(const QImage& image, const QString& analyticsSource);
    // The live test screen's image as a new document, when nothing runs.
    void openTestImage();
    // Gives the canvas a capture's document; the next showing fits it.
    void setCaptureDocument(std::shared_ptr<CaptureDocument> document, const QString& captureID) override;
    void zoomToFit();
    // Moves the editor, keeping its size, to the centre of screen's
    // available area unless it is already on that screen.
    void centreEditor(QScreen* screen);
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
    void presentCapture(QScreen* screen, double requestedAt, const QString& captureID, double captureMs) override;

    // What the shell and its update controller ask of the editor (and
    // showsSheet above).
    void setCanvasCrop(QAction& crop) override;
    void setMainMenu(QMenuBar& menuBar) override;
    bool dragging() const override;
    void endEditingBeforeRestart() override;

    // The editor's refresh, then the menus' and toolbar's validation.
    void refreshEditor() override;
    void refreshInspector();
    void refreshSelectionLabel();
    // Any of our windows resized: a pinch's anchor goes, the editor refreshes.
    void windowDidResize() override;
    // The canvas takes the keyboard in the editor window.
    void focusCanvas();
    // The inline editor's input when it has the keyboard.
    InlineTextView* focusedTextView() const;
    // Commits the inline text edit and ends a counter number edit.
    void endFieldEditing();
    void commitCounterNumber();

    // Every menu item's enabled state, title and check mark, and every
    // toolbar item's enabled state, decided in one place: after each editor
    // refresh, gate, focus and benchmark change and before a menu shows. A
    // shortcut or a click runs any enabled item, so none may be stale.
    void validateMenus() override;
    bool validateMenuItem(QAction& item);

private:
    QComboBox* makePopup(Command command, const QString& accessibleName);
    void makeCaptureControls(EditorWindow& window);
    void makeInspectorControls();
    void makeToolbar(EditorWindow& window);
    void installWindowCallbacks(EditorWindow& window);
    void installCanvasCallbacks();
    void installTextEditingCallbacks();
    void refreshEditorContents();
    void connectCounterNumberField();
    void trackToolChange(CanvasTool tool);

    Shared m_shared;
    QPointer<CanvasView> m_canvas;
    EditorControls m_controls;
    std::unique_ptr<InlineTextEditing> m_textEditing;
    QPointer<EditorWindow> m_editor;
    QPointer<EditorToolbar> m_toolbar;
};
