#pragma once

#include "canvas/CanvasTool.h"

#include <QPointF>
#include <QString>
#include <Qt>

#include <optional>
#include <variant>

// What a key press asks of the canvas, decided from the key, its modifiers
// and the characters it types (Shift+v types "V", which names no tool).
namespace CanvasKeys {

// Any modifiers: cancels or dismisses.
struct Escape {};
// Control, Alt or Meta chords and unused keys: for the canvas's parents.
struct PassOn {};
// Opens the selected text, else applies the crop. Keypad Enter is not Return.
struct Return {};
struct Delete {};
// An arrow key: by 1 image pixel, 10 with Shift; Up is towards the top.
struct Nudge {
    QPointF delta;
};
struct ChooseTool {
    CanvasTool tool;
};

using Command = std::variant<Escape, PassOn, Return, Delete, Nudge, ChooseTool>;

Command command(int key, Qt::KeyboardModifiers modifiers, const QString& text);

// The tool a one-letter text names; "v" is the select tool.
std::optional<CanvasTool> toolForLetter(const QString& text);

// Whether a key is a modifier key, whose presses and releases re-apply an
// active drag instead of being commands.
bool isModifierKey(int key);

} // namespace CanvasKeys
