/*
 * Stores each saved report as a JSON file of its own and reads it back with checks. Reading goes
 * through readRecord, which fetches the bytes, decodes them and compares the file's name with the
 * identity inside; loadAll applies it to a whole folder and loadRecord to a single file. Faults in
 * a file's bytes, content or name become a ReportFileError with a sentence for the user, while
 * errors from saving pass through unchanged.
 */
#include "reporting/ReportArchive.h"

#include "platform/AtomicFile.h"
#include "platform/PrivateFiles.h"
#include "reporting/RecordDecoding.h"
#include "reporting/ReportError.h"
#include "reporting/SupportDraftStore.h"
#include "reporting/UuidText.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

const QString extension = QStringLiteral(".json");

// What is wrong with a file that could not be read, by the reading's errno.
QString readFault(int error, const QString& name) {
    // Each text is the end of a sentence: ReportFileError puts the file's name and folder before
    // it and a full stop after it.
    switch (error) {
    case EFBIG:
        return QStringLiteral("is too large to be a saved report");
    case ELOOP:
        return QStringLiteral("is a link; saved reports are read only from plain files");
    case EINVAL:
        return QStringLiteral("is not a plain file");
    case ENOTDIR:
        return QStringLiteral("is not a folder");
    case EACCES:
    case EPERM:
        return QStringLiteral("cannot be read: this user may not open it");
    case ENOENT:
        // A name that is not UTF-8 is listed with a stand-in character, and
        // cannot be opened by the name listed.
        if (name.contains(QChar::ReplacementCharacter)) return QStringLiteral("has a name that is not UTF-8 text");
        return QStringLiteral("no longer exists");
    default:
        return QStringLiteral("cannot be read");
    }
}

ReportFileError readFailure(const std::system_error& failure, const QString& path) {
    const int error = failure.code().value();
    const QString name = QFileInfo(path).fileName();
    return ReportFileError(path, readFault(error, name),
                           error == ENOENT && !name.contains(QChar::ReplacementCharacter));
}

// The record of the file name in directory. A file over the limit is refused
// before it is read; one whose name is not its report's identity is refused,
// since a copied file would be a second record of one report, delivered twice.
SavedReport readRecord(RecordDecoding::Reader& reader, const QString& directory, const QString& name,
                       RecordDecoding::Diagnostics diagnostics) {
    const QString path = directory + u'/' + name;
    QByteArray bytes;
    try {
        bytes = PrivateFiles::readRegularFile(path, ReportArchive::largestFile);
    } catch (const std::system_error& failure) {
        throw readFailure(failure, path);
    }
    SavedReport record;
    try {
        record = reader.savedReport(bytes, diagnostics);
    } catch (...) {
        // The decoder's error names no file, so it is replaced by one that does.
        throw ReportFileError(path, QStringLiteral("is damaged or is not a saved report"));
    }
    // The comparison is exact, letter case included, so a name that differs from the identity's
    // upper-case form only in case is refused too.
    if (name != UuidText::upper(record.report.id) + extension)
        throw ReportFileError(path,
                              QStringLiteral("holds another report than its name says: it was renamed or copied"));
    return record;
}

QStringList listArchive(const QString& directory) {
    try {
        return PrivateFiles::listFolder(directory);
    } catch (const std::system_error& failure) {
        throw readFailure(failure, directory);
    }
}

// The two overloads let the one comparison in loadAll sort both full records and summaries.
const QDateTime& createdAt(const SavedReport& record) { return record.report.createdAt; }
const QDateTime& createdAt(const SavedReportSummary& summary) { return summary.createdAt; }

