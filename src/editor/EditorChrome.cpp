#include "editor/EditorChrome.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasTool.h"
#include "editor/EditorControls.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorWindow.h"
#include "editor/InspectorStack.h"
#include "editor/ToolRailButton.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr int rowWidth = 204;
constexpr int inspectorWidth = 240;

struct RailTool {
    CanvasTool tool;
    const char* symbol;
    const char* title;
};

const std::array<RailTool, 12> railTools{{
    {CanvasTool::select, "cursorarrow", "Select"},
    {CanvasTool::arrow, "arrow.up.right", "Arrow"},
    {CanvasTool::crop, "crop", "Crop"},
    {CanvasTool::text, "textformat", "Text"},
    {CanvasTool::highlight, "highlighter", "Highlight"},
    {CanvasTool::freehand, "pencil.tip", "Freehand"},
    {CanvasTool::counter, "number.circle", "Counter"},
    {CanvasTool::spotlight, "light.beacon.max", "Spotlight"},
    {CanvasTool::rectangle, "rectangle", "Rectangle"},
    {CanvasTool::oval, "oval", "Oval"},
    {CanvasTool::line, "line.diagonal", "Line"},
    {CanvasTool::sample, "eyedropper", "Colour picker"},
}};

// The tool rail's plate: a rounded, slightly translucent card over the canvas
// area, the desktop's stand-in for a glass material.
class RailPlate : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // On a dark window a shade lighter hardly shows: a dark plate is lifted
        // further, and edged in a light tone rather than a dark one.
        const QColor window = palette().color(QPalette::Window);
        const bool dark = window.lightness() < 128;
        QColor fill = window.lighter(dark ? 130 : 104);
        fill.setAlphaF(0.92f);
        QColor edge = palette().color(dark ? QPalette::Light : QPalette::Mid);
        edge.setAlphaF(0.5f);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// The inspector's scroll column, on the sidebar's background: a shade apart
// from the canvas area, taken from the palette at every paint.
class InspectorColumn : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(viewport()).fillRect(viewport()->rect(), palette().color(QPalette::Window).darker(104));
    }
};

// A one-pixel rule in the palette's mid tone.
class Rule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), palette().color(QPalette::Mid)); }
};

// Secondary text names the palette role, not its colour now, so it follows
// a change of appearance.
void makeSecondary(QLabel& label) { label.setForegroundRole(QPalette::PlaceholderText); }

QLabel* titleLabel(const QString& text, int size) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(size);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QWidget* makeToolRail(EditorControls& controls, const EditorChrome::Actions& actions) {
    controls.toolButtons.clear();
    auto* rail = new RailPlate;
    rail->setAccessibleName(QStringLiteral("Annotation tools"));
    auto* stack = new QVBoxLayout(rail);
    stack->setSpacing(3);
    stack->setContentsMargins(6, 8, 6, 8);
    for (const RailTool& row : railTools) {
        auto* button = new ToolRailButton(QString::fromLatin1(row.symbol), QString::fromUtf8(row.title));
        button->setProperty("tag", row.tool.rawValue());
        button->setChecked(row.tool == CanvasTool::select);
        Command(Command::changeToolFromRail).mark(*button);
        QObject::connect(button, &QToolButton::clicked, button,
                         [perform = actions.perform, button] { perform(Command::changeToolFromRail, button); });
        stack->addWidget(button, 0, Qt::AlignHCenter);
        controls.toolButtons.append(button);
    }
    rail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return rail;
}

InspectorStack* makeInspector(EditorControls& controls) {
    auto* stack = new InspectorStack;
    stack->addRow(titleLabel(QStringLiteral("Annotation"), 17));
    controls.inspectorRows = {
        {EditorChrome::addInspectorRow(QStringLiteral("Colour"), controls.colourPicker, *stack), controls.colourPicker},
        {EditorChrome::addInspectorRow(QStringLiteral("Stroke"), controls.widthPicker, *stack), controls.widthPicker},
        {EditorChrome::addInspectorRow(QStringLiteral("Text size"), controls.textSizePicker, *stack),
         controls.textSizePicker},
    };
    stack->addRow(controls.editTextButton);
    stack->addRow(controls.counterControls);
    stack->addRow(controls.shapeControls);

    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setFixedWidth(rowWidth);
    stack->addRow(separator);

    // The units pop-up sits beside the section's title, so the read-out
    // under it has the row's whole width, and more lines when it needs them.
    auto* selectionTitle = new QWidget;
    auto* titleRow = new QHBoxLayout(selectionTitle);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(titleLabel(QStringLiteral("Selection"), 13));
    titleRow->addStretch(1);
    titleRow->addWidget(controls.measurementUnits);
    selectionTitle->setFixedWidth(rowWidth);
    stack->addRow(selectionTitle);
    controls.measurementLabel->setWordWrap(true);
    controls.measurementLabel->setFixedWidth(rowWidth);
    stack->addRow(controls.measurementLabel);
    for (QWidget* button :
         {static_cast<QWidget*>(controls.zoomSelectionButton), static_cast<QWidget*>(controls.cropButton),
          static_cast<QWidget*>(controls.resetCropButton), static_cast<QWidget*>(controls.deleteArrowButton)})
        stack->addRow(button);

    auto* help = new QLabel(QStringLiteral("Choose a tool to annotate. Select an annotation to adjust it.\n\n"
                                           "Escape returns to Select; press again to copy and hide the editor when "
                                           "enabled in Settings."));
    help->setWordWrap(true);
    help->setFixedWidth(rowWidth);
    QFont font = help->font();
    font.setPixelSize(11);
    help->setFont(font);
    makeSecondary(*help);
    stack->addRow(help);
    return stack;
}

