/*
 * Carries a number typed in the inspector's field into the document. Beginning an edit records
 * which document and counter it is for, and ending it hands over to commit, which checks that
 * record and the number before changing anything. The record, m_target, also marks an edit as
 * under way: Escape clears it so that the commit which follows has nothing to apply.
 */
#include "app/editing/CounterNumberEdit.h"

#include "app/editing/EditorSession.h"
#include "canvas/CanvasCommands.h"
#include "document/CaptureDocument.h"
#include "editor/CounterNumberField.h"

#include <QLineEdit>

CounterNumberEdit::CounterNumberEdit(EditorSession& session) : m_session(session) {}

void CounterNumberEdit::connectField() {
    auto* field = new CounterNumberField(m_session.controls().counterNumberField);
    field->onBegin = [this] {
        const auto& document = m_session.canvas()->document();
        // An edit under way keeps its first target, so a later change of selection can't redirect
        // the number to another counter.
        if (!document || m_target) return;
        const auto counter = m_session.canvas()->selected<CounterAnnotation>();
        m_target = Target{document->id(), counter ? std::optional(counter->id) : std::nullopt};
    };
    // Return only moves the keyboard; the number is applied by onEnd.
    field->onReturn = [this] { m_session.focusCanvas(); };
    field->onEscape = [this] {
        // Cleared before the focus moves, since losing the keyboard ends the edit and commit would
        // otherwise apply the abandoned number.
        m_target.reset();
        m_session.focusCanvas();
        CanvasCommands::returnToSelectTool(*m_session.canvas());
        m_session.refreshEditor();
    };
    field->onEnd = [this] { commit(); };
}

void CounterNumberEdit::commit() {
    // Emptied at the start, so a commit that arrives again finds no target and only refreshes the
    // inspector.
    const auto target = std::exchange(m_target, std::nullopt);
    CanvasView& canvas = *m_session.canvas();
    const auto& document = canvas.document();
    if (!target || !document || target->first != document->id()) {
        m_session.refresh().inspector();
        return;
    }
    const auto number = CounterNumberField::parse(m_session.controls().counterNumberField->text());
    if (!number || *number < 1 || *number > 999) {
        m_session.refresh().inspector();
        m_session.statusLine().show(
            {QStringLiteral("Counter numbers must be between 1 and 999."), EditorStatusLine::Kind::message});
        if (canvas.beep) canvas.beep();
        return;
    }
    if (!target->second) {
        document->setNextCounterNumber(*number);
    } else {
        const auto counters = document->counters();
        const auto found = std::find_if(counters.begin(), counters.end(), [&](const CounterAnnotation& counter) {
            return counter.id == *target->second;
        });
        // The counter may have been removed since the edit began; then nothing is renumbered.
        if (found != counters.end()) {
            CounterAnnotation renumbered = *found;
            renumbered.number = *number;
            document->updateCounter(renumbered, QStringLiteral("Edit Counter"));
        }
    }
    m_session.refreshEditor();
}
