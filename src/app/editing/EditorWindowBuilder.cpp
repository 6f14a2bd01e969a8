/*
 * Fills an editor window with controls and connects it to its session, in two steps. build makes
 * the controls, layout and toolbar and returns the toolbar; wire then sets the callbacks of the
 * window, the canvas and text editing. The session must hold the returned toolbar before wire is
 * called, because wiring the canvas validates it through the session. User actions go out through
 * the shared command table, and canvas events come back through callbacks that check a QPointer to
 * the session.
 */
#include "app/editing/EditorWindowBuilder.h"

#include "analytics/Analytics.h"
#include "app/editing/CommandControls.h"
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

// Item indexes follow the array, which the default indexes set in makeInspectorControls rely on.
// Fractions are cut, not rounded: 2.5 would read "2 px".
template <size_t N>
void addSizeItems(QComboBox& popup, const std::array<double, N>& sizes) {
    for (const double size : sizes)
        popup.addItem(QStringLiteral("%1 px").arg(qint64(size)));
}

// The first click or key after a capture shows writes its timing line.
void recordFirstInput(EditorSession& session) {
    // An empty lastStart means there is no capture to time or its first input has been recorded
    // already. The reset at the end makes this happen once per start.
    if (!session.lastStart) return;
    Metrics::shared().record(QStringLiteral("first_user_input"),
                             {{QStringLiteral("capture_id"), session.captureID},
                              {QStringLiteral("ms_since_request"), Metrics::elapsedMilliseconds(*session.lastStart)}});
    session.lastStart.reset();
}

// Leaves out tool changes made during a benchmark or on a fixture image, so they do not count as
// use. A change with no document open is still tracked.
void trackToolChange(EditorSession& session, Analytics& analytics, CanvasTool tool) {
    if (session.benchmarkRunning()) return;
    const auto& document = session.canvas()->document();
    if (document && document->analyticsSource == u"fixture") return;
    analytics.track(AnalyticsEvent::tool, {{AnalyticsField::tool, tool.analyticsName()}});
}

} // namespace

EditorWindowBuilder::EditorWindowBuilder(EditorSession& session, const EditorSession::Shared& shared)
    : m_session(session), m_shared(shared), m_controls(session.controls()) {}

QPushButton* EditorWindowBuilder::makeButton(const QString& title, Command command) {
    return CommandControls::makeButton(m_shared.commands, title, command);
}

QComboBox* EditorWindowBuilder::makePopup(Command command, const QString& accessibleName) {
    // However its list closes, the keyboard goes back to the typing or the
    // canvas, as after a click on the inspector's buttons: left on the
    // pop-up, a tool letter would choose its item of that initial instead
    // (o for Orange) and restyle the selected annotation.
    return CommandControls::makePopup(m_shared.commands, command, accessibleName, [session = QPointer(&m_session)] {
        if (session) session->focusEditing();
    });
}

// Makes everything the window shows but sets no canvas or window callbacks; those wait for wire,
// once the session has the toolbar.
EditorToolbar* EditorWindowBuilder::build(EditorWindow& window) {
    auto* content = new QWidget;
    window.setCentralWidget(content);
    const EditorMenus* menus = m_session.outside.menus;
    if (QMenuBar* menuBar = menus ? menus->menuBar() : nullptr) window.setMenuBar(menuBar);
    makeCaptureControls(window);
    makeInspectorControls();
    // A local reference lets the lambdas capture the table itself instead of this builder.
    CommandTable& commands = m_shared.commands;
    const EditorChrome::Actions chromeActions{
        .makeButton = [&commands](const QString& title,
                                  Command command) { return CommandControls::makeButton(commands, title, command); },
        .makePopup = [this](Command command,
                            const QString& accessibleName) { return makePopup(command, accessibleName); },
        .perform = [&commands](Command command, QObject* sender) { commands.perform(command, sender); }};
    EditorSections::buildCounter(m_controls, chromeActions);
    EditorSections::buildShape(m_controls, chromeActions);
    m_session.counterNumber().connectField();

    m_controls.status->setFont(monospacedFont(11));
    // A role, not a colour copied now: the appearance may change later, and
    // the label was made before the first one was applied.
    m_controls.status->setForegroundRole(QPalette::PlaceholderText);

    // Made before the chrome, which places it in the window.
    EditorToolbar* toolbar = makeToolbar(window);
    EditorChrome::build(window, content, m_controls, toolbar, chromeActions);
    return toolbar;
}

