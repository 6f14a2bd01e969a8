#include "app/AppDelegate.h"

#include "analytics/Analytics.h"
#include "app/FileReveal.h"
#include "app/FixtureWindow.h"
#include "canvas/CanvasNavigation.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "capture/AreaSelectionSession.h"
#include "capture/ClipboardWriter.h"
#include "capture/Metrics.h"
#include "document/ArrowColour.h"
#include "document/CaptureDocument.h"
#include "document/CaptureGeometry.h"
#include "editor/EditorChrome.h"
#include "editor/EditorSections.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorWindow.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/Pasteboard.h"
#include "platform/X11CaptureProvider.h"
#include "workflow/CaptureFeedbackPreview.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

// Interface sizes are device-independent pixels, whatever the screen's dots
// per inch.
QFont monospacedFont(int size) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    font.setWeight(QFont::Normal);
    return font;
}

template <size_t N>
void addSizeItems(QComboBox& popup, const std::array<double, N>& sizes) {
    for (const double size : sizes)
        popup.addItem(QStringLiteral("%1 px").arg(qint64(size)));
}

// Brings a window of ours to the front and gives it the keyboard.
void bringForward(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

AppDelegate::Services AppDelegate::Services::system() {
    return {std::make_unique<X11CaptureProvider>(), DefaultsStore::standard(), true, &Analytics::shared()};
}

AppDelegate::AppDelegate(Services services)
    : m_provider(std::move(services.provider)), m_analytics(*services.analytics), m_engine(*m_provider),
      m_canvas(new CanvasView), m_preferences(services.defaults),
      m_shortcutManager(services.defaults, services.registerGlobally), m_targetResolver(*m_provider),
      m_pasteRehearsal(services.pasteRehearsal) {
    // The canvas, its scroll view, the banner, the clipboard path and the
    // status line come first, then the gate, the settings and hot keys, the
    // resolver and the two feedback controllers (members, in declaration
    // order), and last the remaining labels and the counter field.
    m_controls.scroll = new CanvasScrollView(m_canvas);
    m_textEditing = std::make_unique<InlineTextEditing>(m_canvas);
    m_controls.copyFailureBanner = new QWidget;
    m_controls.copyFailureLabel = new QLabel(m_controls.copyFailureBanner);
    m_controls.copyFailureLabel->setWordWrap(true);
    writeClipboardPNG = [](const QByteArray& png) {
        ClipboardWriter::copyImage(png, ClipboardWriter::generalPasteboard());
    };
    m_controls.status = new QLabel(QStringLiteral("Ready. Capture a screen or open the test image."));
    m_controls.status->setTextFormat(Qt::PlainText);
    // The status line takes the room the zoom buttons leave and shows the
    // whole of a long message on more lines.
    m_controls.status->setWordWrap(true);
    QSizePolicy statusPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusPolicy.setHeightForWidth(true);
    m_controls.status->setSizePolicy(statusPolicy);
    m_controls.measurementLabel = new QLabel(QStringLiteral("No selection"));
    m_controls.shapeOpacityLabel = new QLabel(QStringLiteral("Opacity"));
    m_controls.counterNumberLabel = new QLabel(QStringLiteral("Next"));
    m_controls.counterNumberField = new QLineEdit(QStringLiteral("1"));
    captureID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    revealFile = &FileReveal::reveal;
    installActions();
    installCaptureWorkflow();
    installEditorCommands();
    installExportCommands();
    installImportCommands();
    installSamplingCommands();
    updates.make = [this] {
        // A plain notice the user dismisses, not an error: one window, brought
        // forward again by a later check.
        auto show = [this, notice = QPointer<QMessageBox>()](const QString& message) mutable {
            m_controls.status->setText(message);
            if (!notice) {
                notice = new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"), message,
                                         QMessageBox::Ok, m_editor);
                notice->setObjectName(QStringLiteral("updateNotice"));
                notice->setAttribute(Qt::WA_DeleteOnClose);
            }
            bringForward(*notice);
        };
        return std::make_unique<UpdateController>(*this, std::make_unique<NullUpdater>(std::move(show)));
    };
}

AppDelegate::~AppDelegate() {
    // The windows going below move the focus; nothing is validated any more.
    disconnect(qApp, nullptr, this, nullptr);
    operations.onChange = nullptr;
    feedbackPreview.reset();
    m_textEditing.reset();
    delete m_editor;
    delete m_fixture;
    delete m_statusItem;
    // What no window took is still ours.
    delete m_menuBar;
    delete m_controls.scroll;
    delete m_controls.copyFailureBanner;
    delete m_controls.status;
    delete m_controls.measurementLabel;
    delete m_controls.shapeOpacityLabel;
    delete m_controls.counterNumberLabel;
    delete m_controls.counterNumberField;
}

