/*
 * Gives the decoding failure either a general sentence or the caller's own.
 */
#include "reporting/DecodingError.h"

DecodingError::DecodingError()
    : LabError(QStringLiteral("The data could not be read because it is not in the correct format.")) {}

DecodingError::DecodingError(QString message) : LabError(std::move(message)) {}