// Every ".json" file of directory made into a Record by make, newest report
// first; all or nothing.
template <typename Record, typename Make>
QList<Record> loadAll(const QString& directory, RecordDecoding::Diagnostics diagnostics, Make make) {
    // Asked before the listing, so that a folder that does not exist gives an empty list whatever
    // the listing would make of it.
    if (!PrivateFiles::status(directory)) return {};
    // Shared by all files of the folder, so that the parser's buffers are reused.
    RecordDecoding::Reader reader;
    QList<Record> records;
    for (const QString& name : listArchive(directory)) {
        // A name that is only the extension is a hidden file without one.
        if (!name.endsWith(extension) || name.size() == extension.size()) continue;
        // Each record is converted before the next file is read, so a load of summaries holds one
        // decoded record at a time rather than the whole folder's.
        records.append(make(readRecord(reader, directory, name, diagnostics)));
    }
    // Reports of 10:00, 12:00 and 11:00 come out as 12:00, 11:00, 10:00; those with equal times
    // keep the order of the listing.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return createdAt(a) > createdAt(b); });
    return records;
}

} // namespace

// All three texts go into one arg call, which fills the places in a single pass; with chained
// calls, a "%2" inside a file name would be taken for a place to fill.
ReportFileError::ReportFileError(const QString& path, const QString& fault, bool missing)
    : ReportError(QStringLiteral("\u201C%1\u201D in the folder \u201C%2\u201D %3.")
                      .arg(QFileInfo(path).fileName(), QFileInfo(path).absolutePath(), fault)),
      m_path(path), m_missing(missing) {}

// This must stay the spelling that readRecord demands, or files saved under it would be refused on
// the next load.
QString ReportArchive::filePath(const QUuid& id) const { return directory + u'/' + UuidText::upper(id) + extension; }

void ReportArchive::saveRecord(const SavedReport& record) const {
    // Comes first, since the write needs the folder to be there.
    PrivateFiles::makeFolders(directory);
    AtomicFile::write(filePath(record.report.id), QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact));
}

QList<SavedReport> ReportArchive::loadRecords() const {
    return loadAll<SavedReport>(directory, RecordDecoding::Diagnostics::keep,
                                [](SavedReport&& record) { return std::move(record); });
}

QList<SavedReportSummary> ReportArchive::loadSummaries() const {
    return loadAll<SavedReportSummary>(directory, RecordDecoding::Diagnostics::checkOnly, &SavedReportSummary::of);
}

SavedReport ReportArchive::loadRecord(const QUuid& id) const {
    RecordDecoding::Reader reader;
    // The name is built from id, so readRecord's check of the name also proves that the record is
    // the one asked for.
    return readRecord(reader, directory, QFileInfo(filePath(id)).fileName(), RecordDecoding::Diagnostics::keep);
}

std::optional<SavedReport> ReportArchive::findRecord(const QUuid& id) const {
    try {
        return loadRecord(id);
    } catch (const ReportFileError& failure) {
        // Only a file that is gone becomes nothing. ReportOutbox forgets a report when it gets
        // nothing back, so a damaged or unreadable file has to remain an error.
        if (failure.missing()) return std::nullopt;
        throw;
    }
}

void ReportArchive::migrateLegacyDraft(const QString& legacyFile) const {
    std::optional<SupportReport> draft;
    try {
        draft = SupportDraftStore{legacyFile}.load();
    } catch (const std::system_error& failure) {
        throw readFailure(failure, legacyFile);
    } catch (...) {
        // The status only selects the sentence: a file above the draft limit is called too large,
        // and any other, even one that has gone by now, damaged.
        const std::optional<PrivateFiles::Status> status = PrivateFiles::status(legacyFile);
        throw ReportFileError(legacyFile, status && status->size > SupportDraftStore::largestFile
                                              ? QStringLiteral("is too large to be a draft")
                                              : QStringLiteral("is damaged or is not a draft"));
    }
    // The legacy file stays in place and is met again on later loads. Without the check for an
    // existing record, the old draft would then overwrite that record, including a receipt it had
    // gained.
    if (!draft || PrivateFiles::status(filePath(draft->id))) return;
    saveRecord(SavedReport{*draft});
}
