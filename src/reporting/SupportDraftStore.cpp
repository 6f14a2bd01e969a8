#include "reporting/SupportDraftStore.h"

#include "document/Graphemes.h"
#include "platform/AtomicFile.h"
#include "platform/PrivateFiles.h"
#include "reporting/DecodingError.h"

#include <QFileInfo>
#include <QJsonDocument>

std::optional<SupportReport> SupportDraftStore::load() const {
    if (!PrivateFiles::status(url)) return std::nullopt;
    const SupportReport report =
        SupportReport::fromJson(PrivateFiles::readRegularFile(url, largestFile), SupportReport::DateForm::file);
    if (report.schemaVersion != 1 || Graphemes::exceeds(report.notes, SupportReport::notesLimit) ||
        report.events.size() > SupportReport::eventsLimit)
        throw DecodingError();
    return report;
}

void SupportDraftStore::save(const SupportReport& report) const {
    PrivateFiles::makeFolders(QFileInfo(url).absolutePath());
    AtomicFile::write(url, QJsonDocument(report.toJson(SupportReport::DateForm::file)).toJson(QJsonDocument::Compact));
}
