/*
 * Builds the editor window for a session: its controls, toolbar and layout, and the callbacks that
 * tie window, canvas and text editing back to the session. Buttons and pop-ups run their work
 * through the shared command table, with themselves as sender. buildEditorWindow fixes the order,
 * since the layout needs the controls and toolbar, and installing the canvas callbacks already
 * refreshes both. The window, canvas and text callbacks hold the session through a QPointer and do
 * nothing, or refuse, once it is gone.
 */
#include "app/editing/EditorSession.h"

#include "analytics/Analytics.h"
#include "app/editing/EditorTransfer.h"
#include "canvas/CanvasCommands.h"
#include "canvas/CanvasScrollView.h"
#include "capture/CaptureEngine.h"
#include "capture/OwnWindows.h"
#include "diagnostics/Metrics.h"
#include "document/ArrowColour.h"
#include "document/CaptureDocument.h"
#include "editor/EditorChrome.h"
#include "editor/EditorSections.h"
#include "workflow/OperationErrors.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>

namespace {

// Interface sizes are device-independent pixels, whatever the screen's dots
// per inch.
QFont monospacedFont(int size) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    font.setWeight(QFont::Normal);
    return font;
}

// Adds the sizes in array order, so an item's index is also its index in the array. The cast drops
// a fraction: 12.0 reads "12 px", and 2.5 would read "2 px".
template <size_t N>
void addSizeItems(QComboBox& popup, const std::array<double, N>& sizes) {
    for (const double size : sizes)
        popup.addItem(QStringLiteral("%1 px").arg(qint64(size)));
}

// The first click or key after a capture shows writes its timing line.
void recordFirstInput(EditorSession& session) {
    // lastStart doubles as the flag: it is cleared after the record, so later input returns here
    // until a new start is set.
    if (!session.lastStart) return;
    Metrics::shared().record(QStringLiteral("first_user_input"),
                             {{QStringLiteral("capture_id"), session.captureID},
                              {QStringLiteral("ms_since_request"), Metrics::elapsedMilliseconds(*session.lastStart)}});
    session.lastStart.reset();
}

// Answers for the toolbar's items by identifier; one that is not listed here stays enabled.
bool toolbarItemEnabled(const EditorSession& session, const QString& identifier) {
    const CanvasView& canvas = *session.canvas();
    const EditorControls& controls = session.controls();
    // Both need an image to work on and wait until a drag and a running operation are over.
    if (identifier == u"copy" || identifier == u"save")
        return canvas.document() && !canvas.isDragging() && session.idle();
    // The hidden undo and redo buttons carry the enabled state that the toolbar copies. Before
    // they are made, the items are off.
    if (identifier == u"undo") return controls.undoButton && controls.undoButton->isEnabled();
    if (identifier == u"redo") return controls.redoButton && controls.redoButton->isEnabled();
    if (identifier == u"open" || identifier == u"capture") return session.idle();
    return true;
}

} // namespace

// The button is made without a parent, so the caller must place it in a layout or give it one.
QPushButton* EditorSession::makeButton(const QString& title, Command command) {
    auto* button = new QPushButton(title);
    button->setObjectName(command.rawValue());
    // A click leaves the keyboard where it was, on the canvas, so its tool
    // letters, Delete, nudges and Return go on working; Tab still reaches it.
    button->setFocusPolicy(Qt::TabFocus);
    command.mark(*button);
    // The session is the connection's context, so the connection ends with the session as well as
    // with the button.
    connect(button, &QPushButton::clicked, this,
            [this, command, button] { m_shared.commands.perform(command, button); });
    return button;
}

QComboBox* EditorSession::makePopup(Command command, const QString& accessibleName) {
    auto* box = new QComboBox;
    box->setObjectName(command.rawValue());
    command.mark(*box);
    box->setAccessibleName(accessibleName);
    // activated comes from a user's choice, not from setCurrentIndex or setCurrentText, so the
    // defaults set while building run no command. It also comes when the same item is chosen
    // again.
    connect(box, &QComboBox::activated, this, [this, command, box] { m_shared.commands.perform(command, box); });
    return box;
}

