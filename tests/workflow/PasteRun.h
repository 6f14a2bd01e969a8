#pragma once

#include "document/LabError.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// The outcome of a paste-back task, recorded as it ends.
struct PasteRun {
    bool finished = false;
    // The message of the LabError it ended with; nothing after a paste.
    std::optional<QString> error;
};

// Runs task and records how it ended in run.
inline QCoro::Task<> record(QCoro::Task<> task, std::shared_ptr<PasteRun> run) {
    try {
        co_await std::move(task);
    } catch (const LabError& error) {
        run->error = error.message();
    }
    run->finished = true;
}
