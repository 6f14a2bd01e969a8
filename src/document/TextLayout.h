#pragma once

#include "document/TextFrame.h"

#include <QSizeF>

// A text annotation laid out: its box's size (the annotation's width, not
// the width its glyphs use, and the box height) and the wrapped lines.
struct TextLayout {
    QSizeF size;
    TextFrame frame;
};
