#pragma once

#include "TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

// Another application a test reads or drives, in a process of its own,
// killed when the test ends. What it writes on standard error (GTK 4 warns
// at each question about a place on the screen, thousands of lines a test)
// goes to a file in the test's folder instead of the test's output; its end
// is shown once the application has ended, if the test failed. Standard
// output stays the test's to read.
class TargetApplication {
public:
    TargetApplication(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
        : m_name(QFileInfo(program).fileName()), m_log(TestSupport::uniquePath(m_name + QStringLiteral("-stderr-"))) {
        m_process.setProcessEnvironment(environment);
        m_process.setStandardErrorFile(m_log);
        m_process.start(program, arguments);
        EXPECT_TRUE(m_process.waitForStarted()) << m_name.toStdString() << " did not start";
    }
    ~TargetApplication() {
        m_process.kill();
        m_process.waitForFinished();
        if (testing::Test::HasFailure()) showEndOfLog();
    }
    TargetApplication(const TargetApplication&) = delete;
    TargetApplication& operator=(const TargetApplication&) = delete;

    QProcess& process() { return m_process; }
    qint32 processID() const { return qint32(m_process.processId()); }

private:
    void showEndOfLog() const {
        constexpr qsizetype shown = 20;
        const QStringList lines = QString::fromUtf8(TestSupport::fileContents(m_log)).split(u'\n', Qt::SkipEmptyParts);
        std::cout << m_name.toStdString() << " wrote " << lines.size() << " lines on standard error";
        if (lines.size() > shown) std::cout << ", the last " << shown;
        std::cout << (lines.isEmpty() ? "\n" : ":\n");
        for (const QString& line : lines.mid(std::max<qsizetype>(0, lines.size() - shown)))
            std::cout << "  " << line.toStdString() << '\n';
    }

    const QString m_name;
    const QString m_log;
    QProcess m_process;
};
