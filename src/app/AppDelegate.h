#pragma once

#include "app/DeferredParts.h"
#include "app/FixtureWindow.h"
#include "app/OnFirstUse.h"
#include "app/UpdateController.h"
#include "canvas/CanvasTool.h"
#include "canvas/CanvasView.h"
#include "canvas/InlineTextEditing.h"
#include "capture/CaptureEngine.h"
#include "capture/CaptureMode.h"
#include "capture/OperationGate.h"
#include "capture/SelectionOverlays.h"
#include "capture/WindowTargetResolver.h"
#include "document/CaptureFileFormat.h"
#include "document/RenderSnapshot.h"
#include "editor/ColourSampling.h"
#include "editor/EditorControls.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorWindow.h"
#include "editor/SampledColour.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/CaptureProvider.h"
#include "reporting/ReportOutbox.h"
#include "settings/Preferences.h"
#include "settings/SettingsController.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/CaptureWorkflow.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"

#include <QCoro/QCoroTask>
#include <QFileDialog>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QUuid>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class Analytics;
class AreaSelectionSession;
class CaptureDocument;
class CaptureFeedbackPreview;
class InlineTextView;
class DefaultsStore;
class Pasteboard;
class QAction;
class QScreen;
class QMenu;
class QMenuBar;
class QPushButton;

