/*
 * Drives one diagnostic event through the support reporting code: filtered into a JSON line,
 * repeated in a report's timeline, put in a mail link, saved as a draft and appended to a rotating
 * log. The line and the report are made once and passed to the later steps, so a failure early on
 * stops the rest. The draft and log checks share one temporary folder, and the final check relies
 * on the draft file that checkDraft leaves there.
 */
#include "selftest/SupportReportChecks.h"

#include "capture/ImageFiles.h"
#include "diagnostics/DiagnosticLogFiles.h"
#include "diagnostics/DiagnosticPrivacy.h"
#include "document/LabError.h"
#include "platform/AppPaths.h"
#include "platform/PrivateFiles.h"
#include "reporting/Iso8601.h"
#include "reporting/SupportDraftStore.h"
#include "reporting/SupportReport.h"
#include "selftest/CheckValues.h"
#include "selftest/SelfTests.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QUrlQuery>

#include <algorithm>

namespace SelfTests {
namespace {

// In bytes, and small enough that the thirty rows written by checkLog force the log to rotate.
constexpr qint64 logBudget = 700;
// In seconds, 691,200; added to the time of writing to make the log rows count as expired.
constexpr qint64 eightDays = 8 * 24 * 60 * 60;

// Replaces the file's content as any program would, without our file rules.
void writePlainly(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw LabError(QStringLiteral("Could not write %1.").arg(QDir::toNativeSeparators(path)));
}

// A missing status throws instead of yielding a number, since a made-up size such as 0 would pass
// the budget checks.
qint64 fileSize(const QString& path) {
    const std::optional<PrivateFiles::Status> status = PrivateFiles::status(path);
    if (!status) throw LabError(QStringLiteral("Could not read the size of %1.").arg(QDir::toNativeSeparators(path)));
    return status->size;
}

QString printedList(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(u'"' + name + u'"');
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

// The report of the later steps, with notes that exercise the link's encoding.
SupportReport checkEventsAndTexts(const QDateTime& now, const QString& line) {
    // The fixture puts "private" into its clipboard, path and domain values, so these two words
    // reveal whether one of those fields got through.
    expect([&] { return !line.contains(u"private") && !line.contains(u"clipboard"); },
           QStringLiteral("Report leaked non-allowlisted fields"));
    expect([&] { return line.contains(u"1200") && line.contains(u"Configured XCB"); },
           QStringLiteral("Report dropped useful diagnostics"));
    expect(
        [] {
            // The event field takes known names, not free text; an unknown one yields no line at
            // all.
            return !DiagnosticPrivacy::jsonLine({{QStringLiteral("event"), QStringLiteral("private user text")}});
        },
        QStringLiteral("Invalid diagnostic event accepted"));

    // 250 rows go in and 200 must remain. The rows are identical, so this checks the number kept,
    // not which ones.
    SupportReport report(
        {{QStringLiteral("App"), QStringLiteral("test")}, {QStringLiteral("OS"), QStringLiteral("Linux")}},
        QStringList(250, line), now);
    expect([&] { return report.events.size() == 200; }, QStringLiteral("Report timeline unbounded"));
    // The characters &, +, ? and #, the line break and the non-ASCII text would change or cut
    // short a URL query if they were not percent-encoded.
    report.notes = QStringLiteral("Expected A&B + C? #notes\nActual: caf\u00E9 \U0001F642");

    const QString recipient = QStringLiteral("support+vantrel@example.com");
    const std::optional<QUrl> link = report.mailtoURL(recipient);
    if (!link) throw LabError(QStringLiteral("No e-mail link for a plain address"));
    const QUrlQuery query(*link);
    // The plus sign in the address must come back as a plus sign, not as a space.
    expect([&] { return link->scheme() == u"mailto" && link->path(QUrl::FullyDecoded) == recipient; },
           QStringLiteral("Email recipient encoding wrong"));
    expect([&] { return query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded) == report.summaryText(); },
           QStringLiteral("Email damaged notes or diagnostics"));
    // The body is one of the two items. An unescaped & in the notes, as in "A&B", would split off
    // a third.
    expect([&] { return query.queryItems().size() == 2; }, QStringLiteral("Email injected headers"));
    // The later entries try to add a recipient through a query, a header line and a comma. Each
    // must give no link, rather than a link to a trimmed address.
    for (const QString& unsafe :
         {QString(), QStringLiteral("@@"), QStringLiteral("support+vantrel@example.com?bcc=other@example.com"),
          QStringLiteral("support+vantrel@example.com\nBcc: other@example.com"),
          QStringLiteral("one@example.com,two@example.com")})
        expect([&] { return !report.mailtoURL(unsafe); }, QStringLiteral("Unsafe recipient accepted"));

    expect(
        [&] {
            const QStringList lines = report.summaryText().split(u'\n');
            // Counts the summary lines that hold the quoted event key, one for each timeline row:
            // 12 of the 200 rows are shown.
            return std::count_if(lines.begin(), lines.end(),
                                 [](const QString& shown) { return shown.contains(u"\"event\""); }) == 12;
        },
        QStringLiteral("Summary timeline not bounded"));
    expect(
        [&] {
            const QString text = report.exportText();
            return text.contains(report.notes) && text.contains(u"Full frozen timeline");
        },
        QStringLiteral("Export missing notes/timeline"));
    return report;
}

void checkDraft(const QString& folder, const SupportReport& report) {
    const SupportDraftStore store{folder + QStringLiteral("/draft.json")};
    // Nothing has been saved yet, and a missing file counts as no draft, not as an error. Only a
    // file that exists but cannot be parsed throws, as tested below.
    expect([&] { return !store.load(); }, QStringLiteral("Missing draft was not empty"));
    store.save(report);
    const std::optional<SupportReport> reloaded = store.load();
    expect([&] { return reloaded == report; }, QStringLiteral("Draft did not survive reload"));
    writePlainly(store.url, "broken");
    expectThrows(QStringLiteral("Corrupt draft accepted"), [&] { store.load(); });
    // Reads the raw bytes past the store, to show that the failed load left the damaged file as it
    // was.
    const QByteArray kept = PrivateFiles::readRegularFile(store.url, SupportDraftStore::largestFile);
    expect([&] { return kept == "broken"; }, QStringLiteral("Corrupt draft overwritten on read"));
}

void checkLog(const QString& folder, const QDateTime& now, const QString& line) {
    const DiagnosticLogFiles log{folder + QStringLiteral("/metrics.jsonl"), logBudget};
    const QByteArray row = line.toUtf8() + '\n';
    for (int i = 0; i < 30; ++i)
        log.append(row, now);

    QStringList names = PrivateFiles::listFolder(folder);
    // The draft file lies in the same folder, so only names that start with the log's own prefix
    // are counted.
    names.removeIf([](const QString& name) { return !name.startsWith(u"metrics"); });
    expect([&] { return names.size() == 3; }, QStringLiteral("Log rotation file count wrong: %1, line bytes %2")
                                                  .arg(printedList(names))
                                                  .arg(line.toUtf8().size()));
    // as_const keeps the loop from detaching the shared list, which would copy it.
    for (const QString& name : std::as_const(names)) {
        const qint64 size = fileSize(folder + u'/' + name);
        expect([&] { return size <= logBudget; }, QStringLiteral("Rotated log exceeded budget"));
    }

    const QStringList rows = log.readEvents(now);
    expect([&] { return !rows.isEmpty() && !rows.join(u'\n').contains(u"private"); },
           QStringLiteral("Previous-session logs unavailable or unsafe"));
    // The current time is an argument, so expiry can be tested by asking as if eight days had
    // passed.
    const QStringList expired = log.readEvents(now.addSecs(eightDays));
    expect([&] { return expired.isEmpty(); }, QStringLiteral("Expired log rows exported"));

    // One block of 5,000 bytes, over seven times the budget, written without the log's own checks.
    // The next append has to bring the current file back under the limit.
    writePlainly(log.url, QByteArray(5'000, 'A'));
    log.append(row, now);
    const qint64 current = fileSize(log.url);
    expect([&] { return current <= logBudget; }, QStringLiteral("Legacy oversized log retained"));
}

} // namespace

void checkSupportReports() {
    // A single time is used for the event, the report and the log, so the rows are fresh when they
    // are read back.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Mixes fields that must survive, such as the width and the backend, with clipboard, path and
    // domain values that must be dropped.
    const std::optional<QString> line = DiagnosticPrivacy::jsonLine({
        {QStringLiteral("event"), QStringLiteral("capture")},
        {QStringLiteral("timestamp"), Iso8601::format(now)},
        {QStringLiteral("width"), 1200},
        {QStringLiteral("clipboard"), QStringLiteral("private text")},
        {QStringLiteral("path"), QStringLiteral("/home/private/file")},
        {QStringLiteral("domain"), QStringLiteral("/private/error")},
        {QStringLiteral("backend"), QStringLiteral("Configured XCB SHM (1.1+)")},
    });
    if (!line) throw LabError(QStringLiteral("No diagnostic line for the event fixture"));
    const SupportReport report = checkEventsAndTexts(now, *line);

    // Made by the draft store's first save; removed on every exit from here on.
    const QString folder =
        QDir(AppPaths::temporaryDirectory()).filePath(QStringLiteral("vantrel-support-tests-") + uuidText());
    // Set up before the first write, so a check that throws still cleans up. It refers to folder,
    // which is declared earlier and so is destroyed later.
    const auto removeFolder = qScopeGuard([&] { ImageFiles::discard(folder); });
    checkDraft(folder, report);
    checkLog(folder, now, *line);
    // draft.json is a regular file by now, so no file can be created beneath it. This makes the
    // save fail without relying on permissions, which a privileged user would bypass.
    const SupportDraftStore unwritable{folder + QStringLiteral("/draft.json/unwritable.json")};
    expectThrows(QStringLiteral("Invalid draft destination silently succeeded"), [&] { unwritable.save(report); });
}

} // namespace SelfTests
