/*
 * Both functions step a boundary finder from the start of the text and stop once the answer is
 * known.
 */
#include "document/Graphemes.h"

#include <QTextBoundaryFinder>

namespace Graphemes {

bool exceeds(const QString& text, qsizetype limit) {
    // Each character takes at least one code unit.
    if (text.size() <= limit) return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count > limit) return true;
    }
    return false;
}

QString prefix(const QString& text, qsizetype count) {
    if (count <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    // The last boundary reached, so a cut never splits a character and text with fewer than count
    // comes back whole.
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1) break;
        end = next;
        ++taken;
    }
    return text.left(end);
}

} // namespace Graphemes
