#pragma once

#include "document/LabError.h"

// Data that is not in the form its reader expects: JSON that does not parse,
// or a member that is missing or of another type.
class DecodingError : public LabError {
public:
    // The general sentence of data that is not in the correct format.
    DecodingError();
    explicit DecodingError(QString message);
};
