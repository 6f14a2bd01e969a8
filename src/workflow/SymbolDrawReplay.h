#pragma once

#include <QString>

class SymbolView;

// The three symbol effects the feedback views share.
namespace SymbolDrawReplay {

// Leaves the symbol undrawn until play.
void prepare(SymbolView& view);
// Draws the symbol in, layer by layer.
void play(SymbolView& view);
// Settles the shown symbol fully drawn and swaps in the named one, through a
// Replace transition when animated. A name we have no glyph for changes
// nothing; a view without an image just takes the new one.
void replace(SymbolView& view, const QString& name, bool animated);

} // namespace SymbolDrawReplay
