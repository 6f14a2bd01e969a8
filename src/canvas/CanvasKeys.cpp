/*
 * Turns a key press into one Command value without touching the canvas. command settles Escape
 * first, then chords, then the fixed keys, and hands the typed text to toolForLetter last; a press
 * that matches nothing becomes PassOn. isModifierKey is a separate test that belongs before
 * command, which would answer PassOn for those keys.
 */
#include "canvas/CanvasKeys.h"

namespace CanvasKeys {

std::optional<CanvasTool> toolForLetter(const QString& text) {
    static const std::pair<QLatin1String, CanvasTool::Case> letters[] = {
        {QLatin1String("v"), CanvasTool::select},    {QLatin1String("a"), CanvasTool::arrow},
        {QLatin1String("c"), CanvasTool::crop},      {QLatin1String("t"), CanvasTool::text},
        {QLatin1String("h"), CanvasTool::highlight}, {QLatin1String("d"), CanvasTool::freehand},
        {QLatin1String("n"), CanvasTool::counter},   {QLatin1String("s"), CanvasTool::spotlight},
        {QLatin1String("r"), CanvasTool::rectangle}, {QLatin1String("o"), CanvasTool::oval},
        {QLatin1String("l"), CanvasTool::line},      {QLatin1String("i"), CanvasTool::sample},
    };
    for (const auto& [letter, tool] : letters) {
        // The whole text must match, so empty text and longer strings name no tool.
        if (text == letter) return tool;
    }
    return std::nullopt;
}

Command command(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (key == Qt::Key_Escape) return Escape{};
    // Coming after the Escape test, this lets Ctrl+Escape still cancel, while Ctrl+Left and Ctrl+C
    // pass on instead of nudging or choosing the crop tool.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return PassOn{};
    const double step = modifiers & Qt::ShiftModifier ? 10 : 1;
    switch (key) {
    case Qt::Key_Return:
        return Return{};
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return Delete{};
    case Qt::Key_Left:
        return Nudge{{-step, 0}};
    case Qt::Key_Right:
        return Nudge{{step, 0}};
    case Qt::Key_Up:
        return Nudge{{0, -step}};
    case Qt::Key_Down:
        return Nudge{{0, step}};
    default:
        break;
    }
    // Caps Lock types the letter in capitals though Shift is not held.
    const QString letter = modifiers & Qt::ShiftModifier ? text : text.toLower();
    if (const auto tool = toolForLetter(letter)) return ChooseTool{*tool};
    return PassOn{};
}

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}

} // namespace CanvasKeys
