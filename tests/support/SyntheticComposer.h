#pragma once

#include "AwaitTask.h"

#include "platform/AccessibilityThread.h"
#include "platform/FocusService.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>

// The synthetic composer in a process of its own, with what it has written.
class SyntheticComposer {
public:
    SyntheticComposer(const QString& program, const QStringList& arguments) {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
    }
    ~SyntheticComposer() {
        m_process.kill();
        m_process.waitForFinished();
    }

    SyntheticComposer(const SyntheticComposer&) = delete;
    SyntheticComposer& operator=(const SyntheticComposer&) = delete;

    qint32 processID() const { return qint32(m_process.processId()); }
    // Blocks its event loop for that long from when it says "stalling".
    void stall(int milliseconds) { m_process.write(QByteArray("stall ") + QByteArray::number(milliseconds) + '\n'); }
    const QStringList& lines() const { return m_lines; }
    bool hasLine(const QString& prefix) const {
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const QString& line) { return line.startsWith(prefix); });
    }
    // The lines about the V key.
    QStringList vKeyLines() const {
        QStringList keys;
        for (const QString& line : m_lines)
            if (line.startsWith(QLatin1String("key ")) && line.section(QLatin1Char(' '), 2, 2) == QLatin1String("V"))
                keys.append(line);
        return keys;
    }
    // Whether it is up, in front, with a field focused as the accessibility
    // bus tells; a composer too busy to answer in time is not yet.
    bool isFrontWithFocusedField(FocusService& focus) const {
        const std::optional<DesktopWindow> front = focus.frontmostWindow();
        if (!hasLine(QStringLiteral("ready")) || !front || front->application.processID != processID()) return false;
        try {
            return TestSupport::awaitTask(focus.focusedElement(nullptr, processID())).has_value();
        } catch (const AccessibilityTimeout&) {
            return false;
        }
    }

private:
    QProcess m_process;
    QStringList m_lines;
};
