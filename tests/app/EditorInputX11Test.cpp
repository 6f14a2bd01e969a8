// The editor driven as a user drives it: real key presses, clicks and wheel
// turns sent to the X server (XTest, through xdotool), never to one widget.
#include "DelegateFixture.h"

#include "OtherClipboardOwner.h"
#include "Programs.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "canvas/CanvasCommands.h"
#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "document/Arrow.h"
#include "document/CaptureDocument.h"
#include "document/CounterAnnotation.h"
#include "document/ShapeAnnotation.h"
#include "document/TextAnnotation.h"
#include "editor/EditorControls.h"
#include "editor/EditorToolbar.h"
#include "editor/EditorWindow.h"
#include "platform/X11CaptureProvider.h"
#include "settings/SettingsController.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

using TestSupport::xdotool;

// The X server's pixel under a point of widget.
QPoint rootPixel(const QWidget& widget, QPointF point) {
    return (QPointF(widget.mapToGlobal(point.toPoint())) * widget.devicePixelRatioF()).toPoint();
}

// Moves the pointer and waits until this application has seen it there.
void movePointer(const QWidget& widget, QPointF point) {
    const QPoint pixel = rootPixel(widget, point);
    ASSERT_TRUE(xdotool({"mousemove", QString::number(pixel.x()), QString::number(pixel.y())}));
    const QPoint global = widget.mapToGlobal(point.toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == global; }, TestSupport::stateDeadline));
}

void click(const QWidget& widget, QPointF point) {
    movePointer(widget, point);
    ASSERT_TRUE(xdotool({"click", "1"}));
}

void clickCentre(const QWidget& widget) { click(widget, QRectF(widget.rect()).center()); }

void key(const QString& keys) { ASSERT_TRUE(xdotool({"key", keys})); }

struct Editing : DelegateFixture {
    explicit Editing(std::unique_ptr<CaptureProvider> provider = {}) : DelegateFixture(false, std::move(provider)) {
        delegate->shell().buildMenus();
        delegate->session().buildEditorWindow();
        delegate->shell().connectHotKeyCallbacks();
        // Not grabbed on the display: the menus' shortcuts answer the keys.
        delegate->shortcutManager().start();
        delegate->preferences().setSaveFolder(saves.path());
    }

    // Shows the editor with the test image, with the keyboard on the canvas.
    void showEditor() {
        delegate->session().openTestImage();
        ASSERT_TRUE(QTest::qWaitForWindowActive(delegate->session().editor(), TestSupport::stateDeadline));
        ASSERT_TRUE(QTest::qWaitFor([this] { return canvas().hasFocus(); }, TestSupport::stateDeadline));
    }

    CanvasView& canvas() const { return *delegate->session().canvas(); }
    QWidget& toolbarButton(const QString& identifier) const {
        return *delegate->session().toolbar()->widgetForAction(delegate->session().toolbar()->item(identifier));
    }
    bool toolbarEnabled(const QString& identifier) const {
        return delegate->session().toolbar()->item(identifier)->isEnabled();
    }
    int eventsNamed(const QString& name) const { return int(events().count(name)); }
    int savedFiles() const { return int(QDir(saves.path()).entryList(QDir::Files).size()); }

    QTemporaryDir saves;
};

QByteArray png(QSize size) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    TestSupport::solidImage(size.width(), size.height()).save(&buffer, "PNG");
    return data;
}

struct GatedCommand {
    std::string name;
    // Runs the command as a user does; returns once it has ended.
    std::function<void(Editing&)> run;
};

class ToolbarAfterCommand : public testing::TestWithParam<GatedCommand> {};

