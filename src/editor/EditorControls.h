#pragma once

#include <QList>
#include <QPointer>

#include <array>
#include <utility>

class CanvasScrollView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QWidget;
class ToolRailButton;

// The editor's controls, which the window builder makes, the chrome places
// and the editor's refresh and commands read and set.
struct EditorControls {
    // The number tables of the inspector's pop-ups.
    static constexpr std::array<double, 6> textSizes{16, 24, 32, 48, 64, 96};
    static constexpr std::array<double, 7> counterSizes{24, 32, 48, 64, 96, 128, 192};
    static constexpr std::array<double, 4> arrowWidths{2, 5, 8, 12};
    static constexpr std::array<double, 5> spotlightRadii{0, 8, 12, 24, 48};
    static constexpr std::array<int, 5> dimmingPercents{25, 50, 65, 80, 90};
    static constexpr std::array<int, 4> opacityPercents{25, 50, 75, 100};

    // Made with the application's controller and kept for the whole run.
    QPointer<CanvasScrollView> scroll;
    QPointer<QWidget> copyFailureBanner;
    QPointer<QLabel> copyFailureLabel;
    QPointer<QLabel> status;
    // Beside the status line while a paste waits for another program;
    // Escape clicks it.
    QPointer<QPushButton> cancelWaitButton;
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

    // The counter and shape sections' own controls.
    QPointer<QComboBox> counterSizePicker;
    QPointer<QCheckBox> shapeFillButton;
    QPointer<QComboBox> shapeOpacityPicker;
    QPointer<QWidget> spotlightControls;
    QPointer<QCheckBox> spotlightBorderButton;
    QPointer<QComboBox> spotlightRadiusPicker;

    // Filled by the chrome: the rail's buttons in tool order, and the
    // labelled inspector rows (row, control) whose visibility follows the tool.
    QList<ToolRailButton*> toolButtons;
    QList<std::pair<QWidget*, QWidget*>> inspectorRows;
};