// The application's one controller: owns every long-lived object of the run,
// holds the editor window, the live test screen and the tray icon once they
// are made, and runs the application's commands. Commands are named actions
// (menu items, toolbar items and editor controls carry the name of theirs);
// the parts that come later add theirs to actions. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // What the delegate is made over; tests give their own.
    struct Services {
        std::unique_ptr<CaptureProvider> provider;
        std::shared_ptr<DefaultsStore> defaults;
        // Whether the hot keys are grabbed on the display.
        bool registerGlobally = true;
        Analytics* analytics = nullptr;
        // The paste-back rehearsal run: a capture and paste then takes only
        // the synthetic composer as its destination.
        bool pasteRehearsal = false;

        // The X11 provider, the standard settings, the shared analytics.
        static Services system();
    };

    // The three number tables of the inspector's pop-ups.
    static constexpr const auto& textSizes = EditorControls::textSizes;
    static constexpr const auto& counterSizes = EditorControls::counterSizes;
    static constexpr const auto& arrowWidths = EditorControls::arrowWidths;

    // Makes the long-lived objects in their fixed order; shows nothing,
    // registers no hot key and starts no timer.
    explicit AppDelegate(Services services = Services::system());
    ~AppDelegate() override;

    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Made on first use (their factories come with their parts; the normal
    // start and the preview runs set the outbox's).
    OnFirstUse<ReportOutbox> reportOutbox;
    OnFirstUse<UpdateController> updates;
    OnFirstUse<SupportReportController> supportController;

    CaptureProvider& provider() { return *m_provider; }
    Analytics& analytics() { return m_analytics; }
    CaptureEngine& engine() { return m_engine; }
    // The overlays every area selection takes, made ready at launch.
    SelectionOverlays& overlays() { return m_overlays; }
    CanvasView* canvas() const { return m_canvas; }
    // The canvas's inline text edits.
    InlineTextEditing& textEditing() { return *m_textEditing; }
    const EditorControls& controls() const { return m_controls; }
    std::optional<QUuid> copyFailureDocumentID;
    // The editor's copy path writes its PNG bytes through it; may throw.
    std::function<void(const QByteArray& png)> writeClipboardPNG;
    // The copy-failure preview: later copies go to a private pasteboard of
    // the delegate's own, and the canvas's document is shown as a capture
    // whose clipboard write was refused.
    void installSimulatedCopyRefusal();
    EditorWindow* editor() const { return m_editor; }
    // A window the self-capture verification puts in the editor window's
    // place: the capture road then sees it as the first of our windows.
    QPointer<QWidget> editorStandIn;
    EditorToolbar* toolbar() const { return m_toolbar; }
    FixtureWindow* fixture() const { return m_fixture; }
    std::unique_ptr<AreaSelectionSession> areaSelection;
    SettingsController* settingsController() const { return m_settingsController.get(); }
    // The privacy preview's window over a suite of its own: the one
    // "Settings…" shows from now on.
    void replaceSettingsController(std::unique_ptr<SettingsController> controller) {
        m_settingsController = std::move(controller);
    }
    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    OperationGate operations;
    Preferences& preferences() { return m_preferences; }
    HotkeyManager& shortcutManager() { return m_shortcutManager; }
    WindowTargetResolver& targetResolver() { return m_targetResolver; }
    FeedbackController& feedback() { return m_feedback; }
    CaptureFeedbackController& captureFeedback() { return m_captureFeedback; }
    bool benchmarkRunning() const { return m_benchmarkRunning; }
    // Also switches usage analytics off while a benchmark runs.
    void setBenchmarkRunning(bool running);
    // Captures the display under the pointer count times with the live test
    // screen in front, each capture timed and logged and shown in the editor,
    // then shows the median and 95th percentile; refused while anything runs.
    void startBenchmark(int count);
    QString analyticsCaptureSource = QStringLiteral("app_command");
    bool cancelBenchmark = false;
    QString captureID;
    // When the document shown was requested (system uptime); cleared by the
    // first user input after it.
    std::optional<double> lastStart;
    bool needsFitOnOpen = false;
    // The counter whose number is being edited: (document, counter).
    std::optional<std::pair<QUuid, std::optional<QUuid>>> counterNumberTarget;

    bool isBusy() const { return operations.isBusy(); }

    // The target-action table: every menu item, toolbar item and control
    // runs its action through perform. An action nobody added does nothing.
    std::map<QString, std::function<void(QObject* sender)>> actions;
    void perform(const QString& action, QObject* sender = nullptr);

    // The entries of the later parts. capture starts one capture (the
    // capture workflow); the editor's refresh, inspector, text editing,
    // sampling and copy-failure banner come with the editor's commands.
    std::function<void(CaptureMode mode, CaptureAction action)> capture;
    std::function<void()> startSmartCapture;
    struct EditorHooks {
        std::function<void()> refreshEditor;
        std::function<void()> refreshInspector;
        std::function<void()> refreshSelectionLabel;
        std::function<void()> escapeEditor;
        std::function<void(QPointF imagePoint)> sampleColour;
        std::function<void()> hideCopyFailure;
        // Told of every open or save panel once it shows; tests drive it here.
        std::function<void(QFileDialog* panel)> willShowPanel;
    };
    EditorHooks editorHooks;
    // Shows a file in the desktop's file manager; throws LabError when it
    // cannot. The timing log's command reveals through it.
    std::function<void(const QString& path)> revealFile;

    // The main menu (on the editor window's menu bar once it is built) and
    // the tray icon with the status menu.
    QMenu* mainMenu(const QString& title) const;
    QMenu* statusMenu() const { return m_statusMenu.get(); }
    // The one item of a capture action in every menu that lists it (full,
    // area, window, smart, editor).
    QAction* captureItem(CaptureAction action) const;
    void buildMenus();
    // A menu item that runs action, with its key equivalent and modifiers
    // (Ctrl stands in for Command); no key gives an item without one.
    QAction* menuItem(const QString& title, const QString& action, const QString& key = {},
                      Qt::KeyboardModifiers modifiers = Qt::ControlModifier);
    void refreshShortcutMenus();
    // Gives a window of ours the main menu's application-wide items (Close
    // Window, Quit, Settings and the capture commands), so their shortcuts
    // work there too: the menu bar is the editor window's, and its
    // shortcuts answer only while that window is shown and active.
    void shareWindowShortcuts(QWidget& window) const;

    void buildEditorWindow();
    QPushButton* makeButton(const QString& title, const QString& action);
    void showEditorWindow();
    void performCaptureAction(CaptureAction action);
    void showSettings();
    // Shows the Smart Capture items and enables its hot key exactly while
    // the experimental switch is on.
    void applySmartCaptureSetting();
    // Opens an image as a new document tagged with an analytics source.
    void openInEditor(const QImage& image, const QString& analyticsSource);
    void zoomToFit();
    // The editor's refresh, then the menus' and toolbar's validation.
    void refreshEditor();

    // The normal start: appearance, analytics, menus and tray icon, the
    // hidden editor window, the parts made on first use, the hot keys and
    // their "launch" line, the capture warm-up, and last the consent question.
    void start();
    // The hot-key manager's callbacks: a pressed hot key writes its
    // "global_hotkey" line and runs its capture; a change of the shortcuts
    // refreshes the menus.
    void connectHotKeyCallbacks();

    // Application commands.
    void openTestImage();
    void showFixtureWindow();
    void closeWindow();
    void revealLog();
    void showAboutPanel();
    void reportProblem();
    void checkForUpdates();
    // Asks to end the application: refused while an installed update waits
    // for its relaunch, whose restart prompt shows instead.
    void quit();
    // The global hot-key action.
    void hotKeyPressed(CaptureAction action);
    // The rehearsal button's action: after wait, hands the front to the
    // first running synthetic composer, then starts a capture and paste of
    // an area. Returns at once; each call starts one more rehearsal.
    void rehearseAreaPaste(std::chrono::milliseconds wait = std::chrono::seconds(5));

    // Lifecycle. Whether a quit request may end the application now (no
    // update waiting for its relaunch, else its restart prompt shows).
    bool shouldTerminate();
    // The teardown before the process ends: feedback withdrawn, an open area
    // selection cancelled, analytics told and flushed, the report draft
    // kept, the hot keys released. Runs once.
    void shutdown();
    // The application opened again while it runs: the feedback preview's
    // window when there is one, else the editor.
    void reopen();
    // The "--feedback-preview" run's preview window.
    std::unique_ptr<CaptureFeedbackPreview> feedbackPreview;
    // The capture road and the one error presenter.
    CaptureWorkflow& workflow() { return *m_workflow; }
    OperationErrors& errors() { return *m_errors; }
    // Moves the editor, keeping its size, to the centre of screen's
    // available area unless it is already on that screen.
    void centreEditor(QScreen* screen);
    // Shows the editor with the canvas's document; with requestedAt, arms the
    // first-draw and first-input marks of the capture captureID.
    void presentEditor(std::optional<double> requestedAt, const std::optional<QString>& captureID,
                       std::optional<double> captureMs);

    // The editor's refresh and its style, tool and section commands.
    void refreshInspector();
    void refreshSelectionLabel();
    void applySelectedTool();
    void changeArrowColour();
    void changeArrowWidth();
    void changeTextSize();
    void applyBackend();
    void changeCounterSize();
    void restartCounters();
    void commitCounterNumber();

    // The editor's history, crop and zoom commands.
    void crop();
    void undoEdit();
    void redoEdit();
    // An undo or redo step of the document, never of the inline typing.
    void stepHistory(bool redo);
    void resetCrop();
    void deleteArrow();
    void actualSize();
    void zoomIn();
    void zoomOut();
    // The selection read-out's units, and zooming the selection to fill the
    // viewport.
    void changeMeasurementUnits();
    void zoomSelection();

    // Copies the colour of the rendered document's pixel at imagePoint.
    void sampleColour(QPointF imagePoint);
    ColourSampling* colourSampling() const { return m_colourSampling; }

    // Open Image… and Paste Image.
    void openImageFile();
    void pasteImage();

    // Copy and save. copyDocumentImage gives the started copy's task, or
    // nothing when the copy did not start; callers may leave it running.
    void copyImage();
    void copyCanvasImage();
    std::optional<QCoro::Task<>> copyDocumentImage(bool escape);
    void escapeEditor();
    void saveImage();
    void saveDocument(const QString& path, bool isFolder);
    void saveAs();
    // Where a save writes: a folder (a new file, never replacing) or a file
    // (replaced); rememberFolder makes the file's folder the save folder.
    struct SaveTarget {
        QString path;
        bool isFolder;
        bool rememberFolder;
        CaptureFileFormat format;
    };

    // Every menu item's enabled state, title and check mark, and every
    // toolbar item's enabled state, decided in one place: after each editor
    // refresh, gate, focus and benchmark change and before a menu shows. A
    // shortcut or a click runs any enabled item, so none may be stale.
    void validateMenus();
    bool validateMenuItem(QAction& item);

private:
    void installActions();
    void installCaptureWorkflow();
    void installEditorCommands();
    void installExportCommands();
    void installImportCommands();
    void installSamplingCommands();
    // An open or save panel as a sheet of the editor window.
    QFileDialog* makePanel(QFileDialog::AcceptMode mode);
    void showPanel(QFileDialog* panel);
    struct SampleRequest {
        QUuid token;
        RenderSnapshot snapshot;
        ColourSampleKey key;
        qint64 changeCount;
        QImage image;
        QPointF point;
    };
    static QCoro::Task<> runSample(QPointer<AppDelegate> self, SampleRequest request);
    void copySampledColour(const SampledColour& colour, const SampleRequest& request);
    // The canvas document's identity and revision; nothing without one.
    using DocumentState = std::optional<std::pair<QUuid, quint64>>;
    DocumentState documentState() const;
    // What Open Image… says in the status line: "Opening image…" while it
    // reads, then the name of the file it opened.
    struct OpeningStatus {
        QString previous;
        QString fileName;
    };
    // One import of an outside image, from a file or the clipboard.
    struct ImportRequest {
        QUuid token;
        QUuid operation;
        // Reads and decodes the image; runs on a worker.
        std::function<QImage()> read;
        // The analytics source of the new document and the stage of its errors.
        QString source;
        QString stage;
        DocumentState noted;
        std::optional<OpeningStatus> status;
    };
    static QCoro::Task<> readImageTask(QPointer<AppDelegate> self, ImportRequest request);
    // Records and shows an import's failure and frees its token.
    void failImport(const ImportRequest& request, const std::exception& error);
    // Commits the inline text edit and ends a counter number edit.
    void endFieldEditing();
    // Encodes snapshot unless png already holds its bytes.
    static QCoro::Task<> runCopy(QPointer<AppDelegate> self, QUuid token, RenderSnapshot snapshot, QByteArray png,
                                 double start, bool escape, std::shared_ptr<CaptureDocument> document);
    static QCoro::Task<> runSave(QPointer<AppDelegate> self, QUuid token, RenderSnapshot snapshot, SaveTarget target,
                                 double start);
    // The inline editor's input when it has the keyboard.
    InlineTextView* focusedTextView() const;
    void editHistory(bool redo);
    void zoomAboutCentre(double zoom);
    void refreshEditorContents();
    void selectToolSegment(QObject* sender);
    void selectBackendMenu(QObject* sender);
    void styleShape(const CanvasView::ShapeStyleChange& change);
    void connectCounterNumberField();
    // The canvas takes the keyboard in the editor window.
    void focusCanvas();
    void installCanvasCallbacks();
    // Any of our windows resized: a pinch's anchor goes, the editor refreshes.
    void windowDidResize();
    void trackToolChange(CanvasTool tool);
    void recordFirstInput();
    QMenu* buildMainMenu();
    std::unique_ptr<QMenu> buildStatusMenu();
    void buildStatusItem();
    bool toolbarItemEnabled(const QString& identifier) const;

    std::unique_ptr<CaptureProvider> m_provider;
    Analytics& m_analytics;
    CaptureEngine m_engine;
    QPointer<CanvasView> m_canvas;
    EditorControls m_controls;
    std::unique_ptr<InlineTextEditing> m_textEditing;
    QPointer<EditorWindow> m_editor;
    QPointer<EditorToolbar> m_toolbar;
    QPointer<FixtureWindow> m_fixture;
    std::unique_ptr<SettingsController> m_settingsController;
    QPointer<QSystemTrayIcon> m_statusItem;
    Preferences m_preferences;
    HotkeyManager m_shortcutManager;
    WindowTargetResolver m_targetResolver;
    FeedbackController m_feedback;
    CaptureFeedbackController m_captureFeedback;
    SelectionOverlays m_overlays;
    QPointer<ColourSampling> m_colourSampling;
    std::unique_ptr<OperationErrors> m_errors;
    std::unique_ptr<Pasteboard> m_simulatedPasteboard;
    std::unique_ptr<CaptureWorkflow> m_workflow;
    const bool m_pasteRehearsal;
    bool m_benchmarkRunning = false;
    bool m_shutDown = false;

    std::map<CaptureAction, QAction*> m_captureItems;
    // The main menu; the editor window holds it once it is built.
    QPointer<QMenuBar> m_menuBar;
    std::unique_ptr<QMenu> m_statusMenu;
};
