/*
 * Runs xclip as a child process while the event loop keeps turning, and reads the clipboard's
 * target list from its output.
 */
#include "Xclip.h"
#include "TestSupport.h"

#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace Xclip {

QByteArray run(const QStringList& arguments, const QByteArray& input) {
    QProcess process;
    // Connected before the start, so a quick exit can't be missed.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral("xclip"), arguments);
    // Null means no input; an empty but non-null array still closes the channel, so xclip reads an
    // empty text.
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    EXPECT_TRUE(finished.wait(TestSupport::stateDeadline)) << "xclip did not finish";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

QSet<QString> offeredTargets() {
    const QByteArray listed = run({"-selection", "clipboard", "-t", "TARGETS", "-o"});
    QSet<QString> targets;
    for (const QByteArray& target : listed.split('\n'))
        if (!target.isEmpty()) targets.insert(QString::fromLatin1(target));
    for (const char* protocol : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"})
        targets.remove(QString::fromLatin1(protocol));
    return targets;
}

} // namespace Xclip
