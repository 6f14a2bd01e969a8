/*
 * Reads and writes a single report file, checking on the way in what decoding alone does not
 * settle here: the size before the read, then the schema and the limits on notes and events.
 */
#include "reporting/SupportDraftStore.h"

#include "document/Graphemes.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateFiles.h"
#include "reporting/DecodingError.h"

#include <QFileInfo>
#include <QJsonDocument>

std::optional<SupportReport> SupportDraftStore::load() const {
    const std::optional<PrivateFiles::Status> status = PrivateFiles::status(url);
    if (!status) return std::nullopt;
    const QString name = QFileInfo(url).fileName();
    if (status->size > largestFile)
        throw DecodingError(
            QStringLiteral("The file \u201C%1\u201D could not be opened because it is too large.").arg(name));
    // The limit is passed again because the file may have grown since its status was taken.
    const SupportReport report =
        SupportReport::fromJson(PrivateFiles::readRegularFile(url, largestFile), SupportReport::DateForm::file);
    if (report.schemaVersion != 1 || Graphemes::exceeds(report.notes, SupportReport::notesLimit) ||
        report.events.size() > SupportReport::eventsLimit)
        throw DecodingError(
            QStringLiteral("The file \u201C%1\u201D could not be opened because it is not in the correct format.")
                .arg(name));
    return report;
}

void SupportDraftStore::save(const SupportReport& report) const {
    // The folder has to exist before the file can be written in it.
    PrivateFiles::makeFolders(QFileInfo(url).absolutePath());
    AtomicFile::write(url, QJsonDocument(report.toJson(SupportReport::DateForm::file)).toJson(QJsonDocument::Compact));
}
