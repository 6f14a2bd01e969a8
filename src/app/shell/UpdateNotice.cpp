#include "app/shell/UpdateNotice.h"

#include "platform/BuildInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

namespace {

// path as one word of the shell: as it is when nothing in it is special,
// else in single quotes.
QString shellWord(const QString& path) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(path).hasMatch()) return path;
    QString quoted = path;
    return u'\'' + quoted.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

// folder as people write it (~ for the home folder) and as the shell takes
// it, the ~ left outside the quotes for the shell to expand.
struct Written {
    QString shown;
    QString word;
};

Written written(const QString& folder, const QString& home) {
    if (folder == home) return {QStringLiteral("~"), QStringLiteral("~")};
    if (folder.startsWith(home + u'/')) {
        const QString below = folder.mid(home.size() + 1);
        return {QStringLiteral("~/") + below, QStringLiteral("~/") + shellWord(below)};
    }
    return {folder, shellWord(folder)};
}

// What README says for the system's own prefix.
const QString systemPrefix = QStringLiteral("/usr/local");

QString installCommand(const InstalledCopy& copy, const QString& home) {
    const QString sudo = copy.writable ? QString() : QStringLiteral("sudo ");
    if (!copy.writable && copy.prefix == systemPrefix) return sudo + QStringLiteral("cmake --install build");
    return sudo + QStringLiteral("cmake --install build --prefix ") + written(copy.prefix, home).word;
}

} // namespace

QString UpdateNotice::plainText() const { return command.isEmpty() ? text : text + u' ' + command; }

QString UpdateNotice::richText() const {
    QString rich = QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
    if (!command.isEmpty())
        rich += QStringLiteral("<p style=\"white-space:pre\">") + command.toHtmlEscaped() + QStringLiteral("</p>");
    return rich;
}

UpdateNotice UpdateNotice::package() {
    return {
        QStringLiteral("This build of Vantrel does not check for updates. Updates come with your system’s packages."),
        {}};
}

UpdateNotice UpdateNotice::fromSource(const std::optional<InstalledCopy>& copy, const QString& home) {
    if (!copy)
        return {QStringLiteral("This copy of Vantrel runs from its build folder. To update it, pull the latest source "
                               "and build it again with:"),
                QStringLiteral("scripts/run")};
    return {QStringLiteral("This copy of Vantrel was built from source and installed in %1. To update it, pull the "
                           "latest source, run scripts/run to build it, and install it again with:")
                .arg(written(copy->prefix, home).shown),
            installCommand(*copy, home)};
}

UpdateNotice UpdateNotice::forThisCopy() {
    if (BuildInfo::debianPackage()) return package();
    return fromSource(InstalledCopy::of(QCoreApplication::applicationFilePath()), QDir::homePath());
}