void EditorWindowBuilder::makeCaptureControls(EditorWindow& window) {
    m_controls.backendPopup = makePopup(Command::changeBackend, {});
    for (const CaptureEngine::Backend backend : CaptureEngine::Backend::allCases())
        m_controls.backendPopup->addItem(backend.title());
    // Matches by text, so it works only after the backends have been added; an unmatched title
    // would leave the selection unchanged.
    m_controls.backendPopup->setCurrentText(m_shared.engine.backend().title());
    m_controls.backendPopup->setParent(&window);
    // Hidden, yet a child of the window, so it is deleted with it.
    m_controls.backendPopup->hide();

    m_controls.toolPicker = new QTabBar(&window);
    // A tool is known by its place in this list, from 0 for Select to 11 for Colour. A new label
    // in the middle would shift the indexes after it.
    for (const char* label : {"Select", "Arrow", "Crop", "Text", "Highlight", "Freehand", "Counter", "Spotlight",
                              "Rectangle", "Oval", "Line", "Colour"})
        m_controls.toolPicker->addTab(QString::fromLatin1(label));
    m_controls.toolPicker->setCurrentIndex(0);
    Command(Command::changeTool).mark(*m_controls.toolPicker);
    // The picker is its own context object, so the connection lasts exactly as long as the picker,
    // and the raw pointer captured below stays valid in it.
    QObject::connect(m_controls.toolPicker, &QTabBar::tabBarClicked, m_controls.toolPicker,
                     [&commands = m_shared.commands, picker = m_controls.toolPicker.data()] {
                         commands.perform(Command::changeTool, picker);
                     });
    m_controls.toolPicker->hide();

    m_controls.cropButton = makeButton(QStringLiteral("Apply Crop ↵"), Command::crop);
    m_controls.undoButton = makeButton(QStringLiteral("Undo"), Command::undoEdit);
    m_controls.redoButton = makeButton(QStringLiteral("Redo"), Command::redoEdit);
    // These two are not shown in the layout but remain in the controls as children of the window.
    m_controls.undoButton->setParent(&window);
    m_controls.redoButton->setParent(&window);
    m_controls.undoButton->hide();
    m_controls.redoButton->hide();
    m_controls.resetCropButton = makeButton(QStringLiteral("Reset Crop"), Command::resetCrop);
    m_controls.zoomSelectionButton = makeButton(QStringLiteral("Zoom Selection"), Command::zoomSelection);
    // Starts disabled, since nothing is selected yet.
    m_controls.zoomSelectionButton->setEnabled(false);
}

