#include "settings/LoginItem.h"

#include "document/LabError.h"
#include "platform/AtomicFile.h"
#include "settings/DesktopExec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// A desktop entry of ours is a few lines; anything far larger is not one.
constexpr qint64 maximumEntrySize = 64 * 1024;

// The keys of the entry's main group with their values; the first of a key
// counts.
QHash<QString, QString> mainGroup(const QByteArray& bytes) {
    QHash<QString, QString> keys;
    bool inMainGroup = false;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.startsWith(u'#')) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) continue;
        const QString key = QStringView(line).first(equals).trimmed().toString();
        if (!keys.contains(key)) keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return keys;
}

// Whether the desktop turned the entry off: Hidden=true makes it count as
// deleted, and GNOME's own switch keeps it from starting.
bool turnedOff(const QHash<QString, QString>& keys) {
    return keys.value(QStringLiteral("Hidden")) == u"true" ||
           keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == u"false";
}

// The same entry as the application menu's, which cmake --install writes
// from this template: its Exec runs the program at exec.
QString entryText(const QString& exec) {
    QFile entry(QStringLiteral(":/local.vantrel.mac.desktop.in"));
    if (!entry.open(QIODevice::ReadOnly)) throw LabError(QStringLiteral("Vantrel’s desktop entry is missing."));
    return QString::fromUtf8(entry.readAll()).replace(QStringLiteral("@VANTREL_EXEC@"), exec);
}

} // namespace

LoginItem::LoginItem(QString desktopFile, QString program)
    : m_desktopFile(std::move(desktopFile)), m_program(std::move(program)) {}

LoginItem LoginItem::forThisApplication() {
    return LoginItem(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QStringLiteral("/autostart/local.vantrel.mac.desktop"),
                     QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
}

LoginItem::Status LoginItem::status() const {
    const QFileInfo entry(m_desktopFile);
    if (!entry.exists() && !entry.isSymLink()) return Status::notRegistered;
    // Only a regular file is opened: a FIFO in its place would never answer.
    if (!entry.isFile() || entry.size() > maximumEntrySize) return Status::unavailable;
    QFile file(m_desktopFile);
    if (!file.open(QIODevice::ReadOnly)) return Status::unavailable;
    const QHash<QString, QString> keys = mainGroup(file.read(maximumEntrySize));
    if (turnedOff(keys)) return Status::notRegistered;
    const auto exec = keys.find(QStringLiteral("Exec"));
    if (exec == keys.end()) return Status::notFound;
    return DesktopExec::arguments(*exec) == QStringList{m_program} ? Status::enabled : Status::notFound;
}

void LoginItem::registerItem() const {
    // The program path comes from /proc/self/exe, which names a replaced
    // executable "… (deleted)" and may hold bytes that are no text: only a
    // file that is there, named exactly by the entry, can be started.
    const QString exec = DesktopExec::value(m_program);
    struct stat program {};
    if (::stat(QFile::encodeName(m_program).constData(), &program) != 0 || !S_ISREG(program.st_mode) ||
        QFile::decodeName(QFile::encodeName(m_program)) != m_program ||
        DesktopExec::arguments(exec) != QStringList{m_program}) {
        throw LabError(QStringLiteral("Vantrel cannot start at login from “%1”: no program file has exactly that "
                                      "name. Start the installed Vantrel, then try again.")
                           .arg(QDir::toNativeSeparators(m_program)));
    }
    QDir().mkpath(QFileInfo(m_desktopFile).absolutePath());
    AtomicFile::write(m_desktopFile, entryText(exec).toUtf8());
}

void LoginItem::unregisterItem() const {
    QFile entry(m_desktopFile);
    if (!entry.remove() && (entry.exists() || QFileInfo(m_desktopFile).isSymLink())) {
        throw LabError(QStringLiteral("Could not remove %1.").arg(QDir::toNativeSeparators(m_desktopFile)));
    }
}
