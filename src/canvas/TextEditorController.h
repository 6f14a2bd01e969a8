#pragma once

#include "canvas/CanvasView.h"
#include "canvas/InlineTextHost.h"
#include "canvas/InlineTextView.h"
#include "document/TextAnnotation.h"

#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>

class CanvasView;
class CaptureDocument;
class Pasteboard;

// One inline edit of one text box: its input laid over the canvas exactly
// where the box is, and the draft the typing changes. The document gets the
// draft in one edit when the edit is committed, so a whole edit undoes in one
// step, while typing has an undo history of its own in the input.
class TextEditorController {
public:
    static constexpr qsizetype maxLength = 4000;

    // Puts the host over the canvas's image and the input on it, with the
    // draft's text, look and place; the input cuts, copies and pastes
    // through clipboard, which must outlive it.
    TextEditorController(TextAnnotation draft, bool isNew, QUuid documentID, CanvasView* canvas, Pasteboard& clipboard);
    ~TextEditorController();
    TextEditorController(const TextEditorController&) = delete;
    TextEditorController& operator=(const TextEditorController&) = delete;

    InlineTextView* input() const { return m_input; }
    InlineTextHost* host() const { return m_host; }
    const TextAnnotation& draft() const { return m_draft; }
    bool isNew() const { return m_isNew; }
    QUuid documentID() const { return m_documentID; }

    // After every change of the draft.
    std::function<void()> onChange;
    // The user finished from the keyboard.
    std::function<void()> completion;

    // The input takes the draft's font size and colour, all of its text.
    void applyTypingAttributes();
    // Places the host on the canvas's image rect and the input on the
    // draft's box, never lower than the box the canvas would draw and grown
    // at once by a new line; tells the canvas the live draft. Call again when
    // the canvas zooms or changes size.
    void updateLayout();
    // Restyles the draft and the input; the document waits for the commit.
    void applyStyle(std::optional<ArrowColour> colour, std::optional<double> fontSize);
    // The draft takes the input's text.
    void syncDraft();
    // Whether the text may change: at most maxLength UTF-16 units after it.
    // A refusal beeps.
    bool shouldChange(int replacedLength, const QString& replacement);
    // Writes the draft into document when it is the edit's own: adds a valid
    // box the document does not hold (a new one, or one an undo took out),
    // updates one it holds ("Edit Text"), deletes an existing one left blank.
    // True when the document recorded an edit.
    bool commit(CaptureDocument& document);
    // Removes the host and input from the canvas, empties the typing history
    // and tells the canvas nothing is edited. The widgets go at the next turn
    // of the event loop.
    void close();

private:
    CanvasView* canvas() const;

    QPointer<CanvasView> m_canvas;
    QPointer<InlineTextHost> m_host;
    QPointer<InlineTextView> m_input;
    TextAnnotation m_draft;
    bool m_isNew;
    QUuid m_documentID;
    bool m_closed = false;
};