// Each of these commands holds the operation gate while it works; once it
// ends the toolbar's items work again, without any other refresh.
TEST_P(ToolbarAfterCommand, IsEnabledAgainAndSaves) {
    Editing run(std::make_unique<X11CaptureProvider>());
    run.showEditor();
    GetParam().run(run);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.delegate->isBusy(); }, TestSupport::stateDeadline));
    for (const char* identifier : {"capture", "open", "copy", "save"})
        EXPECT_TRUE(run.toolbarEnabled(QString::fromLatin1(identifier))) << identifier;
    const int before = run.savedFiles();
    clickCentre(run.toolbarButton(QStringLiteral("save")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.savedFiles() == before + 1; }, TestSupport::stateDeadline))
        << "Save wrote nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, ToolbarAfterCommand,
    testing::Values(
        GatedCommand{"capture_with_ctrl_shift_5",
                     [](Editing& run) {
                         key(QStringLiteral("ctrl+shift+5"));
                         ASSERT_TRUE(QTest::qWaitFor([&] { return run.eventsNamed("capture:request_end") == 1; },
                                                     TestSupport::stateDeadline));
                     }},
        GatedCommand{"copy_from_the_toolbar",
                     [](Editing& run) {
                         clickCentre(run.toolbarButton(QStringLiteral("copy")));
                         ASSERT_TRUE(QTest::qWaitFor([&] { return run.eventsNamed("export:image_end") == 1; },
                                                     TestSupport::stateDeadline));
                     }},
        GatedCommand{"open_with_ctrl_o",
                     [](Editing& run) {
                         const QString path = run.saves.filePath(QStringLiteral("opened.png"));
                         ASSERT_TRUE(TestSupport::solidImage(90, 60).save(path));
                         run.delegate->session().hooks.willShowPanel = [path](QFileDialog* panel) {
                             panel->selectFile(path);
                             static_cast<QDialog*>(panel)->accept();
                         };
                         key(QStringLiteral("ctrl+o"));
                         ASSERT_TRUE(QTest::qWaitFor([&] { return run.eventsNamed("import:image_end") == 1; },
                                                     TestSupport::stateDeadline));
                         // The opened file is not among the saves.
                         QFile::remove(path);
                     }},
        GatedCommand{"paste_with_ctrl_v",
                     [](Editing& run) {
                         OtherClipboardOwner owner({{QStringLiteral("image/png"), png({70, 50})}});
                         ASSERT_TRUE(
                             QTest::qWaitForWindowActive(run.delegate->session().editor(), TestSupport::stateDeadline));
                         key(QStringLiteral("ctrl+v"));
                         ASSERT_TRUE(QTest::qWaitFor([&] { return run.eventsNamed("import:image_end") == 1; },
                                                     TestSupport::stateDeadline));
                     }}),
    TestSupport::RowName());

// Return that confirms a pop-up's choice is the pop-up's; only Return aimed
// at the canvas applies the crop. Qt hands that Return to the shortcuts once
// the pop-up has closed, with the keyboard on the pop-up's button.
TEST(ReturnInAPopup, ChoosesWithoutCropping) {
    Editing run;
    run.showEditor();
    CanvasView& canvas = run.canvas();
    key(QStringLiteral("c"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.tool() == CanvasTool::crop; }, TestSupport::stateDeadline));
    const QRectF image = canvas.imageRect();
    movePointer(canvas, image.topLeft() + QPointF(30, 30));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    movePointer(canvas, image.topLeft() + QPointF(120, 90));
    movePointer(canvas, image.topLeft() + QPointF(160, 110));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.selection().has_value() && !canvas.isDragging(); },
                                TestSupport::stateDeadline));

    const QRectF selected = *canvas.selection();
    const QRectF bounds = *CanvasCommands::selectionBounds(canvas);
    const QSizeF uncropped = canvas.document()->pixelSize();

    QComboBox& popup = *run.delegate->session().controls().measurementUnits;
    const int first = popup.currentIndex();
    const QString step = first + 1 < popup.count() ? QStringLiteral("Down") : QStringLiteral("Up");
    clickCentre(popup);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.view()->isVisible(); }, TestSupport::stateDeadline));
    key(step);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup.view()->isVisible() && popup.currentIndex() != first; },
                                TestSupport::stateDeadline));
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.document()->pixelSize(), uncropped) << "the pop-up's Return cropped";

    // Return on the pop-up while it is closed, then a key that shows it was
    // handled: the pop-up's choice moves on.
    popup.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.hasFocus(); }, TestSupport::stateDeadline));
    const int second = popup.currentIndex();
    key(QStringLiteral("Return"));
    key(second + 1 < popup.count() ? QStringLiteral("Down") : QStringLiteral("Up"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.currentIndex() != second; }, TestSupport::stateDeadline));
    EXPECT_EQ(canvas.document()->pixelSize(), uncropped) << "Return on the focused pop-up cropped";
    ASSERT_EQ(canvas.selection(), selected);

    // Return aimed at the canvas crops.
    canvas.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.hasFocus(); }, TestSupport::stateDeadline));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return canvas.document()->pixelSize() != uncropped; }, TestSupport::stateDeadline));
    EXPECT_EQ(canvas.document()->pixelSize(), bounds.size());
}