QWidget* makeInspectorColumn(InspectorStack* stack) {
    auto* scroll = new InspectorColumn;
    scroll->setObjectName(QStringLiteral("inspector"));
    // A click on one of its buttons, which Tab reaches but a click does not
    // focus, would otherwise give the column the keyboard, and the canvas
    // would lose its tool letters, Delete, nudges and Return.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setWidget(stack);
    scroll->setFixedWidth(inspectorWidth);
    scroll->viewport()->setAutoFillBackground(false);
    stack->setAutoFillBackground(false);
    return scroll;
}

QWidget* makeZoomButtons(const EditorChrome::Actions& actions) {
    auto* buttons = new QWidget;
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(actions.makeButton(QStringLiteral("\u2212"), Command::zoomOut), 1);
    row->addWidget(actions.makeButton(QStringLiteral("Fit"), Command::fit), 1);
    row->addWidget(actions.makeButton(QStringLiteral("+"), Command::zoomIn), 1);
    buttons->setFixedWidth(138);
    return buttons;
}

} // namespace

namespace EditorChrome {

QWidget* addInspectorRow(const QString& title, QWidget* control, InspectorStack& stack) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(title);
    makeSecondary(*label);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(control);
    row->setFixedWidth(rowWidth);
    stack.addRow(row);
    return row;
}

void build(EditorWindow& window, QWidget* content, EditorControls& controls, EditorToolbar* toolbar,
           const Actions& actions) {
    window.setUnifiedTitleAndToolBarOnMac(true);
    window.addToolBar(Qt::TopToolBarArea, toolbar);

    QWidget* rail = makeToolRail(controls, actions);
    InspectorStack* inspector = makeInspector(controls);
    QWidget* inspectorColumn = makeInspectorColumn(inspector);
    QWidget* zoomButtons = makeZoomButtons(actions);

    auto* separator = new Rule;
    separator->setFixedWidth(1);

    // Canvas area: the rail 12 points from the top and 10 from the left,
    // the canvas 8 from the top and 10 right of the rail, the banner under
    // the canvas and the bottom strip 8 points under that.
    auto* canvasArea = new QWidget;
    auto* areaLayout = new QVBoxLayout(canvasArea);
    areaLayout->setContentsMargins(0, 8, 0, 8);
    areaLayout->setSpacing(8);
    auto* canvasRow = new QHBoxLayout;
    canvasRow->setContentsMargins(10, 0, 0, 0);
    canvasRow->setSpacing(10);
    auto* railColumn = new QVBoxLayout;
    railColumn->setContentsMargins(0, 4, 0, 4);
    railColumn->addWidget(rail);
    railColumn->addStretch(1);
    canvasRow->addLayout(railColumn);
    auto* canvasColumn = new QVBoxLayout;
    canvasColumn->setSpacing(0);
    canvasColumn->addWidget(controls.scroll, 1);
    canvasColumn->addWidget(controls.copyFailureBanner);
    canvasRow->addLayout(canvasColumn, 1);
    areaLayout->addLayout(canvasRow, 1);

    auto* bottomStrip = new QHBoxLayout;
    bottomStrip->setContentsMargins(16, 0, 12, 0);
    bottomStrip->setSpacing(12);
    bottomStrip->addWidget(controls.status, 1);
    if (controls.cancelWaitButton) bottomStrip->addWidget(controls.cancelWaitButton, 0, Qt::AlignVCenter);
    bottomStrip->addWidget(zoomButtons, 0, Qt::AlignVCenter);
    areaLayout->addLayout(bottomStrip);

    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(canvasArea, 1);
    layout->addWidget(separator);
    layout->addWidget(inspectorColumn);
}

} // namespace EditorChrome
