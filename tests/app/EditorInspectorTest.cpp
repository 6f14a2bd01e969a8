/*
 * Drives the editor's inspector panel with a real delegate, window and canvas, and checks what the
 * widgets then show. Each test builds its own Editor, changes the canvas or a control, runs a
 * command, click, key press or refresh, and reads the result back from the controls, the canvas or
 * the document. Changes made straight on the canvas are followed by a refresh before the widgets
 * are read, while tool choices go through the command. The counter tests type into the number
 * field and look at what reaches the document and what is turned away.
 */
#include "CanvasTestDocuments.h"
#include "DelegateFixture.h"
#include "TestSupport.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "editor/EditorControls.h"
#include "editor/ToolRailButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace CanvasTestDocuments;
using Kind = ShapeAnnotation::Kind;

// A delegate with its editor window built over a 400 × 300 document.
struct Editor {
    // The canvas reference is bound before this body runs, so it has to be the same canvas that
    // the window is then built around. The beep hook captures this, which ties it to one Editor
    // that stays in place, as a local in a test does.
    Editor() {
        delegate.shell().buildMenus();
        delegate.session().buildEditorWindow();
        canvas.setDocument(blank());
        canvas.beep = [this] { ++beeps; };
    }

    const EditorControls& controls() const { return delegate.session().controls(); }
    // Finds the first row whose control has the title in its accessible name, in any letter case.
    // isHidden reads the row's own flag, so the answer does not depend on the window being on
    // screen. A missing row records a failure as well as returning false; otherwise a test that
    // expects a hidden row would pass when the row does not exist.
    bool rowShown(const QString& title) const {
        for (const auto& [row, control] : controls().inspectorRows)
            if (control->accessibleName().contains(title, Qt::CaseInsensitive)) return !row->isHidden();
        ADD_FAILURE() << "no row " << title.toStdString();
        return false;
    }
    // The picker is indexed by the tool's raw value, so its entries must keep the order of those
    // values. The command is then performed explicitly, and the tests rely on it to update both
    // canvas and inspector.
    void chooseTool(CanvasTool tool) {
        controls().toolPicker->setCurrentIndex(tool.rawValue());
        delegate.commands.perform(Command::changeTool);
    }
    // Selecting everything first makes the typed text replace the old number instead of adding to
    // it. Return ends the edit.
    void typeCounterNumber(const QString& text) {
        QLineEdit& field = *controls().counterNumberField;
        field.selectAll();
        QTest::keyClicks(&field, text);
        QTest::keyClick(&field, Qt::Key_Return);
    }

    // Order matters here: the delegate comes from the fixture and the canvas from the delegate,
    // and members are initialised in the order they are declared.
    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    CanvasView& canvas = *delegate.session().canvas();
    int beeps = 0;
};

// What the inspector should show for one tool with nothing selected. colourShown is compared only
// when colour is true, so tools without a colour row leave it empty.
struct ToolRow {
    std::string name;
    CanvasTool tool;
    bool colour;
    bool stroke;
    bool textSize;
    QString colourShown;
    bool counterSection;
    bool shapeSection;
};

class InspectorPerTool : public testing::TestWithParam<ToolRow> {};

TEST_P(InspectorPerTool, ShowsTheRowsAndColourOfTheTool) {
    const ToolRow& row = GetParam();
    Editor editor;
    // Each style gets a different colour, so the name in the picker reveals which style was read.
    // The arrow colour is left alone and is expected to be Red; rectangle and line both read the
    // shape colour, Orange.
    editor.canvas.style.highlightColour = ArrowColour::green;
    editor.canvas.style.freehandColour = ArrowColour::blue;
    editor.canvas.style.counterColour = ArrowColour::purple;
    editor.canvas.style.shapeColour = ArrowColour::orange;
    editor.canvas.style.textColour = ArrowColour::black;
    editor.chooseTool(row.tool);
    EXPECT_EQ(editor.canvas.tool(), row.tool);
    EXPECT_EQ(editor.rowShown(QStringLiteral("colour")), row.colour);
    EXPECT_EQ(editor.rowShown(QStringLiteral("thickness")), row.stroke);
    EXPECT_EQ(editor.rowShown(QStringLiteral("text size")), row.textSize);
    if (row.colour) EXPECT_EQ(editor.controls().colourPicker->currentText(), row.colourShown);
    EXPECT_EQ(!editor.controls().counterControls->isHidden(), row.counterSection);
    EXPECT_EQ(!editor.controls().shapeControls->isHidden(), row.shapeSection);
    EXPECT_EQ(!editor.controls().editTextButton->isHidden(), row.tool == CanvasTool::text);
    // The text tool shows this button, but it stays disabled as long as no text is selected.
    EXPECT_FALSE(editor.controls().editTextButton->isEnabled());
    EXPECT_EQ(!editor.controls().cropButton->isHidden(), row.tool == CanvasTool::crop);
    EXPECT_TRUE(editor.controls().deleteArrowButton->isHidden());
    EXPECT_EQ(editor.controls().toolButtons[row.tool.rawValue()]->isChecked(), true);
}