struct ButtonThenKey {
    std::string name;
    // The command of the editor's button clicked, as its object is named.
    QString button;
    // The key pressed after the click, and what it did to the canvas.
    QString key;
    std::function<bool(const CanvasView& canvas, const Arrow& selected)> done;
};

class KeyboardAfterAButton : public testing::TestWithParam<ButtonThenKey> {};

// A click on one of the inspector's buttons leaves the keyboard with the
// canvas: its tool letters, Delete and nudges work at once, without a click
// on the canvas first.
TEST_P(KeyboardAfterAButton, StaysWithTheCanvas) {
    const ButtonThenKey& row = GetParam();
    Editing run;
    run.showEditor();
    CanvasView& canvas = run.canvas();
    const Arrow arrow({40, 40}, {160, 120});
    ASSERT_TRUE(canvas.document()->addArrow(arrow));
    canvas.select<Arrow>(arrow);
    // Away from the fitting zoom, so that every zoom button changes it.
    canvas.setZoom(canvas.zoom() * 1.5);
    run.delegate->session().refreshEditor();
    auto* button = run.delegate->session().editor()->findChild<QPushButton*>(row.button);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled() && button->isVisible()) << row.button.toStdString();
    const double zoom = canvas.zoom();
    clickCentre(*button);
    if (row.button != u"deleteArrow") {
        ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.zoom() != zoom; }, TestSupport::stateDeadline))
            << "the click did not reach the button";
    } else {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return canvas.document()->annotations().isEmpty(); }, TestSupport::stateDeadline))
            << "the click did not reach the button";
    }
    key(row.key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return row.done(canvas, arrow); }, TestSupport::stateDeadline))
        << row.key.toStdString() << " did not reach the canvas";
    EXPECT_TRUE(canvas.hasFocus());
}

bool toolIs(const CanvasView& canvas, CanvasTool tool) { return canvas.tool() == tool; }

INSTANTIATE_TEST_SUITE_P(
    Buttons, KeyboardAfterAButton,
    testing::Values(
        ButtonThenKey{"zoom_selection_then_right_nudges", QStringLiteral("zoomSelection"), QStringLiteral("Right"),
                      [](const CanvasView& canvas, const Arrow& selected) {
                          const std::optional<Arrow> now = canvas.selected<Arrow>();
                          return now && now->start == selected.start + QPointF(1, 0);
                      }},
        ButtonThenKey{"zoom_out_then_a_tool_letter", QStringLiteral("zoomOut"), QStringLiteral("o"),
                      [](const CanvasView& canvas, const Arrow&) { return toolIs(canvas, CanvasTool::oval); }},
        ButtonThenKey{
            "fit_then_delete", QStringLiteral("fit"), QStringLiteral("Delete"),
            [](const CanvasView& canvas, const Arrow&) { return canvas.document()->annotations().isEmpty(); }},
        ButtonThenKey{"zoom_in_then_a_tool_letter", QStringLiteral("zoomIn"), QStringLiteral("r"),
                      [](const CanvasView& canvas, const Arrow&) { return toolIs(canvas, CanvasTool::rectangle); }},
        ButtonThenKey{"delete_then_a_tool_letter", QStringLiteral("deleteArrow"), QStringLiteral("l"),
                      [](const CanvasView& canvas, const Arrow&) { return toolIs(canvas, CanvasTool::line); }}),
    TestSupport::RowName());

struct UnitsChoice {
    std::string name;
    // The key that confirms the choice in the open pop-up.
    QString confirm;
    // The tool letter pressed after the choice, and its tool.
    QString key;
    CanvasTool tool;
};

class KeyboardAfterTheUnitsPopup : public testing::TestWithParam<UnitsChoice> {};

// The selection's units pop-up, once it has closed on a choice, hands the
// keyboard back to the canvas as the other inspector controls do.
TEST_P(KeyboardAfterTheUnitsPopup, GoesBackToTheCanvas) {
    const UnitsChoice& row = GetParam();
    Editing run;
    run.showEditor();
    CanvasView& canvas = run.canvas();
    QComboBox& popup = *run.delegate->session().controls().measurementUnits;
    ASSERT_TRUE(popup.isVisible());
    const int first = popup.currentIndex();
    const int other = first + 1 < popup.count() ? first + 1 : first - 1;
    clickCentre(popup);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.view()->isVisible(); }, TestSupport::stateDeadline));
    key(other > first ? QStringLiteral("Down") : QStringLiteral("Up"));
    key(row.confirm);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup.view()->isVisible() && popup.currentIndex() == other; },
                                TestSupport::stateDeadline))
        << "the choice did not reach the pop-up";
    key(row.key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return canvas.tool() == row.tool; }, TestSupport::stateDeadline))
        << row.key.toStdString() << " did not reach the canvas";
    EXPECT_TRUE(canvas.hasFocus());
}

