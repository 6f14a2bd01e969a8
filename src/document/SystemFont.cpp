/*
 * Keeps one family name for the whole process and builds fonts from it or, while it is empty, from
 * the desktop's general font, asked for anew each time.
 */
#include "document/SystemFont.h"

#include <QFontDatabase>

namespace {

// Built on first use, so it is ready even for a call made during static initialisation.
QString& pinnedFamily() {
    static QString family;
    return family;
}

} // namespace

QString SystemFont::family() {
    const QString& pinned = pinnedFamily();
    return pinned.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family() : pinned;
}

void SystemFont::setFamily(const QString& family) { pinnedFamily() = family; }

QFont SystemFont::font(double pointSize, bool bold) {
    QFont font(family());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
