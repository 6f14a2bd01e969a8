#pragma once

#include "document/LabError.h"

// The failure of problem reporting (the keyring item, both delivery clients,
// the archive and the outbox): its message is the sentence the report
// windows show and the outbox stores as a report's last error.
class ReportError : public LabError {
public:
    using LabError::LabError;
};

// The sentence of the failure in flight, for a handler of any error: a
// LabError's message, else fallback.
inline QString currentFailureSentence(const QString& fallback) {
    try {
        throw;
    } catch (const LabError& failure) {
        return failure.message();
    } catch (...) {
        return fallback;
    }
}