INSTANTIATE_TEST_SUITE_P(Choices, KeyboardAfterTheUnitsPopup,
                         testing::Values(UnitsChoice{"return_then_a_tool_letter", QStringLiteral("Return"),
                                                     QStringLiteral("r"), CanvasTool::rectangle},
                                         UnitsChoice{"keypad_enter_then_a_tool_letter", QStringLiteral("KP_Enter"),
                                                     QStringLiteral("o"), CanvasTool::oval}),
                         TestSupport::RowName());

// A pop-up of the inspector and an annotation it applies to.
struct InspectorPopup {
    const char* name;
    QPointer<QComboBox> EditorControls::*popup;
    // Adds the annotation to the canvas's document and selects it.
    std::function<void(CanvasView&)> select;
    // A tool letter, pressed once the pop-up has closed, and its tool.
    QString letter;
    CanvasTool tool;
};

enum class Closing { choice, escape, clickOutside };

struct PopupClosing {
    std::string name;
    InspectorPopup popup;
    Closing closing;
};

class KeyboardAfterAnInspectorPopup : public testing::TestWithParam<PopupClosing> {};

// However an inspector pop-up's list closes, the keyboard goes back to the
// canvas: the next tool letter chooses its tool, and no item of the pop-up
// (o would choose Orange in the colour pop-up), so no annotation changes.
TEST_P(KeyboardAfterAnInspectorPopup, GoesBackToTheCanvas) {
    const PopupClosing& row = GetParam();
    Editing run;
    run.showEditor();
    EditorSession& session = run.delegate->session();
    CanvasView& canvas = run.canvas();
    row.popup.select(canvas);
    session.refreshEditor();
    QComboBox& popup = *(session.controls().*row.popup.popup);
    session.editor()->findChild<QScrollArea*>(QStringLiteral("inspector"))->ensureWidgetVisible(&popup);
    ASSERT_TRUE(popup.isVisible() && popup.isEnabled()) << row.popup.name;
    clickCentre(popup);
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup.view()->isVisible(); }, TestSupport::stateDeadline));
    const int first = popup.currentIndex();
    const QString chosen = popup.itemText(first + 1 < popup.count() ? first + 1 : first - 1);
    switch (row.closing) {
    case Closing::choice:
        key(first + 1 < popup.count() ? QStringLiteral("Down") : QStringLiteral("Up"));
        key(QStringLiteral("Return"));
        break;
    case Closing::escape:
        key(QStringLiteral("Escape"));
        break;
    case Closing::clickOutside:
        // On the status line, which takes neither the keyboard nor the click.
        clickCentre(*session.controls().status);
        break;
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !popup.view()->isVisible() && (row.closing != Closing::choice || popup.currentText() == chosen); },
        TestSupport::stateDeadline))
        << "the pop-up did not close as asked";
    const QList<Annotation> annotations = canvas.document()->annotations();
    const qsizetype steps = canvas.document()->history().size();
    key(row.popup.letter);
    EXPECT_TRUE(QTest::qWaitFor([&] { return canvas.tool() == row.popup.tool; }, TestSupport::stateDeadline))
        << row.popup.letter.toStdString() << " did not reach the canvas";
    EXPECT_TRUE(canvas.hasFocus());
    EXPECT_TRUE(canvas.document()->annotations() == annotations) << "an annotation changed";
    EXPECT_EQ(canvas.document()->history().size(), steps);
}

template <typename T>
std::function<void(CanvasView&)> selecting(T annotation, bool (CaptureDocument::*add)(const T&)) {
    return [annotation, add](CanvasView& canvas) {
        ASSERT_TRUE((*canvas.document().*add)(annotation));
        canvas.select<T>(annotation);
    };
}

ShapeAnnotation shape(ShapeAnnotation::Kind kind) {
    return ShapeAnnotation(QUuid::createUuid(), kind, {40, 40}, {160, 120}, ArrowColour::red, 5, false,
                           kind == ShapeAnnotation::Kind::spotlight ? 0.65 : 1, 12, false);
}