void AppDelegate::setBenchmarkRunning(bool running) {
    m_benchmarkRunning = running;
    m_analytics.setSuppressed(running);
    if (m_statusMenu) {
        for (QAction* item : m_statusMenu->actions())
            if (item->objectName() == u"stopBenchmark") item->setVisible(running);
    }
    validateMenus();
}

void AppDelegate::perform(const QString& action, QObject* sender) {
    const auto found = actions.find(action);
    if (found != actions.end()) found->second(sender);
}

QPushButton* AppDelegate::makeButton(const QString& title, const QString& action) {
    auto* button = new QPushButton(title);
    button->setObjectName(action);
    connect(button, &QPushButton::clicked, this, [this, action, button] { perform(action, button); });
    return button;
}

void AppDelegate::buildEditorWindow() {
    delete m_editor;
    auto* window = new EditorWindow;
    m_editor = window;
    auto* content = new QWidget;
    window->setCentralWidget(content);
    if (m_menuBar) window->setMenuBar(m_menuBar);

    auto popup = [this](const QString& action, const QString& accessibleName) {
        auto* box = new QComboBox;
        box->setObjectName(action);
        box->setAccessibleName(accessibleName);
        connect(box, &QComboBox::activated, this, [this, action, box] { perform(action, box); });
        return box;
    };

    m_controls.backendPopup = popup(QStringLiteral("changeBackend"), {});
    for (const CaptureEngine::Backend backend : CaptureEngine::Backend::allCases())
        m_controls.backendPopup->addItem(backend.title());
    m_controls.backendPopup->setCurrentText(m_engine.backend().title());
    m_controls.backendPopup->setParent(window);
    m_controls.backendPopup->hide();

    m_controls.toolPicker = new QTabBar(window);
    for (const char* label : {"Select", "Arrow", "Crop", "Text", "Highlight", "Freehand", "Counter", "Spotlight",
                              "Rectangle", "Oval", "Line", "Colour"})
        m_controls.toolPicker->addTab(QString::fromLatin1(label));
    m_controls.toolPicker->setCurrentIndex(0);
    connect(m_controls.toolPicker, &QTabBar::tabBarClicked, this,
            [this] { perform(QStringLiteral("changeTool"), m_controls.toolPicker); });
    m_controls.toolPicker->hide();

    m_controls.cropButton = makeButton(QStringLiteral("Apply Crop ↵"), QStringLiteral("crop"));
    m_controls.undoButton = makeButton(QStringLiteral("Undo"), QStringLiteral("undoEdit"));
    m_controls.redoButton = makeButton(QStringLiteral("Redo"), QStringLiteral("redoEdit"));
    m_controls.undoButton->setParent(window);
    m_controls.redoButton->setParent(window);
    m_controls.undoButton->hide();
    m_controls.redoButton->hide();
    m_controls.resetCropButton = makeButton(QStringLiteral("Reset Crop"), QStringLiteral("resetCrop"));
    m_controls.zoomSelectionButton = makeButton(QStringLiteral("Zoom Selection"), QStringLiteral("zoomSelection"));
    m_controls.zoomSelectionButton->setEnabled(false);

    m_controls.measurementUnits = popup(QStringLiteral("changeMeasurementUnits"), QStringLiteral("Measurement units"));
    m_controls.measurementUnits->addItems({QStringLiteral("px"), QStringLiteral("pt")});
    m_controls.measurementLabel->setFont(monospacedFont(11));

    m_controls.colourPicker = popup(QStringLiteral("changeArrowColour"), QStringLiteral("Annotation colour"));
    for (const ArrowColour colour : ArrowColour::allCases())
        m_controls.colourPicker->addItem(colour.rawValue());
    m_controls.widthPicker = popup(QStringLiteral("changeArrowWidth"), QStringLiteral("Stroke thickness"));
    addSizeItems(*m_controls.widthPicker, arrowWidths);
    m_controls.widthPicker->setCurrentIndex(1);
    m_controls.deleteArrowButton = makeButton(QStringLiteral("Delete"), QStringLiteral("deleteArrow"));
    m_controls.textSizePicker = popup(QStringLiteral("changeTextSize"), QStringLiteral("Text size"));
    addSizeItems(*m_controls.textSizePicker, textSizes);
    m_controls.textSizePicker->setCurrentIndex(2);
    m_controls.editTextButton = makeButton(QStringLiteral("Edit Text"), QStringLiteral("editSelectedText"));
    m_controls.editTextButton->setToolTip(
        QStringLiteral("Type directly on the image. Escape returns to Select. Edges resize the box; four corners "
                       "scale text."));

    const EditorChrome::Actions chromeActions{
        [this](const QString& title, const QString& action) { return makeButton(title, action); },
        [this](const QString& action, QObject* sender) { perform(action, sender); }};
    EditorSections::buildCounter(m_controls, chromeActions);
    EditorSections::buildShape(m_controls, chromeActions);
    connectCounterNumberField();

    m_controls.status->setFont(monospacedFont(11));
    QPalette palette = m_controls.status->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    m_controls.status->setPalette(palette);

    auto* captureMenu = new QMenu(window);
    for (const CaptureAction action :
         {CaptureAction::area, CaptureAction::window, CaptureAction::full, CaptureAction::smart})
        if (QAction* item = captureItem(action)) captureMenu->addAction(item);
    m_toolbar = new EditorToolbar(
        captureMenu, [this](const QString& action) { perform(action); }, window);
    m_toolbar->validate = [this](const QString& identifier) { return toolbarItemEnabled(identifier); };
    EditorChrome::build(*window, content, m_controls, m_toolbar, chromeActions);

    window->onResize = [self = QPointer(this)] {
        if (self) self->windowDidResize();
    };
    window->onResignKey = [self = QPointer(this)] {
        if (!self) return;
        self->m_controls.scroll->clearPinchAnchor();
        self->m_textEditing->end(true, false);
        if (self->m_canvas->isDragging()) self->m_canvas->cancelInteraction();
    };
    window->onWillClose = [self = QPointer(this)] {
        if (self) self->m_textEditing->end(true, false);
    };
    window->onLongHidden = [self = QPointer(this)] {
        if (self) self->m_canvas->releaseRenders();
    };
    installCanvasCallbacks();
}