// Spotlight has a shape section but no colour or thickness row, because its border is off at the
// start. The names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Tools, InspectorPerTool,
    testing::Values(
        ToolRow{"select", CanvasTool::select, false, false, false, {}, false, false},
        ToolRow{"arrow", CanvasTool::arrow, true, true, false, QStringLiteral("Red"), false, false},
        ToolRow{"crop", CanvasTool::crop, false, false, false, {}, false, false},
        ToolRow{"text", CanvasTool::text, true, false, true, QStringLiteral("Black"), false, false},
        ToolRow{"highlight", CanvasTool::highlight, true, false, false, QStringLiteral("Green"), false, false},
        ToolRow{"freehand", CanvasTool::freehand, true, true, false, QStringLiteral("Blue"), false, false},
        ToolRow{"counter", CanvasTool::counter, true, false, false, QStringLiteral("Purple"), true, false},
        ToolRow{"spotlight", CanvasTool::spotlight, false, false, false, {}, false, true},
        ToolRow{"rectangle", CanvasTool::rectangle, true, true, false, QStringLiteral("Orange"), false, true},
        ToolRow{"line", CanvasTool::line, true, true, false, QStringLiteral("Orange"), false, true},
        ToolRow{"sample", CanvasTool::sample, false, false, false, {}, false, false}),
    TestSupport::RowName());

// The selected note decides what the inspector shows, even with the arrow tool active: Blue comes
// from the note.
TEST(EditorInspector, SelectedTextOutranksTheArrowToolAndShowsItsSize) {
    Editor editor;
    TextAnnotation note = text({20, 20}, QStringLiteral("Note"), 41.7);
    note.colour = ArrowColour::blue;
    ASSERT_TRUE(editor.canvas.document()->addText(note));
    // The tool is set before the selection, since changing tools can drop what is selected.
    editor.canvas.setTool(CanvasTool::arrow);
    editor.canvas.select<TextAnnotation>(note);
    editor.delegate.session().refreshEditor();
    EXPECT_EQ(editor.controls().colourPicker->currentText(), QStringLiteral("Blue"));
    EXPECT_TRUE(editor.rowShown(QStringLiteral("text size")));
    QComboBox& sizes = *editor.controls().textSizePicker;
    // 41.7 is not one of the six standard sizes, so a seventh entry is appended at index 6. Its
    // label cuts the fraction off: 41 px, not 42.
    ASSERT_EQ(sizes.count(), 7);
    EXPECT_EQ(sizes.itemText(6), QStringLiteral("41 px"));
    EXPECT_EQ(sizes.currentIndex(), 6);
    EXPECT_FALSE(editor.controls().deleteArrowButton->isHidden());

    TextAnnotation standard = text({200, 200}, QStringLiteral("Other"), 32);
    ASSERT_TRUE(editor.canvas.document()->addText(standard));
    editor.canvas.select<TextAnnotation>(standard);
    editor.delegate.session().refreshEditor();
    // Selecting a note of a standard size removes the extra entry again, so odd sizes do not pile
    // up in the list.
    EXPECT_EQ(sizes.count(), 6);
    EXPECT_EQ(sizes.currentText(), QStringLiteral("32 px"));
}

TEST(EditorInspector, SpotlightBorderBringsBackColourAndStroke) {
    Editor editor;
    editor.chooseTool(CanvasTool::spotlight);
    const EditorControls& controls = editor.controls();
    EXPECT_EQ(controls.shapeOpacityLabel->text(), QStringLiteral("Dimming"));
    QStringList items;
    for (int i = 0; i < controls.shapeOpacityPicker->count(); ++i)
        items << controls.shapeOpacityPicker->itemText(i);
    EXPECT_EQ(items, QStringList({"25%", "50%", "65%", "80%", "90%"}));
    EXPECT_EQ(controls.shapeOpacityPicker->currentText(), QStringLiteral("65%"));
    EXPECT_EQ(controls.spotlightRadiusPicker->currentText(), QStringLiteral("12 px"));
    EXPECT_TRUE(controls.shapeFillButton->isHidden());
    EXPECT_FALSE(controls.spotlightControls->isHidden());

    // A click takes the button's own route, and no refresh follows, so the click alone must bring
    // the rows back.
    controls.spotlightBorderButton->click();
    EXPECT_TRUE(editor.canvas.style.spotlightBorder);
    EXPECT_TRUE(editor.rowShown(QStringLiteral("colour")));
    EXPECT_TRUE(editor.rowShown(QStringLiteral("thickness")));
    EXPECT_EQ(controls.colourPicker->currentText(), QStringLiteral("White"));
}