std::vector<PopupClosing> popupClosings() {
    const auto selectedArrow = selecting(Arrow({40, 40}, {160, 120}, ArrowColour::red), &CaptureDocument::addArrow);
    const std::vector<InspectorPopup> popups{
        {"colour", &EditorControls::colourPicker, selectedArrow, QStringLiteral("o"), CanvasTool::oval},
        {"stroke", &EditorControls::widthPicker, selectedArrow, QStringLiteral("r"), CanvasTool::rectangle},
        {"text_size", &EditorControls::textSizePicker,
         selecting(TextAnnotation(QUuid::createUuid(), {40, 40}, QStringLiteral("Label"), 32, ArrowColour::red),
                   &CaptureDocument::addText),
         QStringLiteral("l"), CanvasTool::line},
        {"units", &EditorControls::measurementUnits, selectedArrow, QStringLiteral("a"), CanvasTool::arrow},
        {"counter_size", &EditorControls::counterSizePicker,
         selecting(CounterAnnotation(QUuid::createUuid(), {80, 80}, 1, 32, ArrowColour::red),
                   &CaptureDocument::addCounter),
         QStringLiteral("h"), CanvasTool::highlight},
        {"shape_opacity", &EditorControls::shapeOpacityPicker,
         selecting(shape(ShapeAnnotation::Kind::rectangle), &CaptureDocument::addShape), QStringLiteral("d"),
         CanvasTool::freehand},
        {"spotlight_radius", &EditorControls::spotlightRadiusPicker,
         selecting(shape(ShapeAnnotation::Kind::spotlight), &CaptureDocument::addShape), QStringLiteral("n"),
         CanvasTool::counter},
    };
    const std::pair<const char*, Closing> closings[] = {
        {"a_choice", Closing::choice}, {"escape", Closing::escape}, {"a_click_outside", Closing::clickOutside}};
    std::vector<PopupClosing> rows;
    for (const InspectorPopup& popup : popups)
        for (const auto& [name, closing] : closings)
            rows.push_back({std::string(popup.name) + "_after_" + name, popup, closing});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Closings, KeyboardAfterAnInspectorPopup, testing::ValuesIn(popupClosings()),
                         TestSupport::RowName());

// After a click on a zoom button, Return applies the crop the canvas shows.
TEST(KeyboardAfterAZoomButton, ReturnCrops) {
    Editing run;
    run.showEditor();
    CanvasView& canvas = run.canvas();
    key(QStringLiteral("c"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.tool() == CanvasTool::crop; }, TestSupport::stateDeadline));
    canvas.setSelection(QRectF(20, 20, 120, 80));
    const QSizeF uncropped = canvas.document()->pixelSize();
    auto* zoomIn = run.delegate->session().editor()->findChild<QPushButton*>(QStringLiteral("zoomIn"));
    ASSERT_NE(zoomIn, nullptr);
    const double zoom = canvas.zoom();
    clickCentre(*zoomIn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.zoom() != zoom; }, TestSupport::stateDeadline));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return canvas.document()->pixelSize() != uncropped; }, TestSupport::stateDeadline))
        << "Return did not reach the canvas";
    EXPECT_EQ(canvas.document()->pixelSize(), QSizeF(120, 80));
}

struct WheelTurn {
    std::string name;
    // xdotool's button: 4 turns the wheel away from the user, 5 towards.
    const char* button;
    double factor;
};

class CtrlWheel : public testing::TestWithParam<WheelTurn> {};

