#include "reporting/ReportArchive.h"

#include "platform/AtomicFile.h"
#include "platform/PrivateFiles.h"
#include "reporting/RecordDecoding.h"
#include "reporting/ReportError.h"
#include "reporting/SupportDraftStore.h"
#include "reporting/UuidText.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

const QString extension = QStringLiteral(".json");

// The record of the file name in directory. A file over the limit is refused
// before it is read; one whose name is not its report's identity is refused,
// since a copied file would be a second record of one report, delivered twice.
SavedReport readRecord(RecordDecoding::Reader& reader, const QString& directory, const QString& name,
                       RecordDecoding::Diagnostics diagnostics) {
    QByteArray bytes;
    try {
        bytes = PrivateFiles::readRegularFile(directory + u'/' + name, ReportArchive::largestFile);
    } catch (const std::system_error& failure) {
        if (failure.code().value() != EFBIG) throw;
        throw ReportError(QStringLiteral("A saved report is too large to read. Existing files have been preserved."));
    }
    SavedReport record = reader.savedReport(bytes, diagnostics);
    if (name != UuidText::upper(record.report.id) + extension)
        throw ReportError(QStringLiteral(
            "A saved report's file name does not match the report it holds. Existing files have been preserved."));
    return record;
}

const QDateTime& createdAt(const SavedReport& record) { return record.report.createdAt; }
const QDateTime& createdAt(const SavedReportSummary& summary) { return summary.createdAt; }

// Every ".json" file of directory made into a Record by make, newest report
// first; all or nothing.
template <typename Record, typename Make>
QList<Record> loadAll(const QString& directory, RecordDecoding::Diagnostics diagnostics, Make make) {
    if (!PrivateFiles::status(directory)) return {};
    RecordDecoding::Reader reader;
    QList<Record> records;
    for (const QString& name : PrivateFiles::listFolder(directory)) {
        // A name that is only the extension is a hidden file without one.
        if (!name.endsWith(extension) || name.size() == extension.size()) continue;
        records.append(make(readRecord(reader, directory, name, diagnostics)));
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return createdAt(a) > createdAt(b); });
    return records;
}

} // namespace

QString ReportArchive::filePath(const QUuid& id) const { return directory + u'/' + UuidText::upper(id) + extension; }

void ReportArchive::saveRecord(const SavedReport& record) const {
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
    return readRecord(reader, directory, QFileInfo(filePath(id)).fileName(), RecordDecoding::Diagnostics::keep);
}

std::optional<SavedReport> ReportArchive::findRecord(const QUuid& id) const {
    try {
        return loadRecord(id);
    } catch (const std::system_error& failure) {
        if (failure.code().value() == ENOENT) return std::nullopt;
        throw;
    }
}

void ReportArchive::migrateLegacyDraft(const QString& legacyFile) const {
    const std::optional<SupportReport> draft = SupportDraftStore{legacyFile}.load();
    if (!draft || PrivateFiles::status(filePath(draft->id))) return;
    saveRecord(SavedReport{*draft});
}