void AppDelegate::installCanvasCallbacks() {
    const QPointer self(this);
    CanvasView& canvas = *m_canvas;
    canvas.onEditText = [self](const TextAnnotation& text, bool isNew) {
        if (self) self->m_textEditing->begin(text, isNew);
    };
    canvas.onSample = [self](QPointF point) {
        if (self && self->editorHooks.sampleColour) self->editorHooks.sampleColour(point);
    };
    canvas.onMeasure = [self] {
        if (self && self->editorHooks.refreshSelectionLabel) self->editorHooks.refreshSelectionLabel();
    };
    canvas.onCrop = [self] {
        if (self && self->m_canvas->applyCrop()) self->zoomToFit();
    };
    if (editorHooks.refreshInspector) editorHooks.refreshInspector();
    m_toolbar->validateVisibleItems();
    canvas.onEscape = [self] {
        if (self && self->editorHooks.escapeEditor) self->editorHooks.escapeEditor();
    };
    canvas.onFinishTextEditing = [self] {
        if (self) self->m_textEditing->end(true, true);
    };
    canvas.onWillReplaceDocument = [self] {
        if (self) self->m_textEditing->end(false, true);
    };
    canvas.onDidReplaceDocument = [self] {
        if (!self) return;
        if (self->editorHooks.hideCopyFailure) self->editorHooks.hideCopyFailure();
        if (const auto& document = self->m_canvas->document()) self->m_analytics.trackNewDocument(document);
    };
    canvas.onToolChange = [self](CanvasTool tool) {
        if (self) self->trackToolChange(tool);
    };
    canvas.onChange = [self] {
        if (!self) return;
        self->refreshEditor();
    };
    canvas.onInput = [self] {
        if (self) self->recordFirstInput();
    };
    m_textEditing->onRefresh = [self] {
        if (self) self->refreshEditor();
    };
    m_textEditing->mayBegin = [self] {
        return self && !self->isBusy() && !self->m_benchmarkRunning &&
               !(self->m_editor && self->m_editor->hasAttachedSheet());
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

void AppDelegate::trackToolChange(CanvasTool tool) {
    if (m_benchmarkRunning) return;
    const auto& document = m_canvas->document();
    if (document && document->analyticsSource == u"fixture") return;
    m_analytics.track(AnalyticsEvent::tool, {{AnalyticsField::tool, tool.analyticsName()}});
}

void AppDelegate::recordFirstInput() {
    if (!lastStart) return;
    Metrics::shared().record(QStringLiteral("first_user_input"),
                             {{QStringLiteral("capture_id"), captureID},
                              {QStringLiteral("ms_since_request"), Metrics::elapsedMilliseconds(*lastStart)}});
    lastStart.reset();
}

bool AppDelegate::toolbarItemEnabled(const QString& identifier) const {
    const bool idle = !isBusy() && !m_benchmarkRunning;
    if (identifier == u"copy" || identifier == u"save") return m_canvas->document() && !m_canvas->isDragging() && idle;
    if (identifier == u"undo") return m_controls.undoButton && m_controls.undoButton->isEnabled();
    if (identifier == u"redo") return m_controls.redoButton && m_controls.redoButton->isEnabled();
    if (identifier == u"open" || identifier == u"capture") return idle;
    return true;
}

void AppDelegate::showEditorWindow() {
    if (areaSelection || !m_editor) return;
    if (!m_editor->isVisible()) {
        const auto& document = m_canvas->document();
        if (!document)
            m_analytics.track(AnalyticsEvent::editor);
        else if (document->analyticsSource != u"fixture")
            m_analytics.track(AnalyticsEvent::editor, documentSummary(*document));
    }
    m_feedback.close();
    bringForward(*m_editor);
    m_canvas->setFocus(Qt::OtherFocusReason);
    if (needsFitOnOpen) {
        needsFitOnOpen = false;
        zoomToFit();
    } else {
        refreshEditor();
    }
}

void AppDelegate::windowDidResize() {
    m_controls.scroll->clearPinchAnchor();
    refreshEditor();
}

void AppDelegate::refreshEditor() {
    if (editorHooks.refreshEditor) editorHooks.refreshEditor();
    validateMenus();
}

void AppDelegate::zoomToFit() {
    const auto& document = m_canvas->document();
    if (!document || m_canvas->isDragging()) return;
    m_controls.scroll->clearPinchAnchor();
    // The scroll view takes its final size first, also in a window not yet
    // shown.
    if (m_editor && m_editor->layout()) m_editor->layout()->activate();
    // The image with the canvas's 24-point margin on every side inside the
    // viewport, never above its size on screen.
    const QSizeF image = document->pixelSize();
    const QSize viewport = m_controls.scroll->viewport()->size();
    m_canvas->setZoom(CaptureGeometry::fitZoom(image.width(), image.height(), document->sourceScale(), viewport.width(),
                                               viewport.height()));
    m_controls.scroll->layoutCanvas();
    refreshEditor();
    m_controls.scroll->horizontalScrollBar()->setValue(0);
    m_controls.scroll->verticalScrollBar()->setValue(0);
}

void AppDelegate::openInEditor(const QImage& image, const QString& analyticsSource) {
    auto document = std::make_shared<CaptureDocument>(image);
    document->analyticsSource = analyticsSource;
    lastStart.reset();
    needsFitOnOpen = true;
    m_canvas->setDocument(std::move(document));
    showEditorWindow();
}

void AppDelegate::performCaptureAction(CaptureAction action) {
    if (m_editor && m_editor->hasAttachedSheet()) return;
    switch (action.baseAction()) {
    case CaptureAction::editor:
        showEditorWindow();
        return;
    case CaptureAction::smart:
        if (startSmartCapture) startSmartCapture();
        return;
    case CaptureAction::full:
        if (capture) capture(CaptureMode::full, action);
        return;
    case CaptureAction::area:
        if (capture) capture(CaptureMode::area, action);
        return;
    default:
        if (capture) capture(CaptureMode::window, action);
        return;
    }
}

void AppDelegate::showSettings() {
    if (isBusy() || m_benchmarkRunning) return;
    if (!m_settingsController) {
        m_settingsController = std::make_unique<SettingsController>(m_preferences, m_shortcutManager, m_analytics);
        shareWindowShortcuts(*m_settingsController);
    }
    const QPointer self(this);
    m_settingsController->onExperimentalChange = [self] {
        if (self) self->applySmartCaptureSetting();
    };
    m_settingsController->onPreviewFeedback = [self] {
        if (self)
            self->m_captureFeedback.acknowledge(CaptureAcknowledgement::copied, self->m_preferences.notchFeedback());
    };
    m_settingsController->onReport = [self] {
        if (self) self->reportProblem();
    };
    m_analytics.track(AnalyticsEvent::settings);
    m_settingsController->refreshLoginStatus();
    bringForward(*m_settingsController);
}

void AppDelegate::applySmartCaptureSetting() {
    const bool on = m_preferences.experimentalSmartCapture();
    // One item serves the main menu, the tray menu and the toolbar's menu.
    if (QAction* item = captureItem(CaptureAction::smart)) item->setVisible(on);
    QSet<CaptureAction> enabled(CaptureAction::allCases().begin(), CaptureAction::allCases().end());
    if (!on) enabled.remove(CaptureAction::smart);
    m_shortcutManager.setEnabledActions(enabled);
}