TEST(EditorInspector, LineHasOpacityUpToAHundredAndNoFill) {
    Editor editor;
    editor.chooseTool(CanvasTool::line);
    const EditorControls& controls = editor.controls();
    EXPECT_TRUE(controls.shapeFillButton->isHidden());
    EXPECT_EQ(controls.shapeOpacityPicker->count(), 4);
    EXPECT_EQ(controls.shapeOpacityPicker->currentText(), QStringLiteral("100%"));
    // Entry 1 stands for 50%, which the style stores as the fraction 0.5. The picker is passed
    // along with the command.
    controls.shapeOpacityPicker->setCurrentIndex(1);
    editor.delegate.commands.perform(Command::changeShapeOpacity, controls.shapeOpacityPicker);
    EXPECT_DOUBLE_EQ(editor.canvas.style.shapeOpacity, 0.5);
}

TEST(EditorInspector, DragDisablesStyleControlsButNotHistory) {
    Editor editor;
    editor.chooseTool(CanvasTool::arrow);
    // The first drag is completed so that there is something to undo. The second is begun and left
    // open, which is the state under test: style controls are off while undo stays on.
    editor.canvas.beginDrag({10, 10});
    editor.canvas.updateDrag(false, {100, 100});
    editor.canvas.endDrag(false, {100, 100});
    ASSERT_TRUE(editor.canvas.document()->canUndo());
    editor.canvas.beginDrag({150, 150});
    ASSERT_TRUE(editor.canvas.isDragging());
    editor.delegate.session().refresh().inspector();
    EXPECT_FALSE(editor.controls().colourPicker->isEnabled());
    EXPECT_FALSE(editor.rowShown(QStringLiteral("colour")));
    EXPECT_TRUE(editor.controls().undoButton->isEnabled());
}

TEST(EditorInspector, ChoosingAToolOtherThanSelectDeselects) {
    Editor editor;
    const Arrow placed = arrow({10, 10}, {80, 80});
    ASSERT_TRUE(editor.canvas.document()->addArrow(placed));
    editor.canvas.select<Arrow>(placed);
    // Choosing the select tool keeps the arrow selected; choosing text clears it.
    editor.chooseTool(CanvasTool::select);
    EXPECT_TRUE(editor.canvas.selected<Arrow>());
    editor.chooseTool(CanvasTool::text);
    EXPECT_FALSE(editor.canvas.selected<Arrow>());
}

TEST(EditorInspector, StatusLineShowsTheSizeAndZoomOfTheOriginal) {
    Editor editor;
    // The image has two pixels per point, so a canvas zoom of 0.5 reads as 100% (0.5 × 2). In
    // points the size is halved: 2400 / 2 = 1200 and 1600 / 2 = 800.
    editor.canvas.setDocument(std::make_shared<CaptureDocument>(TestSupport::solidImage(2400, 1600), 2));
    editor.canvas.setZoom(0.5);
    editor.delegate.session().refreshEditor();
    EXPECT_EQ(editor.controls().status->text(), QStringLiteral("2400 × 1600 px · 100%"));
    editor.controls().measurementUnits->setCurrentIndex(1);
    editor.delegate.session().refreshEditor();
    EXPECT_EQ(editor.controls().status->text(), QStringLiteral("1200 × 800 pt · 100%"));
}

struct BadNumber {
    std::string name;
    QString text;
};

class CounterFieldRefuses : public testing::TestWithParam<BadNumber> {};

// A refused number must leave no trace: one beep, the range in the status line, the old 1 back in
// the field and an unchanged document revision.
TEST_P(CounterFieldRefuses, BeepsAndShowsTheRange) {
    Editor editor;
    editor.chooseTool(CanvasTool::counter);
    const quint64 revision = editor.canvas.document()->revision();
    editor.typeCounterNumber(GetParam().text);
    EXPECT_EQ(editor.controls().status->text(), QStringLiteral("Counter numbers must be between 1 and 999."));
    EXPECT_EQ(editor.beeps, 1);
    EXPECT_EQ(editor.controls().counterNumberField->text(), QStringLiteral("1"));
    EXPECT_EQ(editor.canvas.document()->revision(), revision);
}

