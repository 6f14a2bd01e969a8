/*
 * Puts each tool in a table through the same three-call drag and checks what it leaves behind: the
 * annotation, the selection, the cursor and the undo history. One parameterised test reads its
 * expectations from a row of the table, so a further tool needs only a further row. The canvas
 * edits the document it was given, and the test then inspects both. Rows that add nothing return
 * before the undo is tried.
 */
#include "canvas/ToolHandler.h"
#include "base/Overloads.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"

#include "CanvasTestDocuments.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace CanvasTestDocuments;

namespace {

struct ToolRow {
    std::string name;
    CanvasTool tool;
    // What one drag across an empty image adds to the document, and the
    // kind of what it adds (empty when it adds nothing).
    qsizetype added;
    QString drawn;
    // Whether the drag leaves what it added selected.
    bool selectsIt;
    Qt::CursorShape cursor;
};

// The kind of an annotation, by its stored name.
QString kindOf(const Annotation& annotation) {
    // The overload set has to accept every alternative of the payload, so a new payload type fails
    // to compile here until it has a case. Markup and shapes answer with their own stored kind,
    // which is how Highlight and Freehand, or Oval and Line, are told apart.
    return std::visit(Overloads{[](const Arrow&) { return QStringLiteral("Arrow"); },
                                [](const TextAnnotation&) { return QStringLiteral("Text"); },
                                [](const CounterAnnotation&) { return QStringLiteral("Counter"); },
                                [](const MarkupAnnotation& markup) { return markup.kind.rawValue(); },
                                [](const ShapeAnnotation& shape) { return shape.kind.rawValue(); }},
                      annotation.payload);
}

class ToolGesture : public testing::TestWithParam<ToolRow> {};

TEST_P(ToolGesture, ADragIsOneUndoStepOfItsTool) {
    const ToolRow& row = GetParam();
    const auto document = blank(400, 300);
    CanvasView canvas;
    canvas.resize(600, 500);
    canvas.setDocument(document);
    canvas.setTool(row.tool);

    canvas.beginDrag({50, 50});
    canvas.updateDrag(false, {100, 80});
    canvas.endDrag(false, {150, 120});

    // Fatal on a mismatch, because last() below needs a list that is not empty.
    ASSERT_EQ(document->annotations().size(), row.added);
    if (row.added > 0) EXPECT_EQ(kindOf(document->annotations().last()), row.drawn);
    EXPECT_EQ(!canvas.selectedIDs().isEmpty(), row.selectsIt);
    EXPECT_FALSE(canvas.isDragging());
    EXPECT_TRUE(canvas.pending().isEmpty());
    EXPECT_EQ(toolHandler(row.tool).cursor(canvas).shape(), row.cursor);
    // A drag that adds nothing must not leave an undo step either, so the expected value follows
    // from the row's count.
    ASSERT_EQ(document->canUndo(), row.added > 0);
    if (row.added == 0) return;
    // A single undo has to empty both the document and the history, which shows that the update
    // and the end of the drag were recorded as one step.
    document->undo();
    EXPECT_TRUE(document->annotations().isEmpty());
    EXPECT_FALSE(document->canUndo());
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolGesture,
    testing::Values(ToolRow{"Select", CanvasTool::select, 0, {}, false, Qt::ArrowCursor},
                    ToolRow{"Arrow", CanvasTool::arrow, 1, u"Arrow"_qs, true, Qt::ArrowCursor},
                    ToolRow{"Crop", CanvasTool::crop, 0, {}, false, Qt::ArrowCursor},
                    ToolRow{"Text", CanvasTool::text, 0, {}, false, Qt::IBeamCursor},
                    ToolRow{"Highlight", CanvasTool::highlight, 1, u"Highlight"_qs, true, Qt::ArrowCursor},
                    ToolRow{"Freehand", CanvasTool::freehand, 1, u"Freehand"_qs, true, Qt::ArrowCursor},
                    ToolRow{"Counter", CanvasTool::counter, 1, u"Counter"_qs, false, Qt::ArrowCursor},
                    ToolRow{"Spotlight", CanvasTool::spotlight, 1, u"Spotlight"_qs, true, Qt::ArrowCursor},
                    ToolRow{"Rectangle", CanvasTool::rectangle, 1, u"Rectangle"_qs, true, Qt::ArrowCursor},
                    ToolRow{"Oval", CanvasTool::oval, 1, u"Oval"_qs, true, Qt::ArrowCursor},
                    ToolRow{"Line", CanvasTool::line, 1, u"Line"_qs, true, Qt::ArrowCursor},
                    ToolRow{"Sample", CanvasTool::sample, 0, {}, false, Qt::CrossCursor}),
    TestSupport::RowName());

} // namespace
