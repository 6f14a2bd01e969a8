#pragma once

#include "BenchFailure.h"
#include "OwnedProcess.h"

#include <QtGlobal>

#include <chrono>

// A private 3840 x 2160 Xvfb for a benchmark, made the process's DISPLAY
// once it listens; stopped when this goes.
class PrivateDisplay {
public:
    PrivateDisplay() {
        m_server.start("Xvfb",
                       {"-displayfd", "1", "-screen", "0", "3840x2160x24", "-nolisten", "tcp", "+extension", "RANDR",
                        "+extension", "COMPOSITE", "+extension", "MIT-SHM", "+extension", "X-Resource"});
        // It writes its display's number once it listens.
        constexpr std::chrono::milliseconds bound{30000};
        if (!m_server.waitForReadyRead(int(bound.count()))) {
            if (m_server.error() == QProcess::FailedToStart)
                throw BenchFailure(QStringLiteral("Xvfb did not start: %1").arg(m_server.errorString()));
            throw BenchFailure::gaveUp(QStringLiteral("Xvfb's display number"), bound);
        }
        qputenv("DISPLAY", ":" + m_server.readLine().trimmed());
    }

private:
    OwnedProcess m_server;
};
