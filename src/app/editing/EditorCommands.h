#pragma once

#include "app/CommandTable.h"
#include "canvas/CanvasCommands.h"
#include "canvas/CanvasView.h"

#include <QString>

#include <functional>
#include <map>

class Analytics;
class CaptureEngine;
class EditorSession;
class InlineTextEditing;
struct EditorControls;

// The editor's tool, style, history and zoom commands, over the session's
// canvas and controls. Holds no state of its own.
class EditorCommands {
public:
    EditorCommands(EditorSession& session, Analytics& analytics, CaptureEngine& engine);

    // Sets the editing commands in the command table.
    void addTo(CommandTable& commands);

    void applySelectedTool();
    void changeArrowColour();
    void changeArrowWidth();
    void changeTextSize();
    void applyBackend();
    void changeCounterSize();
    void restartCounters();

    void crop();
    void undoEdit();
    void redoEdit();
    // An undo or redo step of the document, never of the inline typing.
    void stepHistory(bool redo);
    void resetCrop();
    void deleteArrow();
    void actualSize();
    void zoomIn();
    void zoomOut();
    // The selection read-out's units, and zooming the selection to fill the
    // viewport.
    void changeMeasurementUnits();
    void zoomSelection();

private:
    void selectToolSegment(QObject* sender);
    void selectBackendMenu(QObject* sender);
    void styleShape(const CanvasCommands::ShapeStyleChange& change);
    void editHistory(bool redo);
    void zoomAboutCentre(double zoom);

    EditorSession& m_session;
    Analytics& m_analytics;
    CaptureEngine& m_engine;
    CanvasView* const m_canvas;
    EditorControls& m_controls;
    InlineTextEditing* const m_textEditing;
};
