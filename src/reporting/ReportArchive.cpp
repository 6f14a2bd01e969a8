#include "reporting/ReportArchive.h"

#include "platform/AtomicFile.h"
#include "platform/PrivateFiles.h"
#include "reporting/DecodingError.h"
#include "reporting/ReportError.h"
#include "reporting/SupportDraftStore.h"
#include "reporting/UuidText.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

const QString extension = QStringLiteral(".json");

SavedReport decodedRecord(const QByteArray& bytes) {
    QJsonParseError parsing{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parsing);
    if (parsing.error != QJsonParseError::NoError || !document.isObject()) throw DecodingError();
    return SavedReport::fromJson(document.object());
}

} // namespace

QString ReportArchive::filePath(const QUuid& id) const { return directory + u'/' + UuidText::upper(id) + extension; }

void ReportArchive::saveRecord(const SavedReport& record) const {
    PrivateFiles::makeFolders(directory);
    AtomicFile::write(filePath(record.report.id), QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact));
}

QList<SavedReport> ReportArchive::loadRecords() const {
    if (!PrivateFiles::status(directory)) return {};
    QList<SavedReport> records;
    for (const QString& name : PrivateFiles::listFolder(directory)) {
        // A name that is only the extension is a hidden file without one.
        if (!name.endsWith(extension) || name.size() == extension.size()) continue;
        QByteArray bytes;
        try {
            bytes = PrivateFiles::readRegularFile(directory + u'/' + name, largestFile);
        } catch (const std::system_error& failure) {
            if (failure.code().value() != EFBIG) throw;
            throw ReportError(
                QStringLiteral("A saved report is too large to read. Existing files have been preserved."));
        }
        SavedReport record = decodedRecord(bytes);
        // A copied file would be a second record of one report, delivered twice.
        if (name != UuidText::upper(record.report.id) + extension)
            throw ReportError(QStringLiteral(
                "A saved report's file name does not match the report it holds. Existing files have been preserved."));
        records.append(std::move(record));
    }
    std::stable_sort(records.begin(), records.end(), [](const SavedReport& a, const SavedReport& b) {
        return a.report.createdAt > b.report.createdAt;
    });
    return records;
}

void ReportArchive::migrateLegacyDraft(const QString& legacyFile) const {
    const std::optional<SupportReport> draft = SupportDraftStore{legacyFile}.load();
    if (!draft || PrivateFiles::status(filePath(draft->id))) return;
    saveRecord(SavedReport{*draft});
}