void EditorSession::buildEditorWindow() {
    // Deletes the window of an earlier build with its child widgets; on the first build the
    // pointer is null and delete does nothing.
    delete m_editor;
    auto* window = new EditorWindow;
    m_editor = window;
    m_shared.windows.setEditor(window);
    auto* content = new QWidget;
    window->setCentralWidget(content);
    // The menus may be absent, in which case the window is built without setting a bar.
    if (QMenuBar* menuBar = outside.menus ? outside.menus->menuBar() : nullptr) window->setMenuBar(menuBar);
    makeCaptureControls(*window);
    makeInspectorControls();
    // Lets the section and chrome builders make and run commands without knowing the session's
    // type.
    const EditorChrome::Actions chromeActions{
        .makeButton = [this](const QString& title, Command command) { return makeButton(title, command); },
        .perform = [this](Command command, QObject* sender) { m_shared.commands.perform(command, sender); }};
    EditorSections::buildCounter(m_controls, chromeActions);
    EditorSections::buildShape(m_controls, chromeActions);
    connectCounterNumberField();

    m_controls.status->setFont(monospacedFont(11));
    // A role, not a colour copied now: the appearance may change later, and
    // the label was made before the first one was applied.
    m_controls.status->setForegroundRole(QPalette::PlaceholderText);

    // Must come before EditorChrome::build, which takes m_toolbar, and before
    // installCanvasCallbacks, which dereferences it.
    makeToolbar(*window);
    EditorChrome::build(*window, content, m_controls, m_toolbar, chromeActions);
    installWindowCallbacks(*window);
    installCanvasCallbacks();
}

void EditorSession::makeCaptureControls(EditorWindow& window) {
    m_controls.backendPopup = makePopup(Command::changeBackend, {});
    for (const CaptureEngine::Backend backend : CaptureEngine::Backend::allCases())
        m_controls.backendPopup->addItem(backend.title());
    // Selects the entry whose text matches the engine's current backend, so the items have to be
    // added first.
    m_controls.backendPopup->setCurrentText(m_shared.engine.backend().title());
    // The pop-up is hidden but belongs to the window, which deletes it.
    m_controls.backendPopup->setParent(&window);
    m_controls.backendPopup->hide();

    m_controls.toolPicker = new QTabBar(&window);
    // The order sets each tool's tab index, 0 for Select up to 11 for Colour, so whatever reads
    // the index depends on it.
    for (const char* label : {"Select", "Arrow", "Crop", "Text", "Highlight", "Freehand", "Counter", "Spotlight",
                              "Rectangle", "Oval", "Line", "Colour"})
        m_controls.toolPicker->addTab(QString::fromLatin1(label));
    m_controls.toolPicker->setCurrentIndex(0);
    Command(Command::changeTool).mark(*m_controls.toolPicker);
    // tabBarClicked reports clicks, so choosing a tab from code does not run the command.
    connect(m_controls.toolPicker, &QTabBar::tabBarClicked, this,
            [this] { m_shared.commands.perform(Command::changeTool, m_controls.toolPicker); });
    m_controls.toolPicker->hide();

    m_controls.cropButton = makeButton(QStringLiteral("Apply Crop ↵"), Command::crop);
    m_controls.undoButton = makeButton(QStringLiteral("Undo"), Command::undoEdit);
    m_controls.redoButton = makeButton(QStringLiteral("Redo"), Command::redoEdit);
    // Undo and Redo stay hidden children of the window; toolbarItemEnabled still reads them.
    m_controls.undoButton->setParent(&window);
    m_controls.redoButton->setParent(&window);
    m_controls.undoButton->hide();
    m_controls.redoButton->hide();
    m_controls.resetCropButton = makeButton(QStringLiteral("Reset Crop"), Command::resetCrop);
    m_controls.zoomSelectionButton = makeButton(QStringLiteral("Zoom Selection"), Command::zoomSelection);
    // Off until something enables it, as no selection exists while the window is being built.
    m_controls.zoomSelectionButton->setEnabled(false);
}

void EditorSession::makeInspectorControls() {
    m_controls.measurementUnits = makePopup(Command::changeMeasurementUnits, QStringLiteral("Measurement units"));
    m_controls.measurementUnits->addItems({QStringLiteral("px"), QStringLiteral("pt")});
    // The label is not made here and must already be in the controls.
    m_controls.measurementLabel->setFont(monospacedFont(11));

    m_controls.colourPicker = makePopup(Command::changeArrowColour, QStringLiteral("Annotation colour"));
    for (const ArrowColour colour : ArrowColour::allCases())
        m_controls.colourPicker->addItem(colour.rawValue());
    m_controls.widthPicker = makePopup(Command::changeArrowWidth, QStringLiteral("Stroke thickness"));
    addSizeItems(*m_controls.widthPicker, EditorControls::arrowWidths);
    // Index 1 is the second entry of arrowWidths, and index 2 below is the third of textSizes;
    // reordering those arrays changes the defaults.
    m_controls.widthPicker->setCurrentIndex(1);
    m_controls.deleteArrowButton = makeButton(QStringLiteral("Delete"), Command::deleteArrow);
    m_controls.textSizePicker = makePopup(Command::changeTextSize, QStringLiteral("Text size"));
    addSizeItems(*m_controls.textSizePicker, EditorControls::textSizes);
    m_controls.textSizePicker->setCurrentIndex(2);
    m_controls.editTextButton = makeButton(QStringLiteral("Edit Text"), Command::editSelectedText);
    m_controls.editTextButton->setToolTip(
        QStringLiteral("Type directly on the image. Escape returns to Select. Edges resize the box; four corners "
                       "scale text."));
}

