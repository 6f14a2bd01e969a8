/*
 * Combines SymbolView's effects: prepare hides the symbol until play starts its Draw On.
 */
#include "workflow/SymbolDrawReplay.h"

#include "workflow/SymbolGlyph.h"
#include "workflow/SymbolView.h"

namespace SymbolDrawReplay {

void prepare(SymbolView& view) {
    view.removeAllEffects();
    view.holdUndrawn();
}

void play(SymbolView& view) { view.drawOn(1.0); }

void replace(SymbolView& view, const QString& name, bool animated) {
    // Checked before anything is touched, since setImage would drop the shown image for an unknown
    // name.
    if (!SymbolGlyph::named(name)) return;
    if (!view.hasImage()) {
        view.setImage(name);
        return;
    }
    view.removeAllEffects();
    if (animated)
        view.replaceImage(name, 1.25);
    else
        view.setImage(name);
}

} // namespace SymbolDrawReplay