void EditorWindowBuilder::makeInspectorControls() {
    m_controls.measurementUnits = makePopup(Command::changeMeasurementUnits, QStringLiteral("Measurement units"));
    // px is index 0 and pt index 1; changeMeasurementUnits compares with 1, so the order matters.
    m_controls.measurementUnits->addItems({QStringLiteral("px"), QStringLiteral("pt")});
    // Unlike the pop-ups, this label is expected to exist already.
    m_controls.measurementLabel->setFont(monospacedFont(11));

    m_controls.colourPicker = makePopup(Command::changeArrowColour, QStringLiteral("Annotation colour"));
    for (const ArrowColour colour : ArrowColour::allCases())
        m_controls.colourPicker->addItem(colour.rawValue());
    m_controls.widthPicker = makePopup(Command::changeArrowWidth, QStringLiteral("Stroke thickness"));
    addSizeItems(*m_controls.widthPicker, EditorControls::arrowWidths);
    // Chooses the second width, and the text size below starts at the third; both arrays must be
    // at least that long.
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

EditorToolbar* EditorWindowBuilder::makeToolbar(EditorWindow& window) {
    // The window owns the menu, while the capture actions added to it still belong to the main
    // menus. Actions that the menus do not supply are skipped.
    auto* captureMenu = new QMenu(&window);
    const EditorMenus* menus = m_session.outside.menus;
    for (const CaptureAction action :
         {CaptureAction::area, CaptureAction::window, CaptureAction::full, CaptureAction::smart})
        if (QAction* item = menus ? menus->captureItem(action) : nullptr) captureMenu->addAction(item);
    auto* toolbar = new EditorToolbar(
        captureMenu, [&commands = m_shared.commands](Command command) { commands.perform(command); }, &window);
    // The session's validation object is held by reference, so it must outlive the toolbar's
    // calls.
    toolbar->validate = [&validation = m_session.menuValidation()](const QString& identifier) {
        return validation.toolbarItemEnabled(identifier);
    };
    return toolbar;
}

// Call this after build, with the toolbar already stored in the session. The callbacks hold the
// session and not the builder.
void EditorWindowBuilder::wire(EditorWindow& window) {
    const QPointer self(&m_session);
    window.onResize = [self] {
        if (self) self->windowDidResize();
    };
    window.onResignKey = [self] {
        if (!self) return;
        // The pinch anchor and the text edit are dealt with first; a drag is cancelled last, if
        // one is still going on.
        self->controls().scroll->clearPinchAnchor();
        self->textEditing().end(true, false);
        if (self->canvas()->isDragging()) CanvasCommands::cancelInteraction(*self->canvas());
    };
    window.onWillClose = [self] {
        if (self) self->textEditing().end(true, false);
    };
    window.onLongHidden = [self] {
        // Asks the canvas to release its renders after the window has been hidden for long.
        if (self) self->canvas()->releaseRenders();
    };
    wireCanvas();
}

void EditorWindowBuilder::wireCanvas() {
    const QPointer self(&m_session);
    // Taken as a reference of its own so that the callbacks below can use it without capturing
    // this builder.
    Analytics& analytics = m_shared.analytics;
    CanvasView& canvas = *m_session.canvas();
    canvas.onEditText = [self](const TextAnnotation& text, bool isNew) {
        if (self) self->textEditing().begin(text, isNew);
    };
    canvas.onSample = [self](QPointF point) {
        // The transfer object is optional: without it neither sampling nor Escape does anything.
        if (self && self->outside.transfer) self->outside.transfer->sampling().sampleColour(point);
    };
    canvas.onMeasure = [self] {
        if (self) self->refresh().selectionLabel();
    };
    canvas.onCrop = [self] {
        // Fitting follows a crop that took effect; when applyCrop returns false the zoom is left
        // alone.
        if (self && CanvasCommands::applyCrop(*self->canvas())) self->zoomToFit();
    };
    // Sets the first state of the inspector and toolbar. The session's toolbar pointer is
    // dereferenced unchecked, which is why it must be stored before wiring.
    m_session.refresh().inspector();
    m_session.toolbar()->validateVisibleItems();
    canvas.onEscape = [self] {
        if (self && self->outside.transfer) self->outside.transfer->escapeEditor();
    };
    canvas.onFinishTextEditing = [self] {
        if (self) self->textEditing().end(true, true);
    };
    canvas.onWillReplaceDocument = [self] {
        // Runs before the swap, so the edit ends while its own document is still the canvas's.
        if (self) self->textEditing().end(false, true);
    };
    canvas.onDidReplaceDocument = [self, &analytics] {
        if (!self) return;
        // Hides a copy failure that belonged to the image just replaced; the new document, if
        // there is one, is then counted.
        if (self->outside.errors) self->outside.errors->hideCopyFailure();
        if (const auto& document = self->canvas()->document()) analytics.trackNewDocument(document);
    };
    canvas.onToolChange = [self, &analytics](CanvasTool tool) {
        if (self) trackToolChange(*self, analytics, tool);
    };
    canvas.onChange = [self] {
        if (!self) return;
        self->refreshEditor();
    };
    canvas.onInput = [self] {
        // Called for every input, but recordFirstInput returns at once when no start is waiting.
        if (self) recordFirstInput(*self);
    };
    wireTextEditing();
}

void EditorWindowBuilder::wireTextEditing() {
    const QPointer self(&m_session);
    InlineTextEditing& textEditing = m_session.textEditing();
    textEditing.onRefresh = [self] {
        if (self) self->refreshEditor();
    };
    // Text editing asks this before it starts. A busy session or an attached sheet says no, and so
    // does a session that no longer exists.
    textEditing.mayBegin = [self] {
        return self && self->idle() && !(self->editor() && self->editor()->hasAttachedSheet());
    };
    textEditing.onDropped = [self](const QString& message) {
        // After the refreshes of the press or key that ended the edit, which
        // write the image's size there.
        QMetaObject::invokeMethod(
            self,
            [self, message] {
                // Shown as a message, so it also gets onto a held line, where show turns away
                // readouts alone.
                if (self) self->statusLine().show({message, EditorStatusLine::Kind::message});
            },
            Qt::QueuedConnection);
    };
}
