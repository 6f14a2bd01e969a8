#pragma once

#include "reporting/SavedReport.h"
#include "reporting/SupportReport.h"

#include <QByteArrayView>

#include <memory>

// Reads the JSON forms of reports with simdjson: a thousand saved reports of
// a full timeline each are some 55 MB of JSON, which Qt's JSON reader takes
// most of a second to read. Every failure (not JSON, not UTF-8, trailing
// content, a required member missing or of another type) throws
// DecodingError.
namespace RecordDecoding {

// Whether a report's environment and timeline are kept, or only checked.
enum class Diagnostics { keep, checkOnly };

// Holds the reader's buffers between documents; one per thread.
class Reader {
public:
    Reader();
    ~Reader();

    SupportReport report(QByteArrayView json, SupportReport::DateForm form);
    SavedReport savedReport(QByteArrayView json, Diagnostics diagnostics = Diagnostics::keep);

private:
    struct Parser;
    std::unique_ptr<Parser> m_parser;
};

} // namespace RecordDecoding
