#pragma once

#include "reporting/ReportError.h"
#include "reporting/SavedReport.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A file that keeps the saved reports from being read: its sentence names the
// file, its folder and what is wrong with it, so that the user can move it
// away.
class ReportFileError : public ReportError {
public:
    ReportFileError(const QString& path, const QString& fault, bool missing = false);

    const QString& path() const { return m_path; }
    // Whether the file is not there (any more).
    bool missing() const { return m_missing; }

private:
    QString m_path;
    bool m_missing;
};

// The folder of saved reports: one "<UPPER-UUID>.json" file per report, the
// folder 0700 and every file 0600 from its first byte, each written
// atomically. The archive never deletes, repairs or moves a file.
struct ReportArchive {
    static constexpr qint64 largestFile = 1'000'000;

    QString directory;

    // The file of the report with this identity.
    QString filePath(const QUuid& id) const;

    // Replaces the report's file, or makes it (and the folder). Throws the
    // file system's error.
    void saveRecord(const SavedReport& record) const;
    // Every ".json" file of the folder, newest report first; an empty list
    // when the folder does not exist (it is not made). All or nothing: a
    // file over 1,000,000 bytes (refused before it is read), a file whose
    // name is not its report's identity, a link, an unreadable or
    // undecodable file fails the whole load with a ReportFileError naming it.
    QList<SavedReport> loadRecords() const;
    // The same, with the same checks of every file, keeping only summaries.
    QList<SavedReportSummary> loadSummaries() const;
    // The record of the report with this identity, with the checks of a
    // load; a ReportFileError names the file that fails them.
    SavedReport loadRecord(const QUuid& id) const;
    // The same, or nothing when the report's file is no longer there (the
    // user removed it by hand).
    std::optional<SavedReport> findRecord(const QUuid& id) const;
    // Takes over the single draft file of older versions as a draft record,
    // unless a record of its report exists already. The legacy file stays as
    // it is. A legacy file that cannot be read throws a ReportFileError;
    // saveRecord's errors are thrown as they are.
    void migrateLegacyDraft(const QString& legacyFile) const;
};
