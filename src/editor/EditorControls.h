#pragma once

#include <QList>
#include <QPointer>

#include <utility>

class CanvasScrollView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QWidget;
class ElidedLabel;
class ToolRailButton;

// The editor's controls, which the window builder makes, the chrome places
// and the editor's refresh and commands read and set.
struct EditorControls {
    // Made with the application's controller and kept for the whole run.
    QPointer<CanvasScrollView> scroll;
    QPointer<QWidget> copyFailureBanner;
    QPointer<QLabel> copyFailureLabel;
    QPointer<ElidedLabel> status;
    QPointer<QLabel> measurementLabel;
    QPointer<QLabel> shapeOpacityLabel;
    QPointer<QLabel> counterNumberLabel;
    QPointer<QLineEdit> counterNumberField;

    // Made with the editor window. The tool picker, the backend pop-up and
    // the Undo and Redo buttons are never placed: they hold state that the
    // rail, the menus and the toolbar show.
    QPointer<QComboBox> backendPopup;
    QPointer<QTabBar> toolPicker;
    QPointer<QPushButton> cropButton;
    QPointer<QPushButton> undoButton;
    QPointer<QPushButton> redoButton;
    QPointer<QPushButton> resetCropButton;
    QPointer<QPushButton> zoomSelectionButton;
    QPointer<QComboBox> measurementUnits;
    QPointer<QComboBox> colourPicker;
    QPointer<QComboBox> widthPicker;
    QPointer<QPushButton> deleteArrowButton;
    QPointer<QComboBox> textSizePicker;
    QPointer<QPushButton> editTextButton;
    QPointer<QWidget> counterControls;
    QPointer<QWidget> shapeControls;

    // Filled by the chrome: the rail's buttons in tool order, and the
    // labelled inspector rows (row, control) whose visibility follows the tool.
    QList<ToolRailButton*> toolButtons;
    QList<std::pair<QWidget*, QWidget*>> inspectorRows;
};
