#pragma once

#include "document/LabError.h"

// The failure of problem reporting (the keyring item, both delivery clients,
// the archive and the outbox): its message is the sentence the report
// windows show and the outbox stores as a report's last error.
class ReportError : public LabError {
public:
    using LabError::LabError;
};
