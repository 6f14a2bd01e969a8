#include "Programs.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>

namespace TestSupport {

::testing::AssertionResult runProgram(const QString& program, const QStringList& arguments, int bound) {
    const QString command = (QStringList{program} + arguments).join(u' ');
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(bound))
        return ::testing::AssertionFailure()
               << command.toStdString() << " did not start: " << process.errorString().toStdString();
    if (!process.waitForFinished(std::max<int>(0, bound - int(clock.elapsed())))) {
        process.kill();
        process.waitForFinished(stateDeadline);
        return ::testing::AssertionFailure() << command.toStdString() << " did not end within " << bound << " ms";
    }
    const QByteArray errors = process.readAllStandardError().trimmed();
    if (process.exitStatus() != QProcess::NormalExit)
        return ::testing::AssertionFailure() << command.toStdString() << " crashed: " << errors.toStdString();
    if (process.exitCode() != 0)
        return ::testing::AssertionFailure()
               << command.toStdString() << " exited with status " << process.exitCode() << ": " << errors.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace TestSupport
