#pragma once

#include "document/LabError.h"

// The error of Smart Capture's detection and window capture: its message is
// the sentence the user sees.
class SpikeError : public LabError {
public:
    using LabError::LabError;
};