void EditorSession::makeToolbar(EditorWindow& window) {
    auto* captureMenu = new QMenu(&window);
    // The menu shares the actions of the main menus and does not take ownership of them. Without
    // menus it stays empty.
    for (const CaptureAction action :
         {CaptureAction::area, CaptureAction::window, CaptureAction::full, CaptureAction::smart})
        if (QAction* item = outside.menus ? outside.menus->captureItem(action) : nullptr) captureMenu->addAction(item);
    m_toolbar = new EditorToolbar(
        captureMenu, [this](Command command) { m_shared.commands.perform(command); }, &window);
    // The toolbar asks this for an item's state, so the answer is worked out afresh from the
    // session at each call.
    m_toolbar->validate = [this](const QString& identifier) { return toolbarItemEnabled(*this, identifier); };
}

void EditorSession::installWindowCallbacks(EditorWindow& window) {
    window.onResize = [self = QPointer(this)] {
        if (self) self->windowDidResize();
    };
    // When the window loses the keyboard, the pinch anchor is cleared, then typing is ended, then
    // a drag still under way is cancelled.
    window.onResignKey = [self = QPointer(this)] {
        if (!self) return;
        self->m_controls.scroll->clearPinchAnchor();
        self->m_textEditing->end(true, false);
        if (self->m_canvas->isDragging()) CanvasCommands::cancelInteraction(*self->m_canvas);
    };
    window.onWillClose = [self = QPointer(this)] {
        if (self) self->m_textEditing->end(true, false);
    };
    // Lets the canvas give up its renders while the window has been hidden for long.
    window.onLongHidden = [self = QPointer(this)] {
        if (self) self->m_canvas->releaseRenders();
    };
}

void EditorSession::installCanvasCallbacks() {
    const QPointer self(this);
    CanvasView& canvas = *m_canvas;
    canvas.onEditText = [self](const TextAnnotation& text, bool isNew) {
        if (self) self->m_textEditing->begin(text, isNew);
    };
    // The transfer object is attached from outside and may be null; a sample is then ignored.
    canvas.onSample = [self](QPointF point) {
        if (self && self->outside.transfer) self->outside.transfer->sampleColour(point);
    };
    canvas.onMeasure = [self] {
        if (self) self->refreshSelectionLabel();
    };
    // The view is fitted again only if applyCrop reports that it cropped.
    canvas.onCrop = [self] {
        if (self && CanvasCommands::applyCrop(*self->m_canvas)) self->zoomToFit();
    };
    // Brings the inspector and toolbar in line with the session during the build; m_toolbar has to
    // be set by now.
    refreshInspector();
    m_toolbar->validateVisibleItems();
    canvas.onEscape = [self] {
        if (self && self->outside.transfer) self->outside.transfer->escapeEditor();
    };
    canvas.onFinishTextEditing = [self] {
        if (self) self->m_textEditing->end(true, true);
    };
    // Ends typing while the old document is still in place. The first argument is false here,
    // unlike in the other calls that end an edit.
    canvas.onWillReplaceDocument = [self] {
        if (self) self->m_textEditing->end(false, true);
    };
    canvas.onDidReplaceDocument = [self] {
        if (!self) return;
        // A copy failure shown for the previous image no longer applies to the new one.
        if (self->outside.errors) self->outside.errors->hideCopyFailure();
        if (const auto& document = self->m_canvas->document()) self->m_shared.analytics.trackNewDocument(document);
    };
    canvas.onToolChange = [self](CanvasTool tool) {
        if (self) self->trackToolChange(tool);
    };
    canvas.onChange = [self] {
        if (!self) return;
        self->refreshEditor();
    };
    canvas.onInput = [self] {
        if (self) recordFirstInput(*self);
    };
    installTextEditingCallbacks();
}

void EditorSession::installTextEditingCallbacks() {
    const QPointer self(this);
    m_textEditing->onRefresh = [self] {
        if (self) self->refreshEditor();
    };
    // Refuses a new text edit when the session is gone or busy, or while a sheet is attached to
    // the window.
    m_textEditing->mayBegin = [self] {
        return self && self->idle() && !(self->m_editor && self->m_editor->hasAttachedSheet());
    };
    m_textEditing->onDropped = [self](const QString& message) {
        // After the refreshes of the press or key that ended the edit, which
        // write the image's size there.
        QMetaObject::invokeMethod(
            self,
            [self, message] {
                if (self) self->m_controls.status->setText(message);
            },
            Qt::QueuedConnection);
    };
}