// 0 and 1000 lie just outside the range. 12a is refused whole, not read as 12, and the empty case
// types a single space over the old number.
INSTANTIATE_TEST_SUITE_P(Numbers, CounterFieldRefuses,
                         testing::Values(BadNumber{"zero", "0"}, BadNumber{"thousand", "1000"},
                                         BadNumber{"letters", "12a"}, BadNumber{"empty", " "}),
                         TestSupport::RowName());

// With no counter selected the field sets the next number, and spaces around the digits are
// ignored. With one selected it renumbers that counter alone.
TEST(CounterField, SetsTheNextNumberOrRenumbersOnlyTheSelectedCounter) {
    Editor editor;
    editor.chooseTool(CanvasTool::counter);
    editor.typeCounterNumber(QStringLiteral(" 7 "));
    EXPECT_EQ(editor.canvas.document()->nextCounterNumber(), 7);
    EXPECT_EQ(editor.beeps, 0);

    const CounterAnnotation first = counter({40, 40}, 5);
    const CounterAnnotation second = counter({140, 40}, 2);
    ASSERT_TRUE(editor.canvas.document()->addCounter(first));
    ASSERT_TRUE(editor.canvas.document()->addCounter(second));
    // Read after both counters are added, because adding one can move the next number.
    const auto next = editor.canvas.document()->nextCounterNumber();
    editor.canvas.select<CounterAnnotation>(second);
    editor.delegate.session().refreshEditor();
    EXPECT_EQ(editor.controls().counterNumberLabel->text(), QStringLiteral("Number"));
    // 5 is already taken by the first counter. Duplicates are allowed, and neither the other
    // counter nor the next number shifts.
    editor.typeCounterNumber(QStringLiteral("5"));
    const auto counters = editor.canvas.document()->counters();
    ASSERT_EQ(counters.size(), 2);
    EXPECT_EQ(counters[0].number, 5);
    EXPECT_EQ(counters[1].number, 5);
    EXPECT_EQ(editor.canvas.document()->nextCounterNumber(), next);
    EXPECT_EQ(editor.canvas.document()->undoActionName(), QStringLiteral("Edit Counter"));
}

TEST(CounterField, EscapeRestoresTheNumberAndReturnsToSelect) {
    Editor editor;
    editor.chooseTool(CanvasTool::counter);
    QLineEdit& field = *editor.controls().counterNumberField;
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("42"));
    // Typing alone opens an edit with a target. Escape must drop that target, or a later commit
    // could still apply 42.
    ASSERT_TRUE(editor.delegate.session().counterNumber().target());
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_FALSE(editor.delegate.session().counterNumber().target());
    EXPECT_EQ(field.text(), QStringLiteral("1"));
    EXPECT_EQ(editor.canvas.tool(), CanvasTool::select);
    EXPECT_EQ(editor.canvas.document()->nextCounterNumber(), 1);
}

TEST(CounterField, EditBegunOnAnotherDocumentChangesNothing) {
    Editor editor;
    editor.chooseTool(CanvasTool::counter);
    QLineEdit& field = *editor.controls().counterNumberField;
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("9"));
    auto replacement = blank();
    // The document is swapped between typing and Return. The 9 was meant for the old document, so
    // it is dropped silently: the new one still starts at 1 and no beep sounds.
    editor.canvas.setDocument(replacement);
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(replacement->nextCounterNumber(), 1);
    EXPECT_EQ(editor.beeps, 0);
}

TEST(CounterSection, RestartAtOneKeepsCountersAndChoosesTheCounterTool) {
    Editor editor;
    // Adding 1 to 4 in order moves the next number to 5, which gives the restart something to
    // reset.
    for (int number = 1; number <= 4; ++number)
        ASSERT_TRUE(editor.canvas.document()->addCounter(counter({40.0 * number, 40}, number)));
    ASSERT_EQ(editor.canvas.document()->nextCounterNumber(), 5);
    editor.delegate.commands.perform(Command::restartCounters);
    EXPECT_EQ(editor.canvas.document()->nextCounterNumber(), 1);
    EXPECT_EQ(editor.canvas.tool(), CanvasTool::counter);
    EXPECT_EQ(editor.canvas.document()->counters().last().number, 4);
    EXPECT_EQ(editor.controls().counterNumberField->text(), QStringLiteral("1"));

    // On a list that is not editable, setCurrentText changes nothing unless an entry matches, so
    // 96 px has to be on offer.
    editor.controls().counterSizePicker->setCurrentText(QStringLiteral("96 px"));
    editor.delegate.commands.perform(Command::changeCounterSize);
    EXPECT_DOUBLE_EQ(editor.canvas.style.counterDiameter, 96);
}

} // namespace
