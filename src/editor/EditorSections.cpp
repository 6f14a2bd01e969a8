/*
 * Builds two blocks of inspector controls and leaves pointers to them in EditorControls. Each
 * builder first puts a fresh container in its slot, then fills it from top to bottom with rows of
 * controls. What the user does leaves through Actions: a check box calls perform itself, while
 * pop-ups and buttons are made by the makePopup and makeButton callbacks. The counter field and
 * the labels must exist before the builders run.
 */
#include "editor/EditorSections.h"

#include "editor/Command.h"
#include "editor/EditorControls.h"
#include "editor/EditorInspector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Listens to clicked rather than toggled, so setChecked from code updates the box without running
// the command. perform is copied into the connection, so actions need not outlive this call, and
// the connection ends with the box.
QCheckBox* checkBox(const QString& title, Command command, const EditorChrome::Actions& actions) {
    auto* box = new QCheckBox(title);
    box->setObjectName(command.rawValue());
    command.mark(*box);
    QObject::connect(box, &QCheckBox::clicked, box,
                     [perform = actions.perform, command, box] { perform(command, box); });
    return box;
}

// The layout makes the new row the parent of each view, so the views are destroyed with it. The
// closing stretch takes the spare width and keeps the views packed at the leading edge.
QWidget* row(std::initializer_list<QWidget*> views) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (QWidget* view : views)
        layout->addWidget(view);
    layout->addStretch();
    return row;
}

// The container has no parent until it is placed in a window. The slot is a QPointer, so it reads
// null once the container is destroyed.
QVBoxLayout* section(QPointer<QWidget>& slot) {
    slot = new QWidget;
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->setAlignment(Qt::AlignLeading);
    return layout;
}

} // namespace

namespace EditorSections {

void buildCounter(EditorControls& controls, const EditorChrome::Actions& actions) {
    QVBoxLayout* layout = section(controls.counterControls);
    QLineEdit& field = *controls.counterNumberField;
    field.setAccessibleName(QStringLiteral("Counter number"));
    field.setToolTip(QStringLiteral(
        "Numbers 1–999. Return or click away to apply. Editing an existing counter does not renumber others."));
    field.setFixedWidth(50);
    layout->addWidget(row({controls.counterNumberLabel, &field}));

    controls.counterSizePicker = actions.makePopup(Command::changeCounterSize, QStringLiteral("Counter diameter"));
    // Items follow the order of counterSizes, so an item's index is also the index of its size.
    for (const double size : EditorControls::counterSizes)
        controls.counterSizePicker->addItem(EditorInspector::pixelTitle(size));
    layout->addWidget(row({new QLabel(QStringLiteral("Size")), controls.counterSizePicker}));

    QPushButton* restart = actions.makeButton(QStringLiteral("Restart at 1"), Command::restartCounters);
    restart->setToolTip(QStringLiteral("Start the next counter at 1. Existing counters are unchanged."));
    layout->addWidget(restart);
}

void buildShape(EditorControls& controls, const EditorChrome::Actions& actions) {
    QVBoxLayout* layout = section(controls.shapeControls);
    controls.shapeFillButton = checkBox(QStringLiteral("Fill"), Command::changeShapeFill, actions);
    controls.shapeFillButton->setToolTip(QStringLiteral("Fill the rectangle or oval with its selected colour."));
    layout->addWidget(controls.shapeFillButton);

    controls.shapeOpacityPicker =
        actions.makePopup(Command::changeShapeOpacity, QStringLiteral("Shape opacity or spotlight dimming"));
    layout->addWidget(row({controls.shapeOpacityLabel, controls.shapeOpacityPicker}));

    controls.spotlightBorderButton = checkBox(QStringLiteral("Border"), Command::changeSpotlightBorder, actions);
    controls.spotlightRadiusPicker =
        actions.makePopup(Command::changeSpotlightRadius, QStringLiteral("Spotlight corner radius"));
    for (const double radius : EditorControls::spotlightRadii)
        controls.spotlightRadiusPicker->addItem(EditorInspector::pixelTitle(radius));
    // Kept as one widget, so the border and radius controls can be shown or hidden together.
    controls.spotlightControls =
        row({controls.spotlightBorderButton, new QLabel(QStringLiteral("Radius")), controls.spotlightRadiusPicker});
    layout->addWidget(controls.spotlightControls);
}

} // namespace EditorSections
