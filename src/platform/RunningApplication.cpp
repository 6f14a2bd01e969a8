#include "platform/RunningApplication.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace {

// /proc/<pid>/stat: "pid (comm) state ppid ..." where comm may itself hold
// spaces and parentheses, so the fields after it are found from the last ')'.
std::optional<RunningApplication> readStat(qint32 processID) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(processID));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray stat = file.readAll();
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open) return std::nullopt;
    // The start time is the 22nd field; the one after comm is the 3rd.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    constexpr int startTimeIndex = 22 - 3;
    if (fields.size() <= startTimeIndex) return std::nullopt;
    bool ok = false;
    const quint64 startTime = fields[startTimeIndex].toULongLong(&ok);
    if (!ok) return std::nullopt;
    return RunningApplication{processID, startTime, QString::fromUtf8(stat.mid(open + 1, close - open - 1))};
}

} // namespace

std::optional<RunningApplication> RunningApplication::forProcess(qint32 processID) {
    if (processID <= 0) return std::nullopt;
    return readStat(processID);
}

RunningApplication RunningApplication::current() {
    static const RunningApplication self = forProcess(getpid()).value_or(RunningApplication{getpid(), 0, {}});
    return self;
}

QString RunningApplication::executableName() const {
    const QString folder = QStringLiteral("/proc/%1/").arg(processID);
    // A program replaced while it runs still names its old file.
    QString executable = QFileInfo(folder + QStringLiteral("exe")).symLinkTarget();
    executable.remove(QRegularExpression(QStringLiteral(" \\(deleted\\)$")));
    if (executable.isEmpty()) {
        // Another user's process hides its executable, not its command line.
        QFile commandLine(folder + QStringLiteral("cmdline"));
        if (commandLine.open(QIODevice::ReadOnly))
            executable = QFile::decodeName(commandLine.read(4096).split('\0').constFirst());
    }
    const QString file = QFileInfo(executable).fileName();
    return file.isEmpty() ? name : file;
}

bool RunningApplication::isTerminated() const {
    const std::optional<RunningApplication> now = forProcess(processID);
    return !now || !(*now == *this);
}
