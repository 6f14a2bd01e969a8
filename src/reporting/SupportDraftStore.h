#pragma once

#include "reporting/SupportReport.h"

#include <QString>

#include <optional>

// One report as a single JSON file: the form of the single draft that older
// versions kept, which the report archive takes over.
struct SupportDraftStore {
    static constexpr qint64 largestFile = 524'288;

    QString url;

    // Nothing when no file exists. A file over 524,288 bytes fails before it
    // is read, with the sentence that it is too large; one whose schema is not
    // 1, whose notes pass 8,000 characters or whose events pass 200 fails with
    // the sentence that it is not in the correct format; both are
    // DecodingError, as is a file that does not decode at all. The file is
    // never changed.
    std::optional<SupportReport> load() const;
    // Makes the folder (0700) and writes the report atomically, the file 0600
    // from its first byte. Throws the file system's error.
    void save(const SupportReport& report) const;
};
