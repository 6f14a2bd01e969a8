#pragma once

#include <QString>

// User-perceived characters: an emoji made of several code points, or a
// letter with its combining marks, counts once.
namespace Graphemes {

// Whether text holds more than limit of them; stops counting past the limit.
bool exceeds(const QString& text, qsizetype limit);

// The first count of them.
QString prefix(const QString& text, qsizetype count);

} // namespace Graphemes