// Ctrl with the wheel zooms by one step per notch, keeping the image point
// under the pointer where it is.
TEST_P(CtrlWheel, ZoomsAboutThePointer) {
    Editing run;
    run.showEditor();
    CanvasView& canvas = run.canvas();
    // Larger than the viewport either way, so the canvas can scroll to keep
    // the point where it is.
    canvas.setZoom(4);
    run.delegate->session().refreshEditor();
    const QPointF imagePoint(200, 150);
    run.delegate->session().controls().scroll->horizontalScrollBar()->setValue(int(imagePoint.x() * 4 - 200));
    run.delegate->session().controls().scroll->verticalScrollBar()->setValue(int(imagePoint.y() * 4 - 200));
    const auto underPointer = [&] { return canvas.imageRect().topLeft() + imagePoint * canvas.zoom(); };
    movePointer(canvas, underPointer());
    const QPoint before = rootPixel(canvas, underPointer());
    const double zoom = canvas.zoom();
    ASSERT_TRUE(xdotool({"keydown", "ctrl", "click", GetParam().button, "keyup", "ctrl"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.zoom() != zoom; }, TestSupport::stateDeadline));
    EXPECT_NEAR(canvas.zoom(), zoom * GetParam().factor, 1e-9);
    const QPoint after = rootPixel(canvas, underPointer());
    EXPECT_LE((after - before).manhattanLength(), 2) << "the image point left the pointer";
    EXPECT_EQ(run.delegate->session().controls().scroll->pinchAnchor(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Turns, CtrlWheel,
                         testing::Values(WheelTurn{"away_zooms_in", "4", 1.25},
                                         WheelTurn{"towards_zooms_out", "5", 1 / 1.25}),
                         TestSupport::RowName());

TEST(ZoomKeys, CtrlEqualsZoomsInAsCtrlPlusDoes) {
    Editing run;
    run.showEditor();
    CanvasView& canvas = run.canvas();
    canvas.setZoom(0.5);
    run.delegate->session().refreshEditor();
    key(QStringLiteral("ctrl+equal"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.zoom() != 0.5; }, TestSupport::stateDeadline));
    EXPECT_DOUBLE_EQ(canvas.zoom(), 0.5 * 1.25);
    key(QStringLiteral("ctrl+plus"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas.zoom() != 0.5 * 1.25; }, TestSupport::stateDeadline));
    EXPECT_DOUBLE_EQ(canvas.zoom(), 0.5 * 1.25 * 1.25);
}

struct OtherWindow {
    std::string name;
    // Shows the window and returns it.
    std::function<QWidget*(AppDelegate&)> show;
};

class ShortcutsInOtherWindows : public testing::TestWithParam<OtherWindow> {};

// The main menu's application-wide shortcuts answer in every window of
// ours, also while the editor is hidden.
TEST_P(ShortcutsInOtherWindows, ReachTheirCommands) {
    Editing run;
    AppDelegate& delegate = *run.delegate;
    std::vector<CaptureAction> captures;
    QObject::connect(&delegate.capturing(), &CaptureController::requested,
                     [&](const CaptureRequest& request) { captures.push_back(*request.action); });
    int quits = 0;
    delegate.commands.set(Command::quit, [&](QObject*) { ++quits; });
    int settings = 0;
    delegate.commands.set(Command::showShortcuts, [&](QObject*) { ++settings; });
    QWidget* window = GetParam().show(delegate);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, TestSupport::stateDeadline));
    ASSERT_FALSE(delegate.session().editor()->isVisible());

    // Held, the gate has the road refuse the capture, so the window stays.
    const std::optional<QUuid> token = delegate.operations.begin();
    key(QStringLiteral("ctrl+shift+6"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !captures.empty(); }, TestSupport::stateDeadline));
    EXPECT_EQ(captures, std::vector<CaptureAction>{CaptureAction::area});
    delegate.operations.finish(*token);
    key(QStringLiteral("ctrl+comma"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings == 1; }, TestSupport::stateDeadline));
    key(QStringLiteral("ctrl+q"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, TestSupport::stateDeadline));
    key(QStringLiteral("ctrl+w"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, TestSupport::stateDeadline));
}

INSTANTIATE_TEST_SUITE_P(Windows, ShortcutsInOtherWindows,
                         testing::Values(OtherWindow{"settings",
                                                     [](AppDelegate& delegate) -> QWidget* {
                                                         delegate.shell().showSettings();
                                                         return delegate.shell().settingsController();
                                                     }},
                                         OtherWindow{"live_test_screen",
                                                     [](AppDelegate& delegate) -> QWidget* {
                                                         delegate.shell().showFixtureWindow();
                                                         return delegate.shell().fixture();
                                                     }}),
                         TestSupport::RowName());

} // namespace

// Caps Lock makes the "r" key type "R": a letter typed without Shift still
// names its tool.
TEST(ToolLetters, ChooseTheirToolWithCapsLockOn) {
    Editing run;
    run.showEditor();
    key("Caps_Lock");
    // Off again whatever happens, for the tests that follow.
    const auto capsOff = qScopeGuard([] { xdotool({"key", "Caps_Lock"}); });
    key("r");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return run.canvas().tool() == CanvasTool::rectangle; }, TestSupport::stateDeadline));
    key("o");
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.canvas().tool() == CanvasTool::oval; }, TestSupport::stateDeadline));
}
