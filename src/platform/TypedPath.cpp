/*
 * Makes typed text an absolute or folder-based path by string work alone.
 */
#include "platform/TypedPath.h"

#include <QDir>

namespace TypedPath {

QString resolve(const QString& typed, const QString& shown) {
    if (typed.isEmpty()) return {};
    // "~/a" keeps its slash through mid(1); "~bob" counts as relative.
    if (typed == u"~" || typed.startsWith(QStringLiteral("~/")))
        return QDir::cleanPath(QDir::homePath() + typed.mid(1));
    if (QDir::isAbsolutePath(typed)) return QDir::cleanPath(typed);
    return QDir::cleanPath(shown + u'/' + typed);
}

} // namespace TypedPath
